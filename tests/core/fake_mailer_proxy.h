// A mailer proxy for tests and benchmarks: every operation that queues a job
// queues it on the fake's own worker thread, which answers it after a delay
// with a scripted result (or never), notifying the observers the way the real
// proxy does: {code, -1, -1} with the job's result record, from the worker,
// one job after another. A cancel ends the running job with -3 after a
// delay of its own; Terminate cancels the running job and answers 0x4002.
//
// Installed through the controller's mailer factory (Install); the last
// proxy made is reachable through Current().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mailer/mailer_proxy_interface.h"

namespace core {

class FakeMailerProxy : public mailer::TgoMailerProxyInterface {
  public:
    // How the fake answers one job type.
    struct Answer {
        int32_t result = 0;
        int32_t errorCode = 0;
        uint32_t delayMs = 0;
        bool silent = false;  // never answers (until cancelled)
        // A data job writes its lengths however it ends (a cancelled one too).
        bool writeLengthsAlways = false;
    };

    FakeMailerProxy();
    ~FakeMailerProxy() override;

    // Makes the controller's factory make fakes (and destroy them).
    static void Install();
    // The proxy made last (null after it was destroyed).
    static FakeMailerProxy* Current();
    // Answers every later fake gets at construction.
    static void SetDefaultAnswer(int32_t jobType, const Answer& answer);
    static void ResetDefaults();
    // Milliseconds from a cancel to the -3 answer of the running job.
    static void SetCancelDelay(uint32_t ms);
    // How many fakes were made and destroyed.
    static int32_t MadeCount();
    static int32_t DestroyedCount();

    void SetAnswer(int32_t jobType, const Answer& answer);
    // The message a GetMessage or GetMessageDetail job carries back.
    void SetJobMessage(const core::MessageParam& message);
    // What a GetMessageDetail job writes into the caller's buffers.
    void SetDetail(const std::string& preview, const std::string& data);
    // The calls made, "Name" or "Name(args)", in order.
    std::vector<std::string> Calls();
    // Jobs queued and not yet answered.
    int32_t PendingJobs();
    // Waits (at most timeoutMs) until no job is pending or running.
    bool WaitIdle(uint32_t timeoutMs);

    common::Result Open() override;
    common::Result Close() override;
    common::Result Initialize(bool flag) override;
    common::Result Terminate() override;
    common::Result SyncMessage(uint32_t word) override;
    common::Result CancelJob() override;
    common::Result GetMessagesInfo(int32_t pageSize) override;
    common::Result GetNextMessagesInfo() override;
    common::Result GetPreviousMessagesInfo() override;
    common::Result GetMailList(mailer::MessageItemList& out) override;
    bool HasMoreMessages() override { return false; }
    bool HasPreviousMessages() override { return false; }
    common::Result GetMessage(const OruString& key) override;
    common::Result GetMessageDetail(const OruString& key, char* previewBuffer,
                                    uint32_t previewCapacity, uint32_t* previewLength,
                                    uint8_t* dataBuffer, uint32_t dataCapacity,
                                    uint32_t* dataLength, uint8_t markUsed) override;
    bool GetNextMessageKey(const OruString&, OruString&) override { return false; }
    bool GetPreviousMessageKey(const OruString&, OruString&) override { return false; }
    common::Result SendMessage(const core::MessageParam& message) override;
    uint32_t GetUnreadMessageCount() override { return 0; }
    uint32_t GetMessageCount() override;

    // Items GetMailList hands out.
    void SetMailList(const std::vector<core::MessageItem>& items);

  private:
    struct Job {
        int32_t type;
        char* preview = nullptr;
        uint32_t previewCapacity = 0;
        uint32_t* previewLength = nullptr;
        uint8_t* data = nullptr;
        uint32_t dataCapacity = 0;
        uint32_t* dataLength = nullptr;
    };

    void Queue(const Job& job, const std::string& call);
    void Log(const std::string& call);
    void WorkerMain();
    void Reply(const Job& job, int32_t result, int32_t errorCode);

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool running_ = false;  // a job is being answered
    bool cancelRequested_ = false;
    bool stop_ = false;
    bool opened_ = false;
    std::thread worker_;
    Answer answers_[mailer::kJobTypeCount];
    std::vector<std::string> calls_;
    core::MessageParam jobMessage_;
    std::string preview_;
    std::string data_;
    std::vector<core::MessageItem> items_;
};

}  // namespace core

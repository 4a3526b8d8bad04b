// A scripted fake of the mail API behind the mailer's operation table.
//
// It records every call and answers posted requests on its own worker
// threads (Receive, Send, Search, as the real library routes them), each
// event delivered under one callback mutex, in request order per worker. Per
// opcode a test scripts the next answers (or a default): the result, data 0
// and 1, a payload, rows delivered before the final event, a delay, silence
// (answered only by a cancel), or a refusal (request id 0). A cancel of a
// worker ends its request in progress with result 5; a synchronous call
// blocks for its delay (or for ever when silent) and ends with 5 on its
// cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "mailer/mail_api_operations.h"

namespace mailer_test {

struct FakeRow {
    int32_t data0 = 0;
    std::vector<uint8_t> payload;
    // Opcode 18's type word; opcode 67's progress events carry results 3, 4.
    int32_t data1 = 0;
    int32_t result = 0;
};

struct FakeAnswer {
    int32_t result = 0;
    int32_t data0 = 0;
    int32_t data1 = 0;
    std::vector<uint8_t> payload;
    // Row events (result 0) delivered before the final event.
    std::vector<FakeRow> rows;
    uint32_t delayMs = 0;
    // Never answered unless its worker is cancelled (then result 5).
    bool silent = false;
    // The posted call returns 0 and nothing is answered.
    bool refuse = false;
};

struct FakeCall {
    std::string name;
    uint32_t opcode = 0;   // 0xFFFFFFFF for the cancels and Stop
    int32_t argument = 0;  // the session, the mode, or the service parameter
    std::string text;      // the folder name
    uint32_t requestId = 0;
};

class FakeMailApi {
  public:
    static FakeMailApi& Instance();
    // The table whose entries call the fake.
    static const mailer::MailApiOperations& Operations();

    // Forgets every script and call, drops what is in flight, ends the
    // worker threads; the next call starts them again. Defaults: every
    // opcode answers 0 at once; the start-session opcodes answer data 1 = 7;
    // events go to the default callback until a Start names another.
    void Reset();
    // The callback events go to before (or without) a Start.
    void SetDefaultCallback(mailer::MailApiCallback callback);

    // The next call of opcode answers so (scripts queue up per opcode).
    void Script(uint32_t opcode, const FakeAnswer& answer);
    // Every call of opcode without a script answers so.
    void SetDefault(uint32_t opcode, const FakeAnswer& answer);
    // The result SetStringMode answers.
    void SetStringModeResult(int32_t result);

    // Every call so far, in order; their names only.
    std::vector<FakeCall> Calls();
    std::vector<std::string> CallNames();
    // Waits until count calls of that name have been made; false after the
    // limit.
    bool WaitForCalls(const std::string& name, size_t count,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
    // Waits until no request is in flight or queued on any worker.
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

    // Delivers an event now, on the calling thread, under the callback
    // mutex, through the callback the last Start was given.
    void Deliver(uint32_t requestId, uint32_t opcode, int32_t result, int32_t data0 = 0,
                 int32_t data1 = 0, const void* payload = nullptr, uint32_t payloadLength = 0);
    // The id the last posted call of opcode returned (0 when none).
    uint32_t LastRequestId(uint32_t opcode);

    // The table's entries.
    uint32_t Start(mailer::MailApiCallback callback, int32_t processId, int32_t parameter);
    void Stop();
    int32_t CancelReceive();
    int32_t CancelSend();
    int32_t CancelSearch();
    int32_t SetStringMode(int32_t mode);
    uint32_t Post(const char* name, uint32_t opcode, int32_t argument, const char* text = "");
    int32_t Synchronous(const char* name, uint32_t opcode, int32_t argument, const char* text);

    struct State;

  private:
    FakeMailApi() = default;
    State& S();
};

}  // namespace mailer_test

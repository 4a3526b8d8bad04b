// The send when the service or the disk misbehaves: busy, pending, the reply
// codes, a kill and a restart of the service during the send, a full disk on
// each of the four files, and a cancel while the send runs. A send is
// reported sent only when the service took it.
#include "tests/mailapi/send_fixture.h"

#include "mailapi/bounds.h"

#include "platform/kernel/kernel.h"
#include "platform/testing/write_failure_seam.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace mailapi {
namespace {

class SendFaultTest : public SendFixture {
  protected:
    void TearDown() override {
        qeltest::ClearWriteFailures();
        SendFixture::TearDown();
    }
    // Rows of bob's store once the service has had time to deliver.
    int BobRows(int atLeast) { return MailRows("mail1", atLeast, atLeast > 0 ? 10000 : 500); }
};

TEST_F(SendFaultTest, ABusyServiceDeliversNothing) {
    Ctl({"busy", "1", "0x200"});
    const SendOutcome sent = Send(NewMessage());
    ASSERT_TRUE(sent.ended);
    EXPECT_EQ(sent.final.result, MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(BobRows(0), 0);
    EXPECT_EQ(Send(NewMessage()).final.result, MAILAPI_OK);
    EXPECT_EQ(BobRows(1), 1);
}

TEST_F(SendFaultTest, APendingSendIsWaitedForThroughResumeCalls) {
    Ctl({"pending", "3"});
    const SendOutcome sent = Send(NewMessage());
    ASSERT_TRUE(sent.ended);
    EXPECT_EQ(sent.final.result, MAILAPI_OK);
    EXPECT_EQ(sent.final.data0, 100);
    EXPECT_EQ(InputsOf("0x200").size(), 1u);
    const std::vector<std::vector<uint8_t>> resumes = InputsOf("0x203");
    ASSERT_EQ(resumes.size(), 3u);
    for (const std::vector<uint8_t>& resume : resumes) {
        ASSERT_EQ(resume.size(), 8u);
        EXPECT_EQ(Word(resume, 0), static_cast<uint32_t>(Threadmgr_GetProcessId()));
    }
    EXPECT_TRUE(InputsOf("0x204").empty());
    EXPECT_EQ(BobRows(1), 1);
}

// Reply codes of a refused send and the results they give; a refused send
// is released (0x204) and delivers nothing.
TEST_F(SendFaultTest, ReplyCodesOfARefusedSend) {
    const struct {
        const char* reply;
        int32_t result;
    } cases[] = {
        {"421", MAILAPI_ERROR_SMTP_SERVICE}, {"450", MAILAPI_ERROR_SMTP_MAILBOX},
        {"554", MAILAPI_ERROR_SMTP_MAILBOX}, {"500", MAILAPI_ERROR_SMTP_SYNTAX},
        {"555", MAILAPI_ERROR_SMTP_SYNTAX},  {"453", MAILAPI_ERROR_SMTP_OTHER},
        {"505", MAILAPI_ERROR_SMTP_OTHER},   {"0", MAILAPI_ERROR_SMTP_NO_REPLY},
    };
    for (const auto& c : cases) {
        Ctl({"answer", "0x200", "-1", "--reply", c.reply, "--count", "1"});
        const SendOutcome sent = Send(NewMessage());
        ASSERT_TRUE(sent.ended) << c.reply;
        EXPECT_EQ(sent.final.result, c.result) << c.reply;
        EXPECT_FALSE(sent.messageId.empty());
    }
    // Other service results of the send.
    const struct {
        const char* answer;
        int32_t result;
    } others[] = {
        {"-2", MAILAPI_ERROR_SERVICE_15},
        {"-3", MAILAPI_RESULT_CANCELLED},
        {"-4", MAILAPI_ERROR_CACHE_DATABASE},
        {"-99", MAILAPI_ERROR_GENERAL},
    };
    for (const auto& c : others) {
        Ctl({"answer", "0x200", c.answer, "--count", "1"});
        EXPECT_EQ(Send(NewMessage()).final.result, c.result) << c.answer;
    }
    EXPECT_EQ(InputsOf("0x204").size(), std::size(cases) + std::size(others));
    EXPECT_EQ(BobRows(0), 0);
}

// The service dies while the send is pending: the send ends within the
// client's bounds, negative, and nothing is delivered twice.
TEST_F(SendFaultTest, AServiceKilledDuringAPendingSend) {
    MailApiBounds bounds;
    bounds.pendingSendUs = 4'000'000;
    bounds.proxyWaitUs = 1'000'000;
    SetMailApiBounds(bounds);
    Ctl({"pending", "1"});
    Ctl({"delay", "0x203", "60000", "--count", "1"});
    const uint32_t id = QelWubMailApi_SendMessage(NewMessage(), -1, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    service_.Kill();
    const SendOutcome sent = Wait(id, 30000);
    ASSERT_TRUE(sent.ended);
    EXPECT_LT(sent.final.result, 0);
    EXPECT_LT(sent.milliseconds, 15000.0);
    ASSERT_TRUE(service_.Start()) << service_.error();
    EXPECT_LE(BobRows(0), 1);
}

// A send, its resumptions and their progress queries end within the pending
// bound in all, however slowly the service answers any of them.
TEST_F(SendFaultTest, EverySlowPartOfASendEndsWithinTheOverallBound) {
    const struct {
        const char* what;
        std::vector<std::vector<std::string>> faults;
    } cases[] = {
        {"slow resumptions",
         {{"pending", "100"}, {"delay", "0x203", "1000"}}},
        {"a send and its progress queries that hang",
         {{"delay", "0x200", "60000"}, {"delay", "0x205", "60000"}}},
        {"resumptions whose progress queries hang",
         {{"pending", "1"}, {"delay", "0x203", "60000"}, {"delay", "0x205", "60000"}}},
    };
    for (const auto& c : cases) {
        MailApiBounds bounds;
        bounds.callUs = 4'000'000;
        bounds.pendingSendUs = 1'500'000;
        SetMailApiBounds(bounds);
        Ctl({"reset"});
        for (const std::vector<std::string>& fault : c.faults) {
            Ctl(fault);
        }
        const SendOutcome sent = Send(NewMessage(), -1, 20000);
        ASSERT_TRUE(sent.ended) << c.what;
        EXPECT_LT(sent.final.result, 0) << c.what;
        // The bound and a little slack (one call would take 4 s).
        EXPECT_LT(sent.milliseconds, 1500.0 + 600.0) << c.what;
    }
    Ctl({"reset"});
    ResetMailApiBounds();
    EXPECT_EQ(BobRows(0), 0);
}

// The proxy restarts during the send: the send is waited for again with
// 0x203 once the proxy is back, and is delivered once.
TEST_F(SendFaultTest, AProxyRestartResumesTheSend) {
    Ctl({"pending", "1"});
    Ctl({"delay", "0x203", "4000", "--count", "1"});
    const uint32_t id = QelWubMailApi_SendMessage(NewMessage(), -1, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Ctl({"restart", "proxy", "200"});
    const SendOutcome sent = Wait(id, 30000);
    ASSERT_TRUE(sent.ended);
    EXPECT_EQ(sent.final.result, MAILAPI_OK);
    EXPECT_GE(InputsOf("0x203").size(), 1u);
    EXPECT_EQ(BobRows(1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(BobRows(0), 1);
}

// A full disk on any of the four files ends the send before the service is
// asked: the write's code for the envelope files, -60 for the message.
TEST_F(SendFaultTest, AFullDiskOnEachFileSendsNothing) {
    const int32_t kNoSpace = static_cast<int32_t>(0x8001001C);
    const struct {
        const char* file;
        uint64_t after;
        int32_t result;
    } cases[] = {
        {"sendMsg.eml", 0, MAILAPI_ERROR_MIME},
        {"sendMsg.eml", 300, MAILAPI_ERROR_MIME},
        {"sendMsg.eml", 5000, MAILAPI_ERROR_MIME},
        {"connect.dat", 0, kNoSpace},
        {"connect.dat", 1100, kNoSpace},
        {"from.dat", 10, kNoSpace},
        {"rcpt.dat", 0, kNoSpace},
        {"rcpt.dat", 800, kNoSpace},
    };
    std::string big(20000, 'x');
    for (const auto& c : cases) {
        ASSERT_TRUE(qeltest::FailWritesAfter(c.file, c.after));
        MailApiBuilderHandle builder = NewMessage();
        ASSERT_EQ(QelWubMailApi_AddAttachmentData(builder, 5, big.data(),
                                                  static_cast<uint32_t>(big.size()), "big.bin"),
                  MAILAPI_OK);
        const SendOutcome sent = Send(builder);
        ASSERT_TRUE(sent.ended) << c.file;
        EXPECT_EQ(sent.final.result, c.result) << c.file << " after " << c.after;
        qeltest::ClearWriteFailures();
    }
    EXPECT_TRUE(InputsOf("0x200").empty());
    EXPECT_EQ(Send(NewMessage()).final.result, MAILAPI_OK);
}

// A cancel while the service works withdraws the send (0x201): 5, nothing
// delivered.
TEST_F(SendFaultTest, ACancelDuringTheSendWithdrawsIt) {
    Ctl({"delay", "0x200", "5000", "--count", "1"});
    const uint32_t id = QelWubMailApi_SendMessage(NewMessage(), -1, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(id, 0u);
    for (int k = 0; k < 200 && Calls().empty(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_OK);
    const SendOutcome sent = Wait(id, 15000);
    ASSERT_TRUE(sent.ended);
    EXPECT_EQ(sent.final.result, MAILAPI_RESULT_CANCELLED);
    EXPECT_LT(sent.milliseconds, 4000.0);
    const std::vector<std::vector<uint8_t>> withdrawals = InputsOf("0x201");
    ASSERT_EQ(withdrawals.size(), 1u);
    EXPECT_EQ(Word(withdrawals[0], 0), 0u);
    EXPECT_EQ(Word(withdrawals[0], 4), 1u);
    EXPECT_EQ(Word(withdrawals[0], 8), id);
    EXPECT_EQ(BobRows(0), 0);
}

// A cancel while the message is still being written ends the send with 5
// before the service hears of it.
TEST_F(SendFaultTest, ACancelWhileTheFilesAreWrittenSendsNothing) {
    const std::string folder = std::string(std::getenv("QEL_ROOT")) + "/app0";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/big.bin", std::ios::binary) << std::string(24 << 20, 'b');
    MailApiBuilderHandle builder = NewMessage();
    ASSERT_EQ(QelWubMailApi_AddAttachmentFile(builder, "app0:big.bin", nullptr), MAILAPI_OK);
    const uint32_t id = QelWubMailApi_SendMessage(builder, -1, nullptr, nullptr, nullptr, 0);
    MailApiEvent began{};
    ASSERT_TRUE(EventLog::WaitFor(id, &began));
    ASSERT_EQ(began.result, MAILAPI_RESULT_SEND_STARTED);
    EXPECT_EQ(QelWubMailApi_CancelSend(), MAILAPI_OK);
    const SendOutcome sent = Wait(id, 60000);
    ASSERT_TRUE(sent.ended);
    EXPECT_EQ(sent.final.result, MAILAPI_RESULT_CANCELLED);
    EXPECT_TRUE(InputsOf("0x200").empty());
}

// Cancels at every moment of a send up to the service's work: 0 exactly when
// the service delivered it, 5 otherwise. (The service's 0x200 waits 300 ms
// before it works, so that no cancel reaches it while it writes.)
TEST_F(SendFaultTest, ACancelIsReportedExactlyWhenNothingWasDelivered) {
    Ctl({"delay", "0x200", "300"});
    int delivered = 0;
    for (int k = 0; k < 12; ++k) {
        const uint32_t id =
            QelWubMailApi_SendMessage(NewMessage(), -1, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(id, 0u);
        std::this_thread::sleep_for(std::chrono::microseconds(k * 700));
        (void)QelWubMailApi_CancelSend();
        const SendOutcome sent = Wait(id, 15000);
        ASSERT_TRUE(sent.ended);
        ASSERT_TRUE(sent.final.result == MAILAPI_OK || sent.final.result == MAILAPI_RESULT_CANCELLED)
            << sent.final.result;
        if (sent.final.result == MAILAPI_OK) {
            ++delivered;
        }
        EXPECT_EQ(BobRows(delivered), delivered) << "send " << k;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(MailRows("mail1"), delivered);
}

}  // namespace
}  // namespace mailapi

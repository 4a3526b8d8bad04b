// QelWubMailApi_CancelSend from another thread while the Send worker
// composes the message and waits for the service: the builder's cancel byte
// is the one field written from outside, and every send ends as 0 (the
// service took it) or 5.
#include "tests/mailapi/send_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace mailapi {
namespace {

using SendThreadsTest = SendFixture;

TEST_F(SendThreadsTest, CancelFromAnotherThreadWhileComposingAndWaiting) {
    static const std::string kData(1 << 20, '\x33');
    Ctl({"delay", "0x200", "150"});
    int delivered = 0;
    for (int k = 0; k < 6; ++k) {
        MailApiBuilderHandle builder = NewMessage();
        ASSERT_EQ(QelWubMailApi_AddAttachmentData(builder, 5, kData.data(),
                                                  static_cast<uint32_t>(kData.size()), "big.dat"),
                  MAILAPI_OK);
        std::atomic<bool> posted{false};
        std::thread canceller([&posted, k] {
            while (!posted.load()) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(k * 20));
            (void)QelWubMailApi_CancelSend();
            (void)QelWubMailApi_GetSendingMessage();
        });
        const uint32_t id = QelWubMailApi_SendMessage(builder, -1, nullptr, nullptr, nullptr, 0);
        posted.store(true);
        ASSERT_NE(id, 0u);
        const SendOutcome sent = Wait(id, 30000);
        canceller.join();
        ASSERT_TRUE(sent.ended);
        ASSERT_TRUE(sent.final.result == MAILAPI_OK || sent.final.result == MAILAPI_RESULT_CANCELLED)
            << sent.final.result;
        delivered += sent.final.result == MAILAPI_OK ? 1 : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(MailRows("mail1", delivered, 10000), delivered);
}

}  // namespace
}  // namespace mailapi

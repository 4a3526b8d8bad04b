// The settings and notifications against mailresidentd: time base, fetch
// interval (registry and method 0x2000), the resident value, the invitation
// search and the invitation notice record.
#include "tests/mailapi/send_fixture.h"

#include "mailapi/invitations.h"
#include "mailapi/service_settings.h"
#include "mailapi/time_base.h"

#include "platform/regmgr/regmgr.h"
#include "platform/testing/clock_seam.h"
#include "platform/testing/regmgr_seam.h"

#include <gtest/gtest.h>

#include <string>

namespace mailapi {
namespace {

using SettingsTest = SendFixture;

// The clock stands still here, so the stored tick can be compared for equality; with a running
// clock the set and the expectation would differ by a few ticks.
TEST_F(SettingsTest, TimeBaseIsTheTickWhenSet) {
    qeltest::FreezeClock(qeltest::TickOf(2026, 12, 1, 10, 0, 0));
    uint64_t tick = 1;
    ASSERT_EQ(QelWubMailApi_GetTimeBase(&tick), MAILAPI_OK);
    // A time base can already be read before this test sets one. Keeping it lets the later
    // inequality show that the set replaced the value.
    const uint64_t before = tick;
    ASSERT_EQ(QelWubMailApi_SetTimeBase(), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_GetTimeBase(&tick), MAILAPI_OK);
    EXPECT_EQ(tick, qeltest::TickOf(2026, 12, 1, 10, 0, 0));
    EXPECT_NE(tick, before);
    // Ticks count microseconds: 5'000'000 moves 10:00:00 to 10:00:05. StoreTimeBaseNow is then
    // checked through the public getter, so both ways of setting must end in the same stored
    // value.
    qeltest::AdvanceClock(5'000'000);
    ASSERT_TRUE(StoreTimeBaseNow());
    ASSERT_EQ(QelWubMailApi_GetTimeBase(&tick), MAILAPI_OK);
    EXPECT_EQ(tick, qeltest::TickOf(2026, 12, 1, 10, 0, 5));
    EXPECT_EQ(QelWubMailApi_GetTimeBase(nullptr), MAILAPI_ERROR_INVALID_ARGUMENT);
    qeltest::ResetClock();
}

// The second argument chooses between two registry keys, and the two values must not overwrite
// each other.
TEST_F(SettingsTest, FetchIntervalUnderEitherCategory) {
    ASSERT_EQ(QelWubMailApi_SetFetchInterval(15, 0), MAILAPI_OK);
    ASSERT_EQ(QelWubMailApi_SetFetchInterval(30, 1), MAILAPI_OK);
    int32_t value = 0;
    ASSERT_EQ(QelWubMailApi_GetFetchInterval(&value, 0), MAILAPI_OK);
    EXPECT_EQ(value, 15);
    // Nothing was written under 7, yet it reads the 30 set under 1: zero selects one key and a
    // nonzero number such as 7 the other.
    ASSERT_EQ(QelWubMailApi_GetFetchInterval(&value, 7), MAILAPI_OK);
    EXPECT_EQ(value, 30);
    int32_t stored = 0;
    // Reads the registry past the library. A getter and setter that agreed on a wrong key would
    // still pass the checks above.
    ASSERT_EQ(RegMgr_GetKeyInt("/CONFIG/HX2/WUBMSG", "fetch_interval", &stored), 0);
    EXPECT_EQ(stored, 30);
    // Each set tells the resident service which key: 0, then 1.
    const std::vector<std::vector<uint8_t>> words = InputsOf("0x2000");
    // Two sets give two inputs, each a four-byte little-endian word with the category. The
    // intervals 15 and 30 are not in them.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(words[1], (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(QelWubMailApi_GetFetchInterval(nullptr, 0), MAILAPI_ERROR_INVALID_ARGUMENT);
}

// A failing registry call gives two answers: the call returns MAILAPI_ERROR_REGISTRY and the
// registry's own code stays readable through LastRegistryError. KeysInfo has two rows because the
// getter and the setter both depend on it.
TEST_F(SettingsTest, RegistryFailuresAreKeptAndReported) {
    const int32_t kCode = REGMGR_ERROR_IO;
    int32_t value = 0;
    const struct {
        qeltest::RegistryCall call;
        bool set;
    } cases[] = {
        {qeltest::RegistryCall::KeysInfo, false},
        {qeltest::RegistryCall::KeysInfo, true},
        {qeltest::RegistryCall::GetInt, false},
        {qeltest::RegistryCall::SetInt, true},
    };
    for (const auto& c : cases) {
        // Each row expects the same code, so one left from the row before would hide a call that
        // keeps nothing.
        ClearLastRegistryError();
        // The fault lasts for one call, so the next row and the checks after the loop meet a
        // working registry.
        qeltest::FailRegistryCalls(c.call, kCode, 1);
        const int32_t rc = c.set ? QelWubMailApi_SetFetchInterval(5, 0)
                                 : QelWubMailApi_GetFetchInterval(&value, 0);
        EXPECT_EQ(rc, MAILAPI_ERROR_REGISTRY);
        EXPECT_EQ(LastRegistryError(), kCode);
    }
    // No failed write reaches the resident service.
    EXPECT_TRUE(InputsOf("0x2000").empty());
    // A key of another type: -1.
    ASSERT_EQ(qeltest::SetRegistryKeyType("/CONFIG/MAIL", "fetch_interval", REGMGR_TYPE_STRING), 0);
    // A wrong key type is not a failed registry call, so the result is the general error and not
    // MAILAPI_ERROR_REGISTRY.
    EXPECT_EQ(QelWubMailApi_GetFetchInterval(&value, 0), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetFetchInterval(5, 0), MAILAPI_ERROR_GENERAL);
    // Category 1 has its own key, which the changed type does not touch.
    EXPECT_EQ(QelWubMailApi_SetFetchInterval(5, 1), MAILAPI_OK);
    // The start clears the kept code.
    QelWubMailApi_Stop();
    ASSERT_EQ(StartLibrary(), MAILAPI_OK);
    EXPECT_EQ(LastRegistryError(), 0);
}

TEST_F(SettingsTest, ResidentCallsAndTheirFailures) {
    // The input is eight bytes: a word of 1, then the value in little-endian order, so 0x1234 goes
    // out as 34 12 00 00.
    EXPECT_EQ(QelWubMailApi_SetResidentValue(0x1234), MAILAPI_OK);
    EXPECT_EQ(InputsOf("0x2011"),
              (std::vector<std::vector<uint8_t>>{{1, 0, 0, 0, 0x34, 0x12, 0, 0}}));
    // The 99 does not travel: the request carries a single zero word.
    EXPECT_EQ(QelWubMailApi_SearchInvite(99), MAILAPI_OK);
    EXPECT_EQ(InputsOf("0x2021"), (std::vector<std::vector<uint8_t>>{{0, 0, 0, 0}}));
    // Each method refuses once with -1, and the caller must see that as the general error. For the
    // interval this means that a good registry write alone is not enough for success.
    for (const char* method : {"0x2000", "0x2011", "0x2021"}) {
        Ctl({"answer", method, "-1", "--count", "1"});
    }
    EXPECT_EQ(QelWubMailApi_SetFetchInterval(10, 0), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SetResidentValue(1), MAILAPI_ERROR_GENERAL);
    EXPECT_EQ(QelWubMailApi_SearchInvite(0), MAILAPI_ERROR_GENERAL);
}

// The notice names the message without brackets and the recipient with
// "/vexa"; texts that would not fit are refused, not cut.
TEST_F(SettingsTest, InvitationNotices) {
    // The lengths sit on the field limits: 127 characters and a zero fill the 128-byte id, and 59
    // characters with the five of "/vexa" make 64, which with a zero fill the 65-byte recipient.
    const std::string id127(127, 'i');
    const std::string to59(59, 'r');
    const std::string to64v = std::string(59, 'r') + "/vexa";
    // Brackets come off only as a pair, so "<open" is sent as it is, and the suffix is added only
    // where it is absent. The limits hold for the finished text: "<" + id127 + ">" has 129
    // characters and passes, because 127 remain.
    const struct {
        std::string id;
        std::string to;
        int32_t result;
        std::string sentId;
        std::string sentTo;
    } cases[] = {
        {"<abc.123@example.com>", "bob", 0, "abc.123@example.com", "bob/vexa"},
        {"abc.123@example.com", "bob/vexa", 0, "abc.123@example.com", "bob/vexa"},
        {"<" + id127 + ">", to59, 0, id127, to59 + "/vexa"},
        {id127, to64v, 0, id127, to64v},
        {"<open", "bob", 0, "<open", "bob/vexa"},
        {"<" + id127 + "i>", "bob", MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
        {id127 + "i", "bob", MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
        {"<abc>", to59 + "r", MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
        {"<abc>", "r" + to64v, MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
        {"", "bob", MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
        {"<>", "bob", MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
        {"<abc>", "", MAILAPI_ERROR_INVALID_ARGUMENT, "", ""},
    };
    // The recorded inputs add up over the rows, so this running count tells a new notice from the
    // earlier ones.
    size_t sentCount = 0;
    for (const auto& c : cases) {
        // A bad text is no reason for a zero id: the request is still posted and the refusal
        // arrives as the result of its event.
        const uint32_t id = QelWubMailApi_SendInvite(c.id.c_str(), c.to.c_str());
        ASSERT_NE(id, 0u);
        MailApiEvent event{};
        ASSERT_TRUE(EventLog::WaitFor(id, &event));
        EXPECT_EQ(event.opcode, MAILAPI_OP_SEND_INVITE);
        EXPECT_EQ(event.result, c.result) << c.id << " to " << c.to;
        const std::vector<std::vector<uint8_t>> notices = InputsOf("0x2022");
        if (c.result != MAILAPI_OK) {
            // A refused row must leave the count as it was, which shows that the service was not
            // called.
            EXPECT_EQ(notices.size(), sentCount) << c.id << " to " << c.to;
            continue;
        }
        ASSERT_EQ(notices.size(), ++sentCount);
        const std::vector<uint8_t>& record = notices.back();
        ASSERT_EQ(record.size(), kInviteRecordSize);
        EXPECT_EQ(Text(record, 0, 128), c.sentId);
        EXPECT_EQ(Text(record, kInviteRecipientOffset, 65), c.sentTo);
        // The last byte of each field must be zero even for the longest texts, here 127 and 64
        // characters.
        EXPECT_EQ(record[127], 0);
        EXPECT_EQ(record[192], 0);
    }
    // A null text, and a service that refuses the notice.
    uint32_t id = QelWubMailApi_SendInvite(nullptr, "bob");
    MailApiEvent event{};
    ASSERT_TRUE(EventLog::WaitFor(id, &event));
    EXPECT_EQ(event.result, MAILAPI_ERROR_INVALID_ARGUMENT);
    // The text itself is good this time, so the error can only come from the service's single -1
    // answer.
    Ctl({"answer", "0x2022", "-1", "--count", "1"});
    id = QelWubMailApi_SendInvite("<a@b>", "bob");
    ASSERT_TRUE(EventLog::WaitFor(id, &event));
    EXPECT_EQ(event.result, MAILAPI_ERROR_GENERAL);
}

}  // namespace
}  // namespace mailapi

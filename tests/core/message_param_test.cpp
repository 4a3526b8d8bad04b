/*
 * Checks that a message keeps every text it is given, that copies are independent of their source,
 * and when a message counts as expired or as sent by the server. Filled builds a message through
 * the setters and ExpectSame compares two messages field by field, so the copy, assignment and
 * clone checks share one source and one comparison. The expiry cases run on a frozen clock with a
 * fixed time zone and switchable clock faults, all of which are global and have to be reset.
 */
#include "core/message_param.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/clock_seam.h"

namespace core {
namespace {

// Gives the fields values that differ from the defaults, so a field forgotten by a copy shows up
// in ExpectSame. The attachment data stays null here, because the message does not own those bytes
// and the caller must keep them alive.
MessageParam Filled() {
    MessageParam m;
    m.SetKey(common::StringKey(OruString("1234")));
    common::Destination sender("sender01", "Sender");
    sender.SetKind(1);
    m.SetSender(sender);
    common::DestinationList list;
    list.GetVector().PushBack(common::Destination("friend01", ""));
    list.GetVector().PushBack(common::Destination("friend02", "two"));
    m.SetDestinations(list);
    m.SetDate(common::DateTimeValue(2024, 2, 29, 23, 59, 0, 0));
    m.SetSubject(u"subject");
    m.SetBody(std::u16string(600, u'b').c_str());
    m.SetIsAvatarUrl(1);
    m.SetExistMyselfTo(1);
    m.SetKind(kMessageKindInvitation);
    m.SetTitleId("ABCD12345");
    m.SetCommunicationId("NPWR00001_00");
    m.SetTitleName(u"Title");
    m.SetContentId("content");
    m.SetIconPath("ur0:icon.png");
    m.SetAttachmentType(5);
    m.SetAttachmentSize(3);
    m.SetAttachmentMode(kAttachmentInMemory);
    m.SetAttachmentPath("ur0:data.bin");
    m.SetExpiryDate(common::DateTimeValue(2025, 1, 1, 0, 0, 0, 0));
    m.SetSource("server");
    m.SetMailFlags(kMailFlagSeen | kMailFlagAttachmentUsed);
    return m;
}

void ExpectSame(const MessageParam& a, const MessageParam& b) {
    EXPECT_TRUE(a.GetKey() == b.GetKey());
    EXPECT_TRUE(a.GetSender() == b.GetSender());
    // Label and kind are compared on their own, so the check does not depend on how much the
    // equality of destinations covers.
    EXPECT_EQ(a.GetSender().GetLabel(), b.GetSender().GetLabel());
    EXPECT_EQ(a.GetSender().GetKind(), b.GetSender().GetKind());
    // Stops here on different counts, since the loop would otherwise index past the end of the
    // shorter list.
    ASSERT_EQ(a.GetDestinations().Count(), b.GetDestinations().Count());
    for (int i = 0; i < a.GetDestinations().Count(); ++i) {
        EXPECT_TRUE(a.GetDestinations().GetVector()[i] == b.GetDestinations().GetVector()[i]);
        EXPECT_EQ(a.GetDestinations().GetVector()[i].GetLabel(),
                  b.GetDestinations().GetVector()[i].GetLabel());
    }
    EXPECT_TRUE(a.GetDate() == b.GetDate());
    EXPECT_EQ(a.GetSubject(), b.GetSubject());
    EXPECT_EQ(a.GetBody(), b.GetBody());
    EXPECT_EQ(a.GetIsAvatarUrl(), b.GetIsAvatarUrl());
    EXPECT_EQ(a.GetExistMyselfTo(), b.GetExistMyselfTo());
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(a.GetTitleId(), b.GetTitleId());
    EXPECT_EQ(a.GetCommunicationId(), b.GetCommunicationId());
    EXPECT_EQ(a.GetTitleName(), b.GetTitleName());
    EXPECT_EQ(a.GetContentId(), b.GetContentId());
    EXPECT_EQ(a.GetIconPath(), b.GetIconPath());
    EXPECT_EQ(a.GetAttachmentType(), b.GetAttachmentType());
    EXPECT_EQ(a.GetAttachmentSize(), b.GetAttachmentSize());
    EXPECT_EQ(a.GetAttachmentMode(), b.GetAttachmentMode());
    // Compares the addresses and not the bytes: a copy must point at the very same attachment
    // data.
    EXPECT_EQ(a.GetAttachmentData(), b.GetAttachmentData());
    EXPECT_EQ(a.GetAttachmentPath(), b.GetAttachmentPath());
    EXPECT_TRUE(a.GetExpiryDate() == b.GetExpiryDate());
    EXPECT_EQ(a.GetSource(), b.GetSource());
    EXPECT_EQ(a.GetMailFlags(), b.GetMailFlags());
}

TEST(MessageParamTest, Defaults) {
    const MessageParam m;
    // No key has been set, so the message is not valid. The attachment type starts at -1 and not
    // 0, and the expiry year 0 stands for no expiry date, which the expiry check treats as
    // expired.
    EXPECT_FALSE(m.IsValid());
    EXPECT_EQ(m.GetAttachmentType(), -1);
    EXPECT_EQ(m.GetAttachmentMode(), kAttachmentNone);
    EXPECT_EQ(m.GetAttachmentData(), nullptr);
    EXPECT_EQ(m.GetKind(), 0);
    EXPECT_EQ(m.GetMailFlags(), 0u);
    EXPECT_EQ(m.GetIsAvatarUrl(), 0);
    EXPECT_EQ(m.GetExistMyselfTo(), 0);
    EXPECT_TRUE(m.GetSubject().IsSharedEmpty());
    EXPECT_TRUE(m.GetTitleId().IsSharedEmpty());
    EXPECT_EQ(m.GetExpiryDate().GetYear(), 0);
    EXPECT_EQ(m.GetDestinations().Count(), 0);
}

// Copies own their texts; only the attachment data pointer is shared.
TEST(MessageParamTest, CopiesAreDeep) {
    const uint8_t data[3] = {1, 2, 3};
    MessageParam source = Filled();
    source.SetAttachmentData(data);
    EXPECT_TRUE(source.IsValid());
    EXPECT_EQ(source.GetBody().GetLength(), 600) << "no setter truncates";

    MessageParam copy(source);
    ExpectSame(copy, source);
    // The texts are equal but lie at different addresses, so the copy has its own buffer.
    EXPECT_NE(copy.GetSubject().GetText(), source.GetSubject().GetText());
    EXPECT_EQ(copy.GetAttachmentData(), static_cast<const void*>(data));

    MessageParam assigned;
    assigned = source;
    ExpectSame(assigned, source);
    // Changing the source after the assignment must not reach the assigned message, which keeps
    // its subject and both destinations.
    source.SetSubject(u"changed");
    source.SetDestinations(common::DestinationList());
    EXPECT_EQ(assigned.GetSubject(), OruWString(u"subject"));
    EXPECT_EQ(assigned.GetDestinations().Count(), 2);
    EXPECT_EQ(source.GetDestinations().Count(), 0) << "an empty list empties the destinations";

    MessageParam self = Filled();
    const MessageParam before = self;
    MessageParam& alias = self;
    // This is a self-assignment. An operator that freed its own texts before copying them would
    // lose them here.
    self = alias;
    ExpectSame(self, before);

    self.SetTitleId("");
    EXPECT_TRUE(self.GetTitleId().IsSharedEmpty());

    // Clone works through the common base type. The same pointer then takes the clone of the
    // event, which replaces the message held before.
    common::SharedPtr<common::Value> clone;
    copy.Clone(clone);
    ASSERT_TRUE(clone);
    ExpectSame(static_cast<const MessageParam&>(*clone), copy);

    common::PayloadNotification<MessageParam> event(0x2004, -1, -1);
    event.SetPayload(copy);
    event.Clone(clone);
    ASSERT_TRUE(clone);
    EXPECT_EQ(static_cast<const common::Notification&>(*clone).GetPayloadKind(),
              common::kPayloadMessageParam);
}

TEST(MessageParamTest, IsFromServer) {
    struct Case {
        const char* source;
        bool want;
    };
    // The source must match exactly, including case: a longer text that starts with the word
    // fails, and so does a shortened one.
    const Case cases[] = {{"server", true}, {"Server", false}, {"user", false}, {"", false},
                          {"server2", false}, {"serve", false}};
    for (const Case& c : cases) {
        MessageParam m;
        m.SetSource(c.source);
        EXPECT_EQ(m.IsFromServer(), c.want) << c.source;
    }
}

class ExpiryTest : public testing::Test {
  protected:
    // 12:00 UTC is 21:00 at +09:00; the expiry is read as local time.
    void SetUp() override {
        qeltest::ResetClock();
        qeltest::SetTimeZoneOffset(9 * 60);
        qeltest::FreezeClock(qeltest::TickOf(2024, 6, 1, 12, 0, 0, 500000));
    }
    // The clock seam is shared by the whole process, so a frozen time or a fault left behind would
    // leak into other tests.
    void TearDown() override { qeltest::ResetClock(); }
};

TEST_F(ExpiryTest, IsExpired) {
    struct Case {
        const char* what;
        common::DateTimeValue expiry;
        int64_t advanceUs;
        uint32_t faults;
        bool want;
    };
    // The frozen 12:00:00 UTC plus 540 minutes is 21:00:00 local time, and the 500000 microseconds
    // are the 500 milliseconds given here.
    const common::DateTimeValue now(2024, 6, 1, 21, 0, 0, 500);
    // A message expires only when now is strictly later than the expiry, and one microsecond is
    // enough. If the time cannot be read or converted, it counts as expired; losing only the
    // network time falls back to the local tick. Month 13 and 30 February count as expired
    // although 2030 lies ahead, while a millisecond value of 1000 is let through.
    const Case cases[] = {
        {"expiry equal to now", now, 0, 0, false},
        {"now one millisecond past the expiry", now, 1000, 0, true},
        {"now one microsecond past the expiry", now, 1, 0, true},
        {"expiry one millisecond ahead", common::DateTimeValue(2024, 6, 1, 21, 0, 0, 501), 0, 0, false},
        {"the UTC reading would still be ahead", common::DateTimeValue(2024, 6, 1, 13, 0, 0, 0), 0, 0, true},
        {"far future", common::DateTimeValue(9999, 12, 31, 23, 59, 59, 999), 0, 0, false},
        {"no network time falls back to the local tick", now, 0, qeltest::kFailNetworkTick, false},
        {"no clock at all", now, 0, qeltest::kFailNetworkTick | qeltest::kFailCurrentTick, true},
        {"no local conversion", now, 0, qeltest::kFailUtcToLocal, true},
        {"date check fails", now, 0, qeltest::kFailCheckDateTimeValid, true},
        {"tick conversion fails", now, 0, qeltest::kFailTickFromDateTime, true},
        {"month out of range", common::DateTimeValue(2030, 13, 1, 0, 0, 0, 0), 0, 0, true},
        {"no expiry (year 0)", common::DateTimeValue(), 0, 0, true},
        {"day not in the month", common::DateTimeValue(2030, 2, 30, 0, 0, 0, 0), 0, 0, true},
        {"millisecond out of range", common::DateTimeValue(2030, 1, 1, 0, 0, 0, 1000), 0, 0, false},
    };
    for (const Case& c : cases) {
        // Run again for each row, because the advanced time and the faults of one row would
        // otherwise carry over into the next.
        SetUp();
        qeltest::AdvanceClock(c.advanceUs);
        qeltest::SetClockFaults(c.faults);
        MessageParam m;
        m.SetExpiryDate(c.expiry);
        EXPECT_EQ(m.IsExpired(), c.want) << c.what;
    }
}

}  // namespace
}  // namespace core

/*
 * Checks how stored message codes turn into message kinds, what makes a record or an item valid,
 * and that copies of an item share nothing that a later change could reach. An item wraps a record
 * together with an id and a key, and travels as the payload of a notification, so the copy check
 * goes through the item, its record and a cloned event.
 */
#include "core/message_record.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(MessageRecordTest, KindFromCode) {
    struct Case {
        int32_t code;
        int32_t kind;
    };
    // Codes 1 to 3 keep their number, 4, 7 and 9 become kinds 7, 5 and 6, and the other codes
    // tried give 0. The record stores both numbers separately, so code 4 is still 4 next to kind
    // 7.
    const Case cases[] = {{4, 7}, {7, 5}, {9, 6}, {1, 1}, {2, 2},  {3, 3},
                          {0, 0}, {5, 0}, {6, 0}, {8, 0}, {10, 0}, {-1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MessageKindFromCode(c.code), c.kind) << c.code;
        MessageRecord record;
        record.SetMessageKindCode(c.code);
        record.SetKind(MessageKindFromCode(c.code));
        EXPECT_EQ(record.GetMessageKindCode(), c.code) << "the stored code is kept";
    }
}

TEST(MessageRecordTest, DefaultsAndValidity) {
    const MessageRecord record;
    EXPECT_FALSE(record.IsValid());
    EXPECT_EQ(record.GetKind(), 0);
    EXPECT_EQ(record.GetMessageKindCode(), 0);
    EXPECT_EQ(record.GetMailFlags(), 0u);
    EXPECT_EQ(record.GetIsAvatarUrl(), 0);
    EXPECT_EQ(record.GetExistMyselfTo(), 0);
    EXPECT_EQ(record.GetExpiryDate().GetYear(), 0);

    MessageRecord keyed;
    keyed.SetKey(common::StringKey(OruString("77")));
    EXPECT_TRUE(keyed.IsValid());
    // A record is valid through its key but an item through its id: the same keyed record makes an
    // invalid item with id 0 and a valid one with id 1.
    const MessageItem item(0, keyed.GetKey(), keyed);
    EXPECT_FALSE(item.IsValid()) << "id 0 holds no message, whatever its record";
    EXPECT_FALSE(MessageItem().IsValid());
    EXPECT_TRUE(MessageItem(1, keyed.GetKey(), keyed).IsValid());
}

TEST(MessageRecordTest, ItemCopiesAreDeep) {
    MessageRecord record;
    record.SetKey(common::StringKey(OruString("uid-1")));
    record.SetSubject(u"hello");
    record.SetSender(common::Destination("sender01", "S"));
    common::DestinationList members;
    members.GetVector().PushBack(common::Destination("m1", ""));
    record.SetDestinations(members);
    record.SetMailFlags(kMailFlagSeen);
    record.SetSize(1234);
    MessageItem source(3, record.GetKey(), record);

    MessageItem copy(source);
    // The change is made on a copy of the record and put back into the copied item, after which
    // the source must still show its own subject and its one destination.
    MessageRecord changed = copy.GetRecord();
    changed.SetSubject(u"other");
    changed.SetDestinations(common::DestinationList());
    copy.SetRecord(changed);
    EXPECT_EQ(source.GetRecord().GetSubject(), OruWString(u"hello"));
    EXPECT_EQ(source.GetRecord().GetDestinations().Count(), 1);
    EXPECT_EQ(copy.GetRecord().GetSubject(), OruWString(u"other"));

    MessageItem assigned;
    assigned = source;
    EXPECT_EQ(assigned.GetId(), 3);
    EXPECT_TRUE(assigned.GetKey() == source.GetKey());
    EXPECT_EQ(assigned.GetRecord().GetSize(), 1234);
    // The flags set through SetMailFlags are read back here as the record's number.
    EXPECT_EQ(assigned.GetRecord().GetNumber(), kMailFlagSeen);

    MessageRecord& alias = record;
    // Self-assignment through a reference must leave the texts intact.
    record = alias;
    EXPECT_EQ(record.GetSubject(), OruWString(u"hello"));
    EXPECT_EQ(record.GetSender().GetLabel(), "S");

    common::PayloadNotification<MessageItem> event(0x2006, -1, -1);
    event.SetPayload(source);
    common::SharedPtr<common::Value> clone;
    event.Clone(clone);
    ASSERT_TRUE(clone);
    // The cast relies on the clone having the same payload type as the event; the payload kind is
    // checked right after it.
    const auto& got = static_cast<const common::PayloadNotification<MessageItem>&>(*clone);
    EXPECT_EQ(got.GetPayloadKind(), common::kPayloadMessageItem);
    EXPECT_TRUE(got.IsValid());
    EXPECT_EQ(got.GetPayloadPointer()->GetRecord().GetSubject(), OruWString(u"hello"));
}

}  // namespace
}  // namespace core

/*
 * Exercises the small value types used as results, notifications, payloads and keys, plus the two
 * printf-style formatters. The clone tests share one pattern: build an event, clone it into a
 * SharedPtr to the Value base, change the original, then read the copy to show that it kept the
 * old state. Validity runs through nested types, as a list or a notification with a payload
 * depends on its parts, so tests change one part and look at the whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "allocation_fault.h"
#include "common/destination.h"
#include "common/format_string.h"
#include "common/notification.h"
#include "common/result.h"
#include "common/string_key.h"

namespace common {
namespace {

TEST(ResultTest, HoldsTheLastCode) {
    Result result;
    EXPECT_EQ(result.GetCode(), 0);
    EXPECT_EQ(result.SetCode(StatusCode(0x80102c82u)).GetCode(), StatusCode(0x80102c82u));
    // SetCode returns the object itself, not a copy, which is what lets the line above chain
    // GetCode.
    EXPECT_EQ(&result.SetCode(0), &result);
    EXPECT_STREQ(result.GetText(), "(UNDEFINED)");
}

TEST(NotificationTest, CloneIsASeparateCopy) {
    Notification event(0x4002, 7, -1);
    event.SetPayloadKind(9);
    SharedPtr<Value> clone;
    event.Clone(clone);
    ASSERT_TRUE(clone);
    event.Set(0x1001, 0, 0);
    const Notification& copy = static_cast<const Notification&>(*clone);
    EXPECT_EQ(copy.GetCode(), 0x4002u);
    EXPECT_EQ(copy.GetArg1(), 7);
    EXPECT_EQ(copy.GetArg2(), -1);
    EXPECT_EQ(copy.GetPayloadKind(), 9);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_FALSE(Value().IsValid());
}

TEST(NotificationTest, CloneWithoutMemoryNamesNoObject) {
    const PayloadNotification<Destination> event(0x201e, -1, -1);
    for (int allow : {0, 1}) {  // the copy, then the control block fails
        SharedPtr<Value> clone;
        // The event is built before the failure scope opens, so it is Clone that meets the
        // refusal. One refusal in both rounds means that Clone gives up at the first failure: with
        // 0 allowed it does not go on to ask for the control block.
        testing_support::ScopedAllocationFailure fail(allow);
        event.Clone(clone);
        EXPECT_EQ(fail.Refused(), 1);
        EXPECT_EQ(clone.Get(), nullptr) << allow;
    }
}

TEST(NotificationTest, PayloadCloneCarriesItsOwnKind) {
    PayloadNotification<Destination> event(0x201e, -1, -1);
    event.SetPayload(Destination("friend01", "label"));
    event.SetPayloadKind(0);  // whatever the sender set
    SharedPtr<Value> clone;
    event.Clone(clone);
    ASSERT_TRUE(clone);
    event.GetPayloadPointer()->SetOnlineId("changed");

    auto& copy = static_cast<PayloadNotification<Destination>&>(*clone);
    // The kind comes from the payload type when the clone is built, so the 0 set on the original
    // is not carried over.
    EXPECT_EQ(copy.GetPayloadKind(), kPayloadDestination);
    EXPECT_EQ(copy.GetCode(), 0x201eu);
    Destination payload;
    copy.GetPayload(payload);
    EXPECT_EQ(payload.GetOnlineId(), "friend01");
    EXPECT_EQ(payload.GetLabel(), "label");
    EXPECT_TRUE(copy.IsValid());
    // A default Destination has no online id and is invalid, which turns the verdict of a
    // notification that was valid just before.
    copy.SetPayload(Destination());
    EXPECT_FALSE(copy.IsValid()) << "valid only with a valid payload";
}

// A first part with no validity of its own (a plain record) leaves the
// verdict to the second.
struct PlainRecord {
    int32_t words[4] = {};
};

TEST(NotificationTest, TwoPartCloneAndValidity) {
    using WithPlain = TwoPartNotification<PlainRecord, Destination, 11>;
    WithPlain event(0x4005, 1, 2);
    event.GetFirstPointer()->words[2] = 42;
    // The second part is still a default Destination, so the whole is invalid even though
    // PlainRecord has no say.
    EXPECT_FALSE(event.IsValid());
    event.SetSecond(Destination("friend01", ""));
    EXPECT_TRUE(event.IsValid());

    SharedPtr<Value> clone;
    event.Clone(clone);
    ASSERT_TRUE(clone);
    event.GetFirstPointer()->words[2] = 0;
    auto& copy = static_cast<WithPlain&>(*clone);
    EXPECT_EQ(copy.GetPayloadKind(), 11);
    EXPECT_EQ(copy.GetFirstPointer()->words[2], 42);
    EXPECT_EQ(copy.GetSecondPointer()->GetOnlineId(), "friend01");

    using BothValued = TwoPartNotification<StringKey, Destination, 7>;
    BothValued both;
    both.SetSecond(Destination("friend01", ""));
    EXPECT_FALSE(both.IsValid()) << "the first part is not valid";
    both.SetFirst(StringKey(OruString("k")));
    EXPECT_TRUE(both.IsValid());
}

// Keys with bytes above 0x7f must still order strictly and weakly: exactly
// one of a < b, b < a, a == b, and the order of the bytes read as unsigned.
TEST(StringKeyTest, OrdersEveryByteAsUnsigned) {
    // The texts are distinct and out of order, and some are prefixes of others. std::string
    // compares its chars as unsigned, so x < y serves as the reference: "\x7f" sorts before
    // "\x80", which a signed char comparison would reverse.
    const std::vector<std::string> texts = {"",     "a",      "ab",     "b",      "\x7f",
                                            "\x80", "\xc3\xa9", "\xff", "A",     "\xc3",
                                            "a\xff", "a\x01"};
    for (const std::string& x : texts) {
        for (const std::string& y : texts) {
            const StringKey a(OruString(x.c_str()));
            const StringKey b(OruString(y.c_str()));
            const int holds = int{a < b} + int{b < a} + int{a == b};
            EXPECT_EQ(holds, 1) << "'" << x << "' vs '" << y << "'";
            EXPECT_EQ(a < b, x < y) << "'" << x << "' vs '" << y << "'";
            EXPECT_EQ(a != b, x != y);
        }
    }
    // A map depends on the same strict ordering: two keys wrongly held equivalent would merge and
    // leave the walk shorter than the sorted list.
    std::map<StringKey, int> byKey;
    for (size_t i = 0; i < texts.size(); ++i) {
        byKey[StringKey(OruString(texts[i].c_str()))] = static_cast<int>(i);
    }
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> walked;
    for (const auto& [key, index] : byKey) {
        walked.push_back(key.Get().GetText());
    }
    EXPECT_EQ(walked, sorted);

    EXPECT_FALSE(StringKey().IsValid());
    EXPECT_TRUE(StringKey(OruString("k")).IsValid());
}

TEST(DestinationTest, EqualityAndListValidity) {
    Destination a("friend01", "first");
    Destination b("friend01", "second");
    b.SetKind(kDestinationMarked);
    EXPECT_TRUE(a == b) << "only the online ids are compared";
    EXPECT_FALSE(a == Destination("friend02", "first"));
    EXPECT_EQ(Destination().GetKind(), kDestinationOrdinary);
    EXPECT_FALSE(Destination().IsValid());

    DestinationList list;
    EXPECT_TRUE(list.IsValid()) << "an empty list is valid";
    list.GetVector().PushBack(a);
    list.GetVector().PushBack(b);
    EXPECT_TRUE(list.IsValid());
    DestinationList copy(list);
    EXPECT_EQ(copy.GetVector().Capacity(), list.GetVector().Capacity());
    // The entry with an empty online id makes the whole list invalid, while the copy made before
    // keeps its two entries and its verdict.
    list.GetVector().PushBack(Destination("", "no id"));
    EXPECT_FALSE(list.IsValid());
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.Count(), 2);
}

// Stands in for a caller's format that is not a literal.
const char* volatile gMalformed = "%Q";
// The pointer itself is volatile, so it is read at run time and the compiler can't check or fold
// the format.
const char16_t* volatile gMalformedWide = u"%Q";

TEST(FormatStringTest, MeasuresThenFormats) {
    EXPECT_EQ(FormatString("tgo_dest_id_%s", "friend01"), "tgo_dest_id_friend01");
    const std::string longText(5000, 'x');
    // Two brackets around 5000 characters give 5002, so the result must be sized by measuring
    // rather than cut at a fixed buffer.
    const OruString whole = FormatString("[%s]", longText.c_str());
    EXPECT_EQ(whole.GetLength(), 5002);
    EXPECT_EQ(std::string(whole.GetText()), "[" + longText + "]");
    EXPECT_TRUE(FormatString("%s", "").IsEmpty());

    // A malformed conversion measures a negative length: the result is empty.
    const OruString bad = FormatString(gMalformed, 1);
    EXPECT_TRUE(bad.IsEmpty());
    EXPECT_TRUE(FormatString(nullptr).IsEmpty());

    const OruWString wide = FormatWideString(u"%s-%d", u"\u3042\u3044", 42);
    EXPECT_EQ(wide, OruWString(u"\u3042\u3044-42"));
    std::u16string longWide(3000, u'\u00e9');
    EXPECT_EQ(FormatWideString(u"%s", longWide.c_str()).GetLength(), 3000);
    EXPECT_TRUE(FormatWideString(gMalformedWide, 1).IsEmpty());
}

}  // namespace
}  // namespace common

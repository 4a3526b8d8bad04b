/*
 * Turns one list row into a MessageRecord in a single pass. Small helpers read the texts: the
 * Buffer ones stop at the size of the row's own array, the Pointed ones at kMaxPointedText, and
 * each pair has a narrow and a wide form. ConvertMessageInfo sets most fields directly but holds
 * the sender and both address lists in locals until the kind is known, because two kinds need
 * their online ids completed first.
 */
#include "mailer/message_info_conversion.h"

#include <cstring>

#include "common/date_time_value.h"
#include "common/destination.h"
#include "core/hx_identity.h"
#include "core/message_kind.h"
#include "platform/rtc/rtc.h"

namespace mailer {

namespace {

// The text of a buffer of the record: up to its NUL, never past its end.
template <size_t N>
OruString BufferText(const char (&buffer)[N]) {
    // N is deduced from the array type, so the bound follows the field's declared size. A 16-byte
    // buffer holding "abc" and a NUL gives length 3; one without a NUL gives all 16 bytes.
    const void* nul = std::memchr(buffer, '\0', N);
    const size_t length = nul != nullptr ? static_cast<const char*>(nul) - buffer : N;
    return OruString(buffer, static_cast<int32_t>(length));
}

// The text must not be null; both callers test that first. A text with no NUL in its first 32768
// bytes is cut there.
size_t PointedLength(const void* text) {
    const void* nul = std::memchr(text, '\0', kMaxPointedText);
    return nul != nullptr ? static_cast<const char*>(nul) - static_cast<const char*>(text)
                          : kMaxPointedText;
}

// A text the record points at (UTF-8); empty for null.
OruString PointedText(const void* text) {
    if (text == nullptr) {
        return OruString();
    }
    return OruString(static_cast<const char*>(text), static_cast<int32_t>(PointedLength(text)));
}

template <size_t N>
OruWString BufferWideText(const char (&buffer)[N]) {
    const void* nul = std::memchr(buffer, '\0', N);
    const size_t length = nul != nullptr ? static_cast<const char*>(nul) - buffer : N;
    return Oru_Utf8ToWString(buffer, static_cast<int32_t>(length));
}

OruWString PointedWideText(const void* text) {
    if (text == nullptr) {
        return OruWString();
    }
    return Oru_Utf8ToWString(static_cast<const char*>(text),
                             static_cast<int32_t>(PointedLength(text)));
}

// An RFC 3339 date text in local time; the zero value when a step fails.
common::DateTimeValue LocalDateOf(const OruString& text) {
    uint64_t utc = 0;
    uint64_t local = 0;
    RtcDateTime split{};
    // The steps feed each other, from date text to UTC tick to local tick to calendar fields, and
    // || stops at the first failure, so no later step works on a value that was not set.
    if (text.IsEmpty() || Rtc_ParseDateText(&utc, text.GetText()) != 0 ||
        Rtc_ConvertUtcToLocalTime(&utc, &local) != 0 ||
        Rtc_SetDateTimeFromTick(&split, &local) != 0) {
        return common::DateTimeValue();
    }
    return common::DateTimeValue(split.year, split.month, split.day, split.hour, split.minute,
                                 split.second, 0);
}

common::DestinationList AddressTable(
    const mailapi::MailAddressItem (&items)[mailapi::kMailAddressTableSize], uint32_t count) {
    common::DestinationList list;
    // The count comes from the row and may exceed the table: with 17 entries, a count of 20 yields
    // 17 and a count of 3 yields 3.
    const uint32_t kept = count < static_cast<uint32_t>(mailapi::kMailAddressTableSize)
                              ? count
                              : static_cast<uint32_t>(mailapi::kMailAddressTableSize);
    for (uint32_t i = 0; i < kept; ++i) {
        list.GetVector().PushBack(
            common::Destination(BufferText(items[i].buffer), PointedText(items[i].name)));
    }
    return list;
}

// An empty online id takes the label's part before its first '@'.
void FillOnlineIdFromLabel(common::Destination& destination) {
    // An id the row supplied is kept; the label is just a fallback.
    if (!destination.GetOnlineId().IsEmpty()) {
        return;
    }
    common::Result result;
    OruString name;
    core::SplitAddress(result, destination.GetLabel(), name);
    // A label that cannot be split leaves the online id empty, and the conversion goes on.
    if (result.IsOk()) {
        destination.SetOnlineId(name);
    }
}

void FillOnlineIds(common::DestinationList& list) {
    for (common::Destination& destination : list.GetVector()) {
        FillOnlineIdFromLabel(destination);
    }
}

}  // namespace

void ConvertMessageInfo(const mailapi::MailMessageInfo& info, core::MessageRecord& out) {
    out.SetKey(common::StringKey(BufferText(info.uniqueIdBuffer)));
    out.SetDate(LocalDateOf(BufferText(info.dateTextBuffer)));
    common::Destination sender(BufferText(info.senderBuffer), PointedText(info.senderAddress));
    common::DestinationList destinations = AddressTable(info.to, info.toCount);
    common::DestinationList others = AddressTable(info.other, info.otherCount);
    out.SetSubject(PointedWideText(info.subject));
    out.SetBody(BufferWideText(info.previewBuffer));
    out.SetMailFlags(info.flags);
    out.SetSize(static_cast<int32_t>(info.size));
    out.SetGroupId(BufferText(info.groupIdBuffer));
    out.SetMessageKindCode(static_cast<int32_t>(info.kindCode));
    out.SetTitleId(BufferText(info.titleIdBuffer));
    out.SetCommunicationId(BufferText(info.communicationIdBuffer));
    out.SetTitleName(BufferWideText(info.titleNameBuffer));
    out.SetContentId(BufferText(info.contentIdBuffer));
    out.SetSource(BufferText(info.sourceBuffer));
    // The raw code is already stored above; this derived kind also decides below whether online
    // ids are completed.
    const int32_t kind = core::MessageKindFromCode(static_cast<int32_t>(info.kindCode));
    out.SetKind(kind);
    const OruString expiry = BufferText(info.expiryBuffer);
    // A row without an expiry and one whose expiry cannot be read both end up with the zero date,
    // so the record does not tell them apart.
    out.SetExpiryDate(expiry.IsEmpty() ? common::DateTimeValue() : LocalDateOf(expiry));
    out.SetIsAvatarUrl(info.isAvatarUrl);
    out.SetExistMyselfTo(info.existsMyselfInTo);
    if (kind == core::kMessageKindData || kind == core::kMessageKindInvitation) {
        FillOnlineIdFromLabel(sender);
        FillOnlineIds(destinations);
        FillOnlineIds(others);
    }
    // Stored last, so that the record receives the ids filled in above.
    out.SetSender(sender);
    out.SetDestinations(destinations);
    out.SetOtherDestinations(others);
}

}  // namespace mailer

/*
 * Turns an accepted message into a launch text and a fixed-layout result record. PrepareGameLaunch
 * asks LaunchType whether the kind can be launched, stores both products in the owner and then
 * notifies. The text takes its message values through PercentEncode, while the record starts as
 * zeros and has key, dates, sender and body copied in at fixed offsets.
 */
#include "core/game_launch.h"

#include <cstring>

#include "charconv/conversion_context.h"
#include "charconv/unicode_streams.h"
#include "common/format_string.h"
#include "common/notification.h"
#include "core/gui_owner.h"
#include "core/hx_identity.h"

namespace core {

namespace {

// Null marks a kind without a launch; both FormatLaunchText and PrepareGameLaunch test for it.
const char* LaunchType(int32_t kind) {
    if (kind == kMessageKindInvitation) {
        return "INVITATION_MESSAGE";
    }
    if (kind == kMessageKindData) {
        return "APP_DATA_MESSAGE";
    }
    return nullptr;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

OruString PercentEncode(const OruString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    OruString out;
    const char* p = text.GetText();
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        // Unsigned, so that bytes from 0x80 up do not become negative indexes into kHex below.
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (IsUnreserved(c)) {
            out.Append(reinterpret_cast<const char*>(&c), 1);
        } else {
            // High half first: "&" (0x26) becomes "%26". Three characters without a NUL, hence the
            // explicit length.
            const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
            out.Append(escaped, 3);
        }
    }
    return out;
}

// Writes exactly 16 bytes: six 16-bit fields, then the 32-bit millisecond at offset 12.
void PutDate(uint8_t* at, const common::DateTimeValue& date) {
    StoreU16(at + 0, date.GetYear());
    StoreU16(at + 2, date.GetMonth());
    StoreU16(at + 4, date.GetDay());
    StoreU16(at + 6, date.GetHour());
    StoreU16(at + 8, date.GetMinute());
    StoreU16(at + 10, date.GetSecond());
    StoreU32(at + 12, date.GetMillisecond());
}

// The bytes of the body's UTF-8 form (its NUL included) that go into the
// record: all of them when they fit 126, else the complete characters among
// the first 126.
uint32_t BodyBytes(const char* utf8, uint32_t withNul) {
    const uint32_t limit = static_cast<uint32_t>(ResultMessageRecord::kBodyMaxBytes);
    // The count includes the NUL, so text of up to 125 bytes is copied whole with its terminator.
    if (withNul <= limit) {
        return withNul;
    }
    charconv::ConversionContext context;
    if (charconv::InitConversionContext(&context) != charconv::ConversionError::Ok) {
        return limit;
    }
    uint32_t needed = 0;
    // No output buffer is given; only the length is wanted. With 125 ASCII bytes and then a 3-byte
    // character, the limit splits that character and 125 bytes remain.
    const charconv::ConversionError rc = charconv::ConvertUtf8(
        &context, reinterpret_cast<const uint8_t*>(utf8), limit, nullptr, &needed);
    if (rc == charconv::ConversionError::Ok || rc == charconv::ConversionError::Truncated) {
        return needed <= limit ? needed : limit;
    }
    return limit;
}

}  // namespace

OruString FormatLaunchText(const MessageParam& message) {
    const char* type = LaunchType(message.GetKind());
    if (type == nullptr) {
        return OruString();
    }
    const char* scheme = message.GetTitleId() == "QTVR40210" ? "qvpy" : "qvgm";
    return common::FormatString("%s:play?hxcommid=%s&titleid=%s&type=%s&uid=%s", scheme,
                                PercentEncode(message.GetCommunicationId()).GetText(),
                                PercentEncode(message.GetTitleId()).GetText(), type,
                                PercentEncode(message.GetKey().Get()).GetText());
}

ResultMessageRecord BuildResultMessageRecord(const MessageParam& message) {
    // The zeros matter: a body cut to 126 bytes brings no NUL, and the last two bytes of its
    // 128-byte field end it.
    ResultMessageRecord record{};
    const OruString& key = message.GetKey().Get();
    const size_t keyBytes = static_cast<size_t>(key.GetLength()) < ResultMessageRecord::kKeyBytes
                                ? static_cast<size_t>(key.GetLength())
                                : ResultMessageRecord::kKeyBytes;
    std::memcpy(record.bytes + ResultMessageRecord::kKeyOffset, key.GetText(), keyBytes);
    PutDate(record.bytes + ResultMessageRecord::kDateOffset, message.GetDate());

    common::Result lookup;
    // Looked up into a local, so a failed look-up cannot leave part of an identity in the record.
    HxId sender{};
    LookUpHxIdByOnlineId(lookup, message.GetSender().GetOnlineId().GetText(), &sender);
    if (lookup.IsOk()) {
        std::memcpy(record.bytes + ResultMessageRecord::kSenderOffset, &sender, kHxIdSize);
    }

    OruUtfConverter utf8;
    if (utf8.InitFromWString(message.GetBody())) {
        const uint32_t length = static_cast<uint32_t>(utf8.GetUtf8Length()) + 1;
        std::memcpy(record.bytes + ResultMessageRecord::kBodyOffset, utf8.GetUtf8(),
                    BodyBytes(utf8.GetUtf8(), length));
    }
    PutDate(record.bytes + ResultMessageRecord::kExpiryOffset, message.GetExpiryDate());
    return record;
}

// Text and record are stored before the notification, so that whoever handles it finds them ready.
// For other kinds both keep their earlier values.
void TgoGuiStateMachine::PrepareGameLaunch(const MessageParam& message) {
    if (LaunchType(message.GetKind()) != nullptr) {
        launchText_ = FormatLaunchText(message);
        SetResultRecord(BuildResultMessageRecord(message));
    }
    NotifyCode(kEventGameLoadPossible);
}

}  // namespace core

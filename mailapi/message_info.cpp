/*
 * Turns one row of the message list, text cells in a fixed column order, into a MailMessageInfo.
 * FillMailMessageInfo zeroes the record, aims its pointers at its own buffers and resets the arena
 * before it takes the cells, so a field whose cell is skipped stays zero. Ids are copied whole or
 * not at all, numbers are parsed from decimal text, and texts go through the arena into the string
 * mode, with CutAtCharacter trimming those bound for a fixed buffer. A full arena ends the fill at
 * once with -16 and leaves the record partly filled.
 */
#include "mailapi/message_info.h"

#include "mailapi/mail_maps.h"
#include "mailapi/string_mode.h"

#include "charconv/text_filters.h"
#include "mime/data_descriptor.h"

#include "platform/rtc/rtc.h"

#include <cstdlib>
#include <cstring>

namespace mailapi {

// Entry k names the cell that value k of Column picks, so a change to the order here must be made
// in the enum too.
const char* const kMessageInfoColumnNames[kMessageInfoColumns] = {
    "UID",
    "DateTime",
    "From_",
    "Subject",
    "Seen",
    "Deleted",
    "Flags",
    "Preview",
    "Size",
    "X_GrpMsg_MessageKind",
    "X_GrpMsg_ConvertType",
    "OperationId",
    "X_GrpMsg_TitleID",
    "X_GrpMsg_HXCommunicationID",
    "X_GrpMsg_TitleName",
    "X_GrpMsg_ContentID",
    "X_GrpMsg_ExpiredDate",
    "GroupId",
    "X_GrpMsg_IndexIcon",
    "isAvatarUrl",
    "SendDate",
    "ExistMyselfTo",
    "MessageTypeID",
    "MemberList",
    "RecvDate",
};

namespace {

enum Column {
    kUid,
    kDateTime,
    kFrom,
    kSubject,
    kSeen,
    kDeleted,
    kFlags,
    kPreview,
    kSize,
    kMessageKind,
    kConvertType,
    kOperationId,
    kTitleId,
    kCommunicationId,
    kTitleName,
    kContentId,
    kExpiredDate,
    kGroupId,
    kIndexIcon,
    kIsAvatarUrl,
    kSendDate,
    kExistMyselfTo,
    kMessageTypeId,
    kMemberList,
    kRecvDate,
};

constexpr uint32_t kSenderSize = 17;  // 16 characters and a NUL
constexpr uint32_t kDateTextSize = 64;

uint64_t Unsigned64(const char* cell) {
    return cell == nullptr ? 0 : std::strtoull(cell, nullptr, 10);
}

int64_t Signed64(const char* cell) {
    return cell == nullptr ? 0 : std::strtoll(cell, nullptr, 10);
}

// Keeps the low 32 bits of a signed parse: "-1" gives 0xFFFFFFFF, and a null cell gives 0.
uint32_t Word(const char* cell) {
    return static_cast<uint32_t>(Signed64(cell));
}

// An id cell goes into its field whole, or not at all.
void CopyWhole(char* field, size_t size, const char* cell) {
    if (cell == nullptr) {
        return;
    }
    const size_t n = std::strlen(cell);
    // The strict test leaves room for the NUL: a field of 17 bytes takes 16 characters, while a
    // text of 17 leaves it as it was, empty after set-up.
    if (n < size) {
        std::memcpy(field, cell, n + 1);
    }
}

// A UTF-8 cell in the string mode, cut at a character into the field (which
// keeps two zero bytes behind the text). False only when the arena is full.
bool CopyConverted(char* field, size_t size, const void* text, int32_t sourceMode,
                   StringArena* arena, int32_t* full) {
    if (text == nullptr) {
        return true;
    }
    const int32_t mode = GetConversionMode();
    const void* converted = nullptr;
    const int32_t rc = ArenaCopyConverted(&converted, mode, text, sourceMode, arena);
    if (rc == -16) {
        *full = -16;
        return false;
    }
    // A text that does not convert is no failure of the row: the field stays empty and the fill
    // goes on.
    if (rc < 0 || converted == nullptr) {
        return true;
    }
    const uint32_t length = TextByteLength(converted, mode);
    // Two bytes are held back because a UTF-16 terminator needs both. They are zero already from
    // the record's set-up, so the copy below writes no terminator.
    const uint32_t n = CutAtCharacter(static_cast<const uint8_t*>(converted), length,
                                      static_cast<uint32_t>(size - 2), mode);
    std::memcpy(field, converted, n);
    return true;
}

// "Preview": UTF-8 to UTF-16, CR LF to LF, then the string mode.
bool CopyPreview(MailMessageInfo* info, const char* cell, StringArena* arena, int32_t* full) {
    if (cell == nullptr) {
        return true;
    }
    const void* wide = nullptr;
    int32_t rc =
        ArenaCopyConverted(&wide, MAILAPI_STRING_MODE_UTF16, cell, MAILAPI_STRING_MODE_UTF8, arena);
    if (rc == -16) {
        *full = -16;
        return false;
    }
    if (rc < 0 || wide == nullptr) {
        return true;
    }
    // The arena's UTF-16 copy is edited in place, so the constness is cast away; the cell itself
    // is not touched.
    auto* units = const_cast<char16_t*>(static_cast<const char16_t*>(wide));
    const uint32_t bytes = Utf16ByteLength(units);
    mime::DataDescriptor text{};
    text.kind = mime::kDataMemory;
    text.charset = 1;
    text.length = bytes;
    text.capacity = bytes;
    text.data = units;
    mime::DataDescriptor in = text;
    // Source and target describe the same buffer. "a", CR, LF, "b" is 8 bytes and shrinks to 6;
    // the 2 bytes left over are zeroed so that the text ends at its new length and no stale unit
    // is converted with it.
    if (charconv::CrLfToLf16(&text, &in) == 1 && text.length < bytes) {
        std::memset(reinterpret_cast<uint8_t*>(units) + text.length, 0, bytes - text.length);
    }
    return CopyConverted(info->previewBuffer, sizeof info->previewBuffer, units,
                         MAILAPI_STRING_MODE_UTF16, arena, full);
}

// Splits the list at its commas into the address table. An empty or overlong member still takes
// its slot: "A,,B" fills slots 0 and 2, leaves slot 1 empty and counts 3.
void FillMembers(MailMessageInfo* info, const char* list) {
    if (list == nullptr || list[0] == 0) {
        return;
    }
    uint32_t count = 0;
    const char* start = list;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        const size_t n = comma == nullptr ? std::strlen(start) : static_cast<size_t>(comma - start);
        if (count < kMaxMembers) {
            MailAddressItem& item = info->to[count];
            if (n >= 1 && n < kSenderSize) {
                std::memcpy(item.buffer, start, n);
                item.buffer[n] = 0;
            }
        }
        ++count;
        // Stopping here at the table size keeps both counts within the table, whatever the list
        // still holds.
        if (comma == nullptr || count >= kMaxMembers) {
            break;
        }
        start = comma + 1;
    }
    info->memberCount = count;
    info->toCount = count;
}

// The field must have room for kDateTextSize bytes. A failed format empties it, so no partial text
// is left to be read.
void FormatTick(char* field, uint64_t tick) {
    if (Rtc_FormatDateText(field, kDateTextSize, &tick) < 0) {
        field[0] = 0;
    }
}

}  // namespace

uint32_t CutAtCharacter(const uint8_t* text, uint32_t length, uint32_t room, int32_t mode) {
    if (length <= room) {
        return length;
    }
    if (mode == MAILAPI_STRING_MODE_UTF16) {
        // An odd room is rounded down to whole units: 7 bytes give 6.
        uint32_t n = room & ~1u;
        if (n >= 2) {
            // The last unit kept is read low byte first, as the text is little-endian.
            const uint16_t unit = static_cast<uint16_t>(text[n - 2] | text[n - 1] << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                n -= 2;  // a high surrogate whose low half does not fit
            }
        }
        return n;
    }
    if (mode == MAILAPI_STRING_MODE_UTF8) {
        uint32_t n = room;
        // text[n] is the first byte cut off, readable because length exceeds room. While it is a
        // continuation byte the cut lies inside a character, so it moves back: C3 A9 with room 1
        // gives 0.
        while (n > 0 && (text[n] & 0xC0) == 0x80) {
            --n;
        }
        return n;
    }
    // Shift_JIS: lead bytes 0x81-0x9F and 0xE0-0xFC begin two-byte characters.
    uint32_t n = 0;
    // The walk has to begin at the start, since a second byte can have the value of a lead byte.
    // For 82 A0 82 A2 with room 3, n reaches 2, the next character would need 4, and the result is
    // 2.
    while (n < length) {
        const uint8_t b = text[n];
        const uint32_t size = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        if (n + size > room) {
            break;
        }
        n += size;
    }
    return n;
}

void SetUpMailMessageInfo(MailMessageInfo* info) {
    if (info == nullptr) {
        return;
    }
    std::memset(info, 0, sizeof *info);
    // Copying the record onto itself skips the memcpy and only sets the pointers to its buffers.
    CopyMailMessageInfo(info, info);
}

// The record points into itself, so after a plain memcpy the target's pointers would still lead to
// the source's buffers; they are aimed again here. The subject is not: both records then share the
// text in the arena.
void CopyMailMessageInfo(MailMessageInfo* target, const MailMessageInfo* source) {
    if (target == nullptr || source == nullptr) {
        return;
    }
    if (target != source) {
        std::memcpy(target, source, sizeof *target);
    }
    target->uniqueId = target->uniqueIdBuffer;
    target->dateText = target->dateTextBuffer;
    target->sender = target->senderBuffer;
    for (MailAddressItem& item : target->to) {
        item.text = item.buffer;
    }
    for (MailAddressItem& item : target->other) {
        item.text = item.buffer;
    }
    target->preview = target->previewBuffer;
    target->groupId = target->groupIdBuffer;
    target->titleId = target->titleIdBuffer;
    target->communicationId = target->communicationIdBuffer;
    target->titleName = target->titleNameBuffer;
    target->expiryDate = target->expiryBuffer;
    target->source = target->sourceBuffer;
}

int32_t FillMailMessageInfo(MailMessageInfo* info, const char* const (&cells)[kMessageInfoColumns],
                            StringArena* arena) {
    // This comes first because the copy helpers rely on zeroed fields, both for empty values and
    // for terminators.
    SetUpMailMessageInfo(info);
    ArenaReset(arena);
    int32_t full = 0;
    CopyWhole(info->uniqueIdBuffer, sizeof info->uniqueIdBuffer, cells[kUid]);
    info->dateTick = Unsigned64(cells[kDateTime]);
    FormatTick(info->dateTextBuffer, info->dateTick);
    CopyWhole(info->senderBuffer, kSenderSize, cells[kFrom]);
    if (cells[kSubject] != nullptr) {
        const void* subject = nullptr;
        const int32_t rc = ArenaCopyConverted(&subject, GetConversionMode(), cells[kSubject],
                                              MAILAPI_STRING_MODE_UTF8, arena);
        if (rc == -16) {
            return -16;
        }
        // The subject is the one text that stays in the arena, so it is not cut, and it lasts only
        // until the arena is reset for another fill.
        info->subject = rc >= 0 ? subject : nullptr;
    }
    info->flags = MessageFlagBits(cells[kFlags], cells[kSeen], cells[kDeleted]);
    if (!CopyPreview(info, cells[kPreview], arena, &full)) {
        return full;
    }
    info->size = Word(cells[kSize]);
    info->kindCode = Word(cells[kMessageKind]);
    info->convertType = Word(cells[kConvertType]);
    // One cell holds two values: the low 32 bits are the operation id, the high 32 bits its
    // origin. 4294967301 is 0x100000005, giving id 5 and "server". A null cell gives id 0 and
    // "user"; an origin above 1 gives an empty text.
    const uint64_t operation = static_cast<uint64_t>(Signed64(cells[kOperationId]));
    info->operationId = static_cast<uint32_t>(operation);
    const uint32_t origin = static_cast<uint32_t>(operation >> 32);
    std::strcpy(info->sourceBuffer, origin == 0 ? "user" : origin == 1 ? "server" : "");
    CopyWhole(info->titleIdBuffer, sizeof info->titleIdBuffer, cells[kTitleId]);
    CopyWhole(info->communicationIdBuffer, sizeof info->communicationIdBuffer,
              cells[kCommunicationId]);
    if (!CopyConverted(info->titleNameBuffer, sizeof info->titleNameBuffer, cells[kTitleName],
                       MAILAPI_STRING_MODE_UTF8, arena, &full)) {
        return full;
    }
    CopyWhole(info->contentIdBuffer, sizeof info->contentIdBuffer, cells[kContentId]);
    // The store keeps '' for no expiry and a tick otherwise.
    const uint64_t expiry = Unsigned64(cells[kExpiredDate]);
    // Tick 0 is skipped because it would be formatted as a date, where no expiry has to read as an
    // empty text.
    if (expiry != 0) {
        FormatTick(info->expiryBuffer, expiry);
    }
    CopyWhole(info->groupIdBuffer, sizeof info->groupIdBuffer, cells[kGroupId]);
    info->indexIcon = Word(cells[kIndexIcon]);
    info->isAvatarUrl = Signed64(cells[kIsAvatarUrl]) != 0 ? 1 : 0;
    info->existsMyselfInTo = Signed64(cells[kExistMyselfTo]) != 0 ? 1 : 0;
    info->messageTypeId = Word(cells[kMessageTypeId]);
    FillMembers(info, cells[kMemberList]);
    info->receivedTick = Unsigned64(cells[kRecvDate]);
    return 0;
}

}  // namespace mailapi

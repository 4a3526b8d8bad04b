// The records the dialog shares with the common-dialog host and the caller:
// the work area of common-dialog slot 5 and the blocks its address fields
// name. Every layout is little-endian and read or written at fixed byte
// offsets (never through a struct overlay); the record types below are byte
// arrays of exactly the shared size with accessors for the fields the dialog
// uses.
//
// Work area (at least 2,180 bytes):
//   0     140  DialogParam
//   140   352  result part (written by SetResult)
//   492     4  status word
//   496   576  destinations: 16 HxId records of 36 bytes
//   1072    8  not used
//   1080 1026  message body: 513 UTF-16 units, NUL-terminated
//   2106    6  not used
//   2112    4  background colour R, G, B, A
//   2116   64  owner tag (name of the accessor holding the area; byte 63 is 0)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/hx/hx.h"

namespace core {

// Little-endian loads and stores at a byte address.
inline uint16_t LoadU16(const uint8_t* p) noexcept {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) noexcept {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) noexcept {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The common-dialog slot of the message dialog.
inline constexpr int32_t kDialogSlot = 5;

// Work-area layout.
inline constexpr size_t kWorkAreaSize = 2180;
inline constexpr size_t kWorkParamOffset = 0;
inline constexpr size_t kWorkResultOffset = 140;
inline constexpr size_t kWorkResultSize = 352;
inline constexpr size_t kWorkStatusOffset = 492;
inline constexpr size_t kWorkHxIdOffset = 496;
inline constexpr size_t kWorkBodyOffset = 1080;
inline constexpr size_t kWorkColourOffset = 2112;
inline constexpr size_t kWorkOwnerTagOffset = 2116;
inline constexpr size_t kOwnerTagSize = 64;

// Offsets inside the result part, from the work area's start.
inline constexpr size_t kWorkResultMode = 140;
inline constexpr size_t kWorkResultSubMode = 144;
inline constexpr size_t kWorkResultCallerWord = 148;
inline constexpr size_t kWorkResultRecord = 152;
inline constexpr size_t kWorkResultCode = 452;
inline constexpr size_t kWorkResultFinishCode = 456;
inline constexpr size_t kWorkResultDestinationCount = 460;
inline constexpr size_t kWorkResultPreviewLength = 468;
inline constexpr size_t kWorkResultDataLength = 472;

// Body: 513 units, at most 512 of text and the terminator.
inline constexpr size_t kBodyUnits = 513;
inline constexpr size_t kBodyTextUnits = 512;
inline constexpr size_t kBodyBytes = kBodyUnits * 2;

static_assert(kWorkParamOffset + 140 == kWorkResultOffset);
static_assert(kWorkResultOffset + kWorkResultSize == kWorkStatusOffset);
static_assert(kWorkHxIdOffset + 16 * 36 + 8 == kWorkBodyOffset);
static_assert(kWorkBodyOffset + kBodyBytes + 6 == kWorkColourOffset);
static_assert(kWorkOwnerTagOffset + kOwnerTagSize == kWorkAreaSize);
static_assert(kWorkResultDataLength + 4 + 16 == kWorkStatusOffset);

// Dialog modes.
inline constexpr int32_t kModeSend = 1;
inline constexpr int32_t kModeList = 2;
inline constexpr int32_t kModeConfirm = 3;
inline constexpr int32_t kModeGetData = 4;

// HxId (the network platform's 36-byte identity record) as the work area
// holds a destination: bytes 0-15 the online id (no terminator when it fills
// them), byte 16 zero, byte 20 "x" for a destination of kind 1. In a table, a
// record whose byte 0 is 0 ends it. Records resolved by the destination check
// are whole identities and go back as they are.
inline constexpr size_t kHxIdSize = 36;
inline constexpr size_t kHxIdCount = 16;
inline constexpr size_t kOnlineIdBytes = 16;
inline constexpr size_t kHxIdMarkOffset = 20;
static_assert(sizeof(HxId) == kHxIdSize);

inline uint8_t* BytesOf(HxId& id) noexcept {
    return reinterpret_cast<uint8_t*>(&id);
}
inline const uint8_t* BytesOf(const HxId& id) noexcept {
    return reinterpret_cast<const uint8_t*>(&id);
}

struct HxIdTable {
    HxId records[kHxIdCount];
};
static_assert(sizeof(HxIdTable) == 576);

// DialogParam (140 bytes): the dialog's parameters. The dialog reads the
// fields below and carries the rest along untouched.
struct DialogParam {
    static constexpr size_t kModeOffset = 80;
    static constexpr size_t kSubModeOffset = 84;
    static constexpr size_t kSendOptionOffset = 88;
    static constexpr size_t kCallerWordOffset = 92;
    static constexpr size_t kSendRequestOffset = 96;
    static constexpr size_t kListKeyOffset = 104;
    static constexpr size_t kDataRequestOffset = 108;

    uint8_t bytes[140];

    int32_t GetMode() const noexcept { return static_cast<int32_t>(LoadU32(bytes + kModeOffset)); }
    int32_t GetSubMode() const noexcept {
        return static_cast<int32_t>(LoadU32(bytes + kSubModeOffset));
    }
    int32_t GetSendOption() const noexcept {
        return static_cast<int32_t>(LoadU32(bytes + kSendOptionOffset));
    }
    uint32_t GetCallerWord() const noexcept { return LoadU32(bytes + kCallerWordOffset); }
    // 32-bit host addresses (WidenHostAddress turns them into pointers).
    uint32_t GetSendRequest() const noexcept { return LoadU32(bytes + kSendRequestOffset); }
    uint32_t GetListKey() const noexcept { return LoadU32(bytes + kListKeyOffset); }
    uint32_t GetDataRequest() const noexcept { return LoadU32(bytes + kDataRequestOffset); }

    void SetWord(size_t offset, uint32_t value) noexcept { StoreU32(bytes + offset, value); }
};
static_assert(sizeof(DialogParam) == 140);

// DialogSendRequest (at least 26 bytes, caller memory), read through a view.
struct SendRequestView {
    static constexpr size_t kSize = 26;
    static constexpr size_t kHxIdArrayOffset = 0;
    static constexpr size_t kCountOffset = 4;
    static constexpr size_t kSubjectOffset = 8;
    static constexpr size_t kDataOffset = 12;
    static constexpr size_t kDataSizeOffset = 16;
    static constexpr size_t kIconPathOffset = 20;
    static constexpr size_t kExpiryOffset = 24;

    const uint8_t* p;

    uint32_t GetHxIdArray() const noexcept { return LoadU32(p + kHxIdArrayOffset); }
    uint32_t GetCount() const noexcept { return LoadU32(p + kCountOffset); }
    uint32_t GetSubject() const noexcept { return LoadU32(p + kSubjectOffset); }
    uint32_t GetData() const noexcept { return LoadU32(p + kDataOffset); }
    uint32_t GetDataSize() const noexcept { return LoadU32(p + kDataSizeOffset); }
    uint32_t GetIconPath() const noexcept { return LoadU32(p + kIconPathOffset); }
    uint16_t GetExpiryMinutes() const noexcept { return LoadU16(p + kExpiryOffset); }
};

// DialogDataRequest (at least 88 bytes, caller memory), read through a view.
struct DataRequestView {
    static constexpr size_t kSize = 88;
    static constexpr size_t kKeyBytes = 72;
    static constexpr size_t kPreviewOffset = 72;
    static constexpr size_t kPreviewCapacityOffset = 76;
    static constexpr size_t kDataOffset = 80;
    static constexpr size_t kDataCapacityOffset = 84;

    const uint8_t* p;

    // The key bytes, at most 72 (no terminator needed).
    const uint8_t* GetKeyBytes() const noexcept { return p; }
    uint32_t GetPreview() const noexcept { return LoadU32(p + kPreviewOffset); }
    uint32_t GetPreviewCapacity() const noexcept { return LoadU32(p + kPreviewCapacityOffset); }
    uint32_t GetData() const noexcept { return LoadU32(p + kDataOffset); }
    uint32_t GetDataCapacity() const noexcept { return LoadU32(p + kDataCapacityOffset); }
};

// The 300-byte message record of an accepted message:
//   0 key (72 bytes, no terminator when full), 72 date, 88 sender's HxId,
//   124 body as UTF-8 (at most 126 bytes, 128-byte field), 252 expiry date,
//   268 zero (32 bytes).
// A date is year, month, day, hour, minute, second (16-bit each), then the
// millisecond (32-bit).
struct ResultMessageRecord {
    static constexpr size_t kKeyOffset = 0;
    static constexpr size_t kKeyBytes = 72;
    static constexpr size_t kDateOffset = 72;
    static constexpr size_t kSenderOffset = 88;
    static constexpr size_t kBodyOffset = 124;
    static constexpr size_t kBodyField = 128;
    static constexpr size_t kBodyMaxBytes = 126;
    static constexpr size_t kExpiryOffset = 252;
    static constexpr size_t kDateBytes = 16;

    uint8_t bytes[300];
};
static_assert(sizeof(ResultMessageRecord) == 300);
static_assert(ResultMessageRecord::kExpiryOffset + ResultMessageRecord::kDateBytes + 32 == 300);

// DialogResult (352 bytes): built by the GUI owner, written by SetResult.
//   0-11 mode, sub-mode, caller word (SetResult takes these from the work
//   area's DialogParam), 12 message record, 312 result code, 316 finish code,
//   320 destination count, 328 preview length, 332 data length.
struct DialogResult {
    static constexpr size_t kModeOffset = 0;
    static constexpr size_t kSubModeOffset = 4;
    static constexpr size_t kRecordOffset = 12;
    static constexpr size_t kResultCodeOffset = 312;
    static constexpr size_t kFinishCodeOffset = 316;
    static constexpr size_t kDestinationCountOffset = 320;
    static constexpr size_t kPreviewLengthOffset = 328;
    static constexpr size_t kDataLengthOffset = 332;

    uint8_t bytes[352];

    int32_t GetResultCode() const noexcept {
        return static_cast<int32_t>(LoadU32(bytes + kResultCodeOffset));
    }
    void SetResultCode(int32_t code) noexcept {
        StoreU32(bytes + kResultCodeOffset, static_cast<uint32_t>(code));
    }
    uint32_t GetFinishCode() const noexcept { return LoadU32(bytes + kFinishCodeOffset); }
    void SetFinishCode(uint32_t code) noexcept { StoreU32(bytes + kFinishCodeOffset, code); }
    void SetWord(size_t offset, uint32_t value) noexcept { StoreU32(bytes + offset, value); }
    uint32_t GetWord(size_t offset) const noexcept { return LoadU32(bytes + offset); }
    void SetRecord(const ResultMessageRecord& record) noexcept {
        std::memcpy(bytes + kRecordOffset, record.bytes, sizeof record.bytes);
    }
};
static_assert(sizeof(DialogResult) == kWorkResultSize);
static_assert(DialogResult::kRecordOffset + sizeof(ResultMessageRecord) ==
              DialogResult::kResultCodeOffset);

// Finish codes the dialog itself writes.
inline constexpr uint32_t kFinishBodyRefused = 0x80020403u;
inline constexpr uint32_t kFinishNotOpened = 0x80102C00u;

}  // namespace core

/*
 * Reads and writes the fields of a dialog work area shared through the common dialog library. Each
 * accessor goes through WithWorkArea, which locks the area, writes the accessor's name into it as
 * an owner tag, runs the access, then checks and clears the tag and unlocks. Accessors report no
 * failure: when the area cannot be acquired, getters return zeroed values and setters change
 * nothing.
 */
#include "core/work_area.h"

#include <cstring>

#include "platform/commondialog/commondialog.h"

namespace core {

// On success the lock stays held and the caller must pair this with ReleaseWorkArea under the same
// name. On failure *area is null and no lock is left held.
common::Result AcquireWorkArea(uint8_t** area, const char* name) {
    *area = nullptr;
    const int32_t locked = CommonDialog_LockWorkArea(kDialogSlot);
    if (locked != 0) {
        return common::Result(locked);
    }
    uint8_t* block = static_cast<uint8_t*>(CommonDialog_GetWorkArea(kDialogSlot));
    if (block == nullptr) {
        (void)CommonDialog_UnlockWorkArea(kDialogSlot);
        return common::Result(kWorkAreaMissing);
    }
    uint8_t* tag = block + kWorkOwnerTagOffset;
    // Release compares all kOwnerTagSize bytes, so those after the name must be zero. A longer
    // name is cut to kOwnerTagSize - 1 characters, in the same way on both sides.
    std::memset(tag, 0, kOwnerTagSize);
    std::strncpy(reinterpret_cast<char*>(tag), name, kOwnerTagSize);
    tag[kOwnerTagSize - 1] = 0;
    *area = block;
    return common::Result();
}

common::Result ReleaseWorkArea(uint8_t* area, const char* name) {
    uint8_t* tag = area + kWorkOwnerTagOffset;
    char expected[kOwnerTagSize] = {};
    std::strncpy(expected, name, kOwnerTagSize);
    expected[kOwnerTagSize - 1] = 0;
    // On a mismatch the foreign tag is left in place, but the lock is still given back.
    if (std::memcmp(tag, expected, kOwnerTagSize) != 0) {
        (void)CommonDialog_UnlockWorkArea(kDialogSlot);
        return common::Result(kWorkAreaTagMismatch);
    }
    // Cleared before the unlock, while no other holder can have written its own tag.
    std::memset(tag, 0, kOwnerTagSize);
    return common::Result(CommonDialog_UnlockWorkArea(kDialogSlot));
}

namespace {

// Runs access(area) between AcquireWorkArea and ReleaseWorkArea under
// `name`; nothing when the area cannot be acquired.
template <class Access>
void WithWorkArea(const char* name, Access&& access) {
    uint8_t* area = nullptr;
    if (!AcquireWorkArea(&area, name).IsOk()) {
        return;
    }
    // The access must not call another accessor: a nested release would clear the tag, and the
    // outer release would then report a mismatch.
    access(area);
    (void)ReleaseWorkArea(area, name);
}

}  // namespace

DialogParam GetDialogParam() {
    DialogParam param{};
    WithWorkArea("GetDialogParam", [&](uint8_t* area) {
        std::memcpy(param.bytes, area + kWorkParamOffset, sizeof param.bytes);
    });
    return param;
}

uint32_t GetDialogBgColor() {
    uint32_t colour = 0;
    WithWorkArea("GetDialogBgColor",
                 [&](uint8_t* area) { colour = LoadU32(area + kWorkColourOffset); });
    return colour;
}

void SetDialogStatus(int32_t status) {
    WithWorkArea("SetDialogStatus", [&](uint8_t* area) {
        StoreU32(area + kWorkStatusOffset, static_cast<uint32_t>(status));
    });
}

int32_t GetDialogStatus() {
    // A caller cannot tell a stored 0 from an area that could not be acquired.
    int32_t status = 0;
    WithWorkArea("GetDialogStatus", [&](uint8_t* area) {
        status = static_cast<int32_t>(LoadU32(area + kWorkStatusOffset));
    });
    return status;
}

void GetHxId(HxIdTable* out) {
    std::memset(out, 0, sizeof *out);
    WithWorkArea("GetHxId", [&](uint8_t* area) {
        std::memcpy(out->records, area + kWorkHxIdOffset, sizeof out->records);
    });
}

void SetHxId(const HxIdTable& table) {
    WithWorkArea("SetHxId", [&](uint8_t* area) {
        for (size_t i = 0; i < kHxIdCount; ++i) {
            // Record i goes to i * kHxIdSize from the start of the table. GetHxId reads the table
            // back in one copy, so the stride must match the layout of HxIdTable.
            std::memcpy(area + kWorkHxIdOffset + i * kHxIdSize, &table.records[i], kHxIdSize);
        }
    });
}

uint32_t GetMailBody(MailBodyBuffer* out) {
    std::memset(out, 0, sizeof *out);
    uint32_t length = 0;
    WithWorkArea("GetMailBody", [&](uint8_t* area) {
        const uint8_t* body = area + kWorkBodyOffset;
        // The bound is tested before the load, so a body without a terminator stops at kBodyUnits.
        // Counting goes on after copying stops at kBodyTextUnits, so the returned length can
        // exceed the units stored in out.
        while (length < kBodyUnits && LoadU16(body + 2 * length) != 0) {
            if (length < kBodyTextUnits) {
                out->units[length] = static_cast<char16_t>(LoadU16(body + 2 * length));
            }
            ++length;
        }
    });
    return length;
}

void SetMailBody(const char16_t* text, uint32_t length) {
    WithWorkArea("SetMailBody", [&](uint8_t* area) {
        uint8_t* body = area + kWorkBodyOffset;
        // Clearing the whole body removes the tail of a longer earlier text and leaves the zero
        // unit at which GetMailBody stops.
        std::memset(body, 0, kBodyBytes);
        const uint32_t units = length < kBodyTextUnits ? length : kBodyTextUnits;
        // A null text leaves the body empty whatever the length says; a text over kBodyTextUnits
        // is cut.
        for (uint32_t i = 0; text != nullptr && i < units; ++i) {
            StoreU16(body + 2 * i, static_cast<uint16_t>(text[i]));
        }
    });
}

void SetResult(const DialogResult& result) {
    WithWorkArea("SetResult", [&](uint8_t* area) {
        // Mode, sub mode and caller word are echoed from the parameters already in the area, so
        // values for them in result are ignored.
        const uint8_t* param = area + kWorkParamOffset;
        std::memcpy(area + kWorkResultMode, param + DialogParam::kModeOffset, 4);
        std::memcpy(area + kWorkResultSubMode, param + DialogParam::kSubModeOffset, 4);
        std::memcpy(area + kWorkResultCallerWord, param + DialogParam::kCallerWordOffset, 4);
        // The remaining fields are copied one at a time because each has its own offset in the
        // area, separate from its offset in DialogResult.
        std::memcpy(area + kWorkResultRecord, result.bytes + DialogResult::kRecordOffset,
                    sizeof(ResultMessageRecord));
        std::memcpy(area + kWorkResultCode, result.bytes + DialogResult::kResultCodeOffset, 4);
        std::memcpy(area + kWorkResultFinishCode, result.bytes + DialogResult::kFinishCodeOffset, 4);
        std::memcpy(area + kWorkResultDestinationCount,
                    result.bytes + DialogResult::kDestinationCountOffset, 4);
        std::memcpy(area + kWorkResultPreviewLength,
                    result.bytes + DialogResult::kPreviewLengthOffset, 4);
        std::memcpy(area + kWorkResultDataLength, result.bytes + DialogResult::kDataLengthOffset, 4);
    });
}

}  // namespace core

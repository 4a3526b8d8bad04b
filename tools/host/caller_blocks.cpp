/*
 * Lays the caller's parameters out as raw records in low memory. BuildCallerBlocks fills the
 * common fields of a zeroed work area first, then, depending on the mode, builds a send request, a
 * list key or a get-data request and stores its address in the area. Blocks refer to one another
 * by 32-bit addresses, so they come from the LowMemory passed in, which owns them and must outlive
 * the use of the work area. Fields that get no value rely on the blocks being zeroed.
 */
#include "tools/host/caller_blocks.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/dialog_records.h"
#include "platform/oru/oru.h"

namespace host {

namespace {

// One 36-byte record: the id in bytes 0-15, "x" in byte 20 when marked.
void PutRecord(uint8_t* record, const std::string& id, bool marked) {
    // An id of 16 bytes or more fills the field with no NUL after it; a shorter one relies on the
    // zeroed record for its padding.
    std::memcpy(record, id.data(), id.size() < 16 ? id.size() : 16);
    if (marked) {
        record[core::kHxIdMarkOffset] = 'x';
    }
}

// The copy gets a closing NUL, since the address field carries no length.
uint32_t Text(LowMemory& memory, const std::string& text) {
    return LowMemory::AddressOf(memory.Copy(text.data(), text.size(), true));
}

}  // namespace

bool BuildCallerBlocks(int32_t mode, const CallerParams& p, LowMemory& memory, CallerBlocks& out,
                       std::string& reason) {
    uint8_t* area = memory.Allocate(core::kWorkAreaSize);
    if (area == nullptr) {
        reason = "cannot map the work area in the low 2 GiB";
        return false;
    }
    out.workArea = area;
    core::StoreU32(area + core::DialogParam::kModeOffset, static_cast<uint32_t>(mode));
    core::StoreU32(area + core::DialogParam::kSubModeOffset, static_cast<uint32_t>(p.subMode));
    core::StoreU32(area + core::DialogParam::kSendOptionOffset, static_cast<uint32_t>(p.option));
    core::StoreU32(area + core::DialogParam::kCallerWordOffset, p.word);
    core::StoreU32(area + core::kWorkStatusOffset, static_cast<uint32_t>(p.status));
    std::memcpy(area + core::kWorkColourOffset, p.colour, 4);

    // Ids past kHxIdCount are dropped, so the table cannot run into the fields after it.
    for (size_t i = 0; i < p.table.size() && i < core::kHxIdCount; ++i) {
        // "ID[x]" marks a destination of kind 1.
        std::string id = p.table[i];
        // The length must exceed 3: "ab[x]" becomes a marked "ab", while a bare "[x]" stays an
        // unmarked id of that text.
        const bool marked = id.size() > 3 && id.compare(id.size() - 3, 3, "[x]") == 0;
        if (marked) {
            id.resize(id.size() - 3);
        }
        PutRecord(area + core::kWorkHxIdOffset + i * core::kHxIdSize, id, marked);
    }

    const OruWString body = Oru_Utf8ToWString(p.body.c_str());
    // The body is cut at kBodyUnits 16-bit units; after a shorter one the units stay zero.
    for (int32_t i = 0; i < body.GetLength() && i < static_cast<int32_t>(core::kBodyUnits); ++i) {
        core::StoreU16(area + core::kWorkBodyOffset + 2 * static_cast<size_t>(i),
                       static_cast<uint16_t>(body.GetText()[i]));
    }

    if (mode == core::kModeSend && !p.noSendRequest) {
        uint8_t* request = memory.Allocate(core::SendRequestView::kSize);
        if (request == nullptr) {
            reason = "cannot map the send request";
            return false;
        }
        // Without destinations the array address and the count both stay 0.
        if (!p.to.empty()) {
            uint8_t* records = memory.Allocate(p.to.size() * core::kHxIdSize);
            for (size_t i = 0; records != nullptr && i < p.to.size(); ++i) {
                // Marks are not parsed here: an "[x]" in a `to` id is copied as part of its text.
                PutRecord(records + i * core::kHxIdSize, p.to[i], false);
            }
            core::StoreU32(request + core::SendRequestView::kHxIdArrayOffset, LowMemory::AddressOf(records));
            core::StoreU32(request + core::SendRequestView::kCountOffset, static_cast<uint32_t>(p.to.size()));
        }
        // An empty subject still gets a block with just the NUL, so its address differs from the 0
        // of an absent one.
        if (p.subject) {
            core::StoreU32(request + core::SendRequestView::kSubjectOffset, Text(memory, *p.subject));
        }
        if (p.dataFile) {
            std::ifstream in(*p.dataFile, std::ios::binary);
            if (!in) {
                reason = *p.dataFile + ": cannot be read";
                return false;
            }
            // The extra parentheses around the first iterator keep this line from being parsed as
            // a function declaration.
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            core::StoreU32(request + core::SendRequestView::kDataOffset,
                           LowMemory::AddressOf(memory.Copy(bytes.data(), bytes.size(), false)));
            core::StoreU32(request + core::SendRequestView::kDataSizeOffset, static_cast<uint32_t>(bytes.size()));
        }
        if (p.icon) {
            core::StoreU32(request + core::SendRequestView::kIconPathOffset, Text(memory, *p.icon));
        }
        core::StoreU16(request + core::SendRequestView::kExpiryOffset, p.expiry);
        core::StoreU32(area + core::DialogParam::kSendRequestOffset, LowMemory::AddressOf(request));
    }
    if (mode == core::kModeConfirm && p.key) {
        core::StoreU32(area + core::DialogParam::kListKeyOffset, Text(memory, *p.key));
    }
    if (mode == core::kModeGetData && !p.noDataRequest) {
        uint8_t* request = memory.Allocate(core::DataRequestView::kSize);
        if (request == nullptr) {
            reason = "cannot map the get-data request";
            return false;
        }
        if (p.key) {
            // The key lies inside the request itself, not behind an address as in confirm mode,
            // and has no NUL when it fills kKeyBytes.
            std::memcpy(request, p.key->data(),
                        p.key->size() < core::DataRequestView::kKeyBytes ? p.key->size()
                                                                         : core::DataRequestView::kKeyBytes);
        }
        // A capacity of 0 allocates nothing, so a null address and a size of 0 are stored below.
        if (p.previewCapacity > 0) {
            out.preview = memory.Allocate(p.previewCapacity);
            out.previewCapacity = p.previewCapacity;
        }
        if (p.dataCapacity > 0) {
            out.data = memory.Allocate(p.dataCapacity);
            out.dataCapacity = p.dataCapacity;
        }
        core::StoreU32(request + core::DataRequestView::kPreviewOffset, LowMemory::AddressOf(out.preview));
        core::StoreU32(request + core::DataRequestView::kPreviewCapacityOffset, out.previewCapacity);
        core::StoreU32(request + core::DataRequestView::kDataOffset, LowMemory::AddressOf(out.data));
        core::StoreU32(request + core::DataRequestView::kDataCapacityOffset, out.dataCapacity);
        core::StoreU32(area + core::DialogParam::kDataRequestOffset, LowMemory::AddressOf(request));
    }
    return true;
}

}  // namespace host

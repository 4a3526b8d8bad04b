// Fuzzes the filling of a MailMessageInfo from the cells of one answer row:
// any 25 cells (cut from the input at NUL bytes, a missing one null), in
// every string mode. Every text pointer must stay inside the record or the
// arena, every buffer keep its terminator, the address table its bound.
#include "mailapi/message_info.h"
#include "mailapi/string_mode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace mailapi;

// This one arena outlives each run and is not cleared here between inputs, so every fill is handed
// the same storage.
StringArena g_arena;

// The range is half-open: a pointer just past the last byte counts as outside, and so does null.
bool Inside(const void* p, const void* begin, size_t size) {
    const auto* b = static_cast<const uint8_t*>(begin);
    const auto* q = static_cast<const uint8_t*>(p);
    return q >= b && q < b + size;
}

// N comes from the array type, so the whole buffer is searched and a zero anywhere in it is
// enough.
template <size_t N>
void Terminated(const char (&field)[N]) {
    if (std::memchr(field, 0, N) == nullptr) {
        std::abort();
    }
}

}  // namespace

// The first byte sets two things: its remainder by 3 picks the string mode, and bit 8 turns empty
// cells into null ones. A first byte of 8 therefore gives mode 2 with null cells.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    (void)SetStringModes(data[0] % 3);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> pieces;
    size_t start = 0;
    // The <= keeps the empty piece after a final NUL: "a" followed by NUL gives "a" and "", while
    // empty text gives one empty piece.
    for (int k = 0; k < kMessageInfoColumns && start <= text.size(); ++k) {
        const size_t nul = text.find('\0', start);
        pieces.push_back(
            text.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        start = nul == std::string::npos ? text.size() + 1 : nul + 1;
    }
    const char* cells[kMessageInfoColumns] = {};
    for (size_t k = 0; k < pieces.size(); ++k) {
        // The cells borrow from the strings in pieces, which must not change from here until the
        // fill has returned.
        cells[k] = pieces[k].empty() && (data[0] & 8) != 0 ? nullptr : pieces[k].c_str();
    }
    MailMessageInfo info;
    const int32_t rc = FillMailMessageInfo(&info, cells, &g_arena);
    // A fill that returns -16 is not excused from the checks below; the record has to be well
    // formed then too.
    if (rc != 0 && rc != -16) {
        std::abort();
    }
    for (const void* p :
         {static_cast<const void*>(info.uniqueId), static_cast<const void*>(info.dateText),
          static_cast<const void*>(info.sender), info.preview,
          static_cast<const void*>(info.groupId), static_cast<const void*>(info.titleId),
          static_cast<const void*>(info.communicationId), info.titleName,
          static_cast<const void*>(info.expiryDate), static_cast<const void*>(info.source)}) {
        if (!Inside(p, &info, sizeof info)) {
            std::abort();
        }
    }
    // Of the text pointers checked, only the subject may be null, and when set it must point into
    // the arena instead of the record.
    if (info.subject != nullptr && !Inside(info.subject, g_arena.buffer, kArenaSize)) {
        std::abort();
    }
    if (info.toCount > kMailAddressTableSize || info.memberCount != info.toCount) {
        std::abort();
    }
    Terminated(info.uniqueIdBuffer);
    Terminated(info.senderBuffer);
    Terminated(info.groupIdBuffer);
    Terminated(info.titleIdBuffer);
    Terminated(info.communicationIdBuffer);
    Terminated(info.contentIdBuffer);
    Terminated(info.expiryBuffer);
    Terminated(info.sourceBuffer);
    // The whole table is checked, including the entries beyond toCount.
    for (const MailAddressItem& item : info.to) {
        Terminated(item.buffer);
    }
    // UTF-16 buffers end with a zero unit inside their size.
    if (info.previewBuffer[sizeof info.previewBuffer - 1] != 0 ||
        info.previewBuffer[sizeof info.previewBuffer - 2] != 0 ||
        info.titleNameBuffer[sizeof info.titleNameBuffer - 1] != 0 ||
        info.titleNameBuffer[sizeof info.titleNameBuffer - 2] != 0) {
        std::abort();
    }
    MailMessageInfo copy;
    CopyMailMessageInfo(&copy, &info);
    // The copy's pointers must lead into the copy itself; one taken over unchanged would still
    // point into info and fail here.
    if (!Inside(copy.to[3].text, &copy, sizeof copy) ||
        std::strcmp(copy.uniqueId, info.uniqueId) != 0) {
        std::abort();
    }
    return 0;
}

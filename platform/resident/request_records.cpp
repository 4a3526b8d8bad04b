/*
 * Turns the raw bytes of a call into typed records, checking the size before any field is read.
 * Words go through Load and texts through TextField, which refuses a field that leaves the buffer
 * or lacks a terminator. The session-based parsers first run ParseSessionRecord with their own
 * minimum size and then read the rest at fixed offsets. A parser that returns false may already
 * have filled some fields, so its output counts only on true.
 */
#include "platform/resident/request_records.h"

#include <cstring>

namespace resident {

namespace {

uint32_t Load(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint32_t WordAt(const Bytes& bytes, size_t index) {
    // A word cut off by the end also reads as 0: with 6 bytes, index 1 would need 8.
    size_t offset = index * 4;
    return offset + 4 <= bytes.size() ? Load(bytes.data() + offset) : 0;
}

bool TextField(const uint8_t* data, size_t length, size_t offset, size_t size, std::string* out) {
    // The size is compared with what is left after the offset, because offset + size could wrap
    // around.
    if (data == nullptr || size == 0 || offset > length || size > length - offset) {
        return false;
    }
    // The search stays inside the field, so an 18-byte field holds at most 17 characters.
    const void* end = std::memchr(data + offset, 0, size);
    if (end == nullptr) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(data + offset),
                static_cast<const uint8_t*>(end) - (data + offset));
    return true;
}

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        // Bytes of 0x80 and up are caught by one of the first two tests, whichever signedness char
        // has.
        if (c <= 0x20 || c >= 0x7f || c == '/' || c == '\\' || c == ':') {
            return false;
        }
    }
    return true;
}

bool ParseSessionRecord(const Bytes& in, size_t minimum, SessionRecord* out) {
    // Eight bytes are required even if a caller passes a smaller minimum, since both words are
    // read below.
    if (in.size() < minimum || in.size() < 8) {
        return false;
    }
    out->sequence = WordAt(in, 0);
    out->session = WordAt(in, 1);
    return true;
}

bool ParseConnectRecord(const uint8_t* data, size_t length, ConnectRecord* out) {
    if (length < kConnectRecordSize) {
        return false;
    }
    out->sequence = Load(data);
    out->kind = Load(data + 4);
    out->pid = Load(data + 1044);
    return TextField(data, length, 8, 256, &out->directory);
}

bool ParseFlagRecord(const Bytes& in, FlagRecord* out) {
    if (!ParseSessionRecord(in, 38, &out->session)) {
        return false;
    }
    out->bits = WordAt(in, 3);
    out->clear = WordAt(in, 4) == 1;
    // The field ends at 20 + 18 = 38, the minimum size asked for above.
    return TextField(in.data(), in.size(), 20, 18, &out->uid);
}

bool ParseFetchRecord(const Bytes& in, FetchRecord* out) {
    if (!ParseSessionRecord(in, 16, &out->session)) {
        return false;
    }
    out->uid = WordAt(in, 2);
    out->part = WordAt(in, 3);
    return true;
}

bool ParseFolderRecord(const Bytes& in, FolderRecord* out) {
    if (!ParseSessionRecord(in, 524, &out->session)) {
        return false;
    }
    out->form = WordAt(in, 2);
    return TextField(in.data(), in.size(), 12, 512, &out->name);
}

bool ParseSendRequest(const Bytes& in, SendRequest* out) {
    if (in.size() < kSendRequestSize) {
        return false;
    }
    const uint8_t* d = in.data();
    size_t n = in.size();
    out->requestId = WordAt(in, 1);
    // The fields lie back to back: 8 + 32 = 40, 40 + 256 = 296, then four of 65 bytes ending at
    // 556. Changing one size shifts every later offset.
    return TextField(d, n, 8, 32, &out->titleId) && TextField(d, n, 40, 256, &out->directory) &&
           TextField(d, n, 296, 65, &out->connectName) &&
           TextField(d, n, 361, 65, &out->fromName) && TextField(d, n, 426, 65, &out->rcptName) &&
           TextField(d, n, 491, 65, &out->emlName);
}

bool ParseNoticeRecord(const Bytes& in, NoticeRecord* out) {
    static const std::string kSuffix = "/vexa";
    if (in.size() < kNoticeRecordSize ||
        !TextField(in.data(), in.size(), 0, 128, &out->messageId) ||
        !TextField(in.data(), in.size(), 128, 65, &out->recipient)) {
        return false;
    }
    // The recipient must be longer than the suffix, which also keeps the subtraction from
    // wrapping: "a/vexa" passes, "/vexa" alone does not.
    return !out->messageId.empty() && out->recipient.size() > kSuffix.size() &&
           out->recipient.compare(out->recipient.size() - kSuffix.size(), kSuffix.size(),
                                  kSuffix) == 0;
}

bool ParseGroupCommand(const Bytes& in, std::string* groupId) {
    static const std::string kPrefix = "GROUP_ID ";
    std::string text;
    // The whole input is one text field, so an empty call fails. "GROUP_ID 12" gives "12", and the
    // bare prefix gives an empty id and still succeeds.
    if (!TextField(in.data(), in.size(), 0, in.size(), &text) ||
        text.compare(0, kPrefix.size(), kPrefix) != 0) {
        return false;
    }
    *groupId = text.substr(kPrefix.size());
    return true;
}

std::string HexOf(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // The high half comes first, so byte 0x0a becomes "0a".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace resident

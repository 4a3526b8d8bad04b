#include "mime/base64.h"

#include <array>
#include <bit>
#include <cstring>

#include "mime/codec_io.h"
#include "mime/mime_status.h"

namespace mime {
namespace {

using detail::ChunkReader;
using detail::ChunkWriter;
using detail::WriteState;

constexpr char kStandardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kModifiedAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

constexpr uint32_t kGroupsPerLine = 19;  // 76 characters
constexpr uint32_t kBad = 0x01000000;    // marks an invalid character in the decode tables

// Two output characters per 12 input bits, in output order in memory.
using PairTable = std::array<uint16_t, 4096>;

constexpr PairTable MakePairs(const char* alphabet) {
    PairTable t{};
    for (uint32_t v = 0; v < 4096; ++v) {
        auto hi = static_cast<uint8_t>(alphabet[v >> 6]);
        auto lo = static_cast<uint8_t>(alphabet[v & 63]);
        // Stored so that a little-endian 16-bit store puts hi first.
        t[v] = static_cast<uint16_t>(hi | (lo << 8));
    }
    return t;
}

// The four decode tables hold each character's 6 bits already shifted to its
// place in the 24-bit group; invalid characters (bytes of 0x80 and above among
// them) carry kBad in every table.
struct DecodeTables {
    std::array<int8_t, 256> value;  // the 128-entry reverse table, widened: -1 invalid
    std::array<uint32_t, 256> d0, d1, d2, d3;
};

constexpr DecodeTables MakeDecode(const char* alphabet) {
    DecodeTables t{};
    for (uint32_t c = 0; c < 256; ++c) {
        t.value[c] = -1;
        t.d0[c] = t.d1[c] = t.d2[c] = t.d3[c] = kBad;
    }
    for (uint32_t v = 0; v < 64; ++v) {
        auto c = static_cast<uint8_t>(alphabet[v]);
        t.value[c] = static_cast<int8_t>(v);
        t.d0[c] = v << 18;
        t.d1[c] = v << 12;
        t.d2[c] = v << 6;
        t.d3[c] = v;
    }
    return t;
}

constexpr PairTable kStandardPairs = MakePairs(kStandardAlphabet);
constexpr PairTable kModifiedPairs = MakePairs(kModifiedAlphabet);
constexpr DecodeTables kStandardDecode = MakeDecode(kStandardAlphabet);
constexpr DecodeTables kModifiedDecode = MakeDecode(kModifiedAlphabet);

static_assert(std::endian::native == std::endian::little,
              "pair tables assume a little-endian store");

inline void Put16(uint8_t* out, uint16_t v) {
    std::memcpy(out, &v, 2);
}

// Encodes `groups` whole groups; returns the bytes written to out.
inline uint32_t EncodeGroups(const uint8_t* in, uint32_t groups, uint8_t* out,
                             const PairTable& pairs) {
    uint8_t* start = out;
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t v =
            (static_cast<uint32_t>(in[0]) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[2];
        Put16(out, pairs[v >> 12]);
        Put16(out + 2, pairs[v & 0xFFF]);
        in += 3;
        out += 4;
    }
    return static_cast<uint32_t>(out - start);
}

// Result of decoding one group that the fast path refused.
enum class GroupResult { kSkipped, kDecoded, kInvalid };

// One group at p (four characters, the tail already padded): a CR or LF in
// first place is skipped alone; otherwise the group is checked character by
// character. Writes 1 to 3 bytes to out and stores their number.
GroupResult DecodeOneGroup(const uint8_t* p, const DecodeTables& t, uint8_t* out, uint32_t* bytes) {
    if (p[0] == '\r' || p[0] == '\n')
        return GroupResult::kSkipped;
    int v0 = t.value[p[0]];
    int v1 = t.value[p[1]];
    if (v0 < 0 || v1 < 0)
        return GroupResult::kInvalid;
    int v2 = p[2] == '=' ? 0 : t.value[p[2]];
    int v3 = p[3] == '=' ? 0 : t.value[p[3]];
    if (v2 < 0 || v3 < 0)
        return GroupResult::kInvalid;
    uint32_t v = (static_cast<uint32_t>(v0) << 18) | (static_cast<uint32_t>(v1) << 12) |
                 (static_cast<uint32_t>(v2) << 6) | static_cast<uint32_t>(v3);
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
    *bytes = p[2] == '=' ? 1 : (p[3] == '=' ? 2 : 3);
    return GroupResult::kDecoded;
}

// The decoder behind every entry point. Consumes at most `limit` input bytes
// and stops before a group once `maxOut` bytes were produced.
int32_t DecodeCore(DataStream* s, uint64_t limit, const DecodeTables& t, uint64_t maxOut,
                   uint64_t* consumed) {
    ChunkReader reader(s, limit);
    ChunkWriter writer(s);
    const bool bounded = maxOut != UINT64_MAX;
    int32_t rc = kMimeOk;
    auto step = [&](const uint8_t* p, uint32_t avail, bool, uint32_t* used) {
        if (avail < 4) {
            // The last one to three characters, read as a group padded with "=".
            // Line breaks before them are skipped one by one, as between whole
            // groups, so an unpadded tail after a break is decoded, not dropped.
            if (bounded && writer.produced() >= maxOut)
                return false;
            uint32_t skip = 0;
            while (skip < avail && (p[skip] == '\r' || p[skip] == '\n'))
                ++skip;
            *used = avail;
            if (skip == avail)
                return false;
            uint8_t group[4] = {'=', '=', '=', '='};
            std::memcpy(group, p + skip, avail - skip);
            uint8_t bytes[3];
            uint32_t count = 0;
            GroupResult r = DecodeOneGroup(group, t, bytes, &count);
            if (r == GroupResult::kInvalid) {
                rc = kMimeBadArgument;
            } else if (r == GroupResult::kDecoded) {
                uint8_t* out = writer.Reserve(3);
                if (out != nullptr) {
                    std::memcpy(out, bytes, count);
                    writer.Commit(count);
                }
            }
            return false;
        }
        while (avail - *used >= 4) {
            if (bounded && writer.produced() >= maxOut)
                return false;
            uint8_t* out = writer.Reserve(3);
            if (out == nullptr)
                return false;
            if (!bounded) {
                // Whole valid groups straight through, as many as fit.
                uint32_t groups = (avail - *used) / 4;
                uint32_t fit = writer.room() / 3;
                if (groups > fit)
                    groups = fit;
                const uint8_t* q = p + *used;
                uint8_t* o = out;
                uint32_t g = 0;
                for (; g < groups; ++g) {
                    uint32_t v = t.d0[q[0]] | t.d1[q[1]] | t.d2[q[2]] | t.d3[q[3]];
                    if (v & kBad)
                        break;
                    o[0] = static_cast<uint8_t>(v >> 16);
                    o[1] = static_cast<uint8_t>(v >> 8);
                    o[2] = static_cast<uint8_t>(v);
                    q += 4;
                    o += 3;
                }
                writer.Commit(g * 3);
                *used += g * 4;
                if (g == groups)
                    continue;
            }
            uint32_t count = 0;
            GroupResult r = DecodeOneGroup(p + *used, t, writer.cursor(), &count);
            if (r == GroupResult::kSkipped) {
                *used += 1;
            } else if (r == GroupResult::kInvalid) {
                rc = kMimeBadArgument;
                return false;
            } else {
                writer.Commit(count);
                *used += 4;
            }
        }
        return true;
    };
    if (!detail::RunChunks(reader, step))
        rc = kMimeFailed;
    WriteState state = writer.Flush();
    reader.GiveBack();
    *consumed = reader.consumed();
    // A write that stopped short happened before anything later went wrong.
    if (state != WriteState::kOk)
        return detail::WriteStatus(state, kMimeOutputFull);
    return rc;
}

const DecodeTables& TablesOf(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::kModified ? kModifiedDecode : kStandardDecode;
}

}  // namespace

int32_t EncodeBase64(uint32_t* count, DataStream* stream, uint32_t n, Base64Alphabet alphabet,
                     bool lineBreaks) {
    if (stream == nullptr)
        return kMimeFailed;
    const uint32_t before = stream->written;
    if (n == 0)
        n = stream->inLength;
    const PairTable& pairs =
        alphabet == Base64Alphabet::kModified ? kModifiedPairs : kStandardPairs;
    const char* letters =
        alphabet == Base64Alphabet::kModified ? kModifiedAlphabet : kStandardAlphabet;
    ChunkReader reader(stream, n);
    ChunkWriter writer(stream);
    uint32_t onLine = 0;  // groups on the current line
    auto step = [&](const uint8_t* p, uint32_t avail, bool last, uint32_t* used) {
        if (avail < 3) {
            if (!last)
                return true;
            // The rest of 1 or 2 bytes; no line break follows it.
            uint32_t v = static_cast<uint32_t>(p[0]) << 16;
            if (avail == 2)
                v |= static_cast<uint32_t>(p[1]) << 8;
            uint8_t* out = writer.Reserve(4);
            if (out == nullptr)
                return false;
            out[0] = static_cast<uint8_t>(letters[v >> 18]);
            out[1] = static_cast<uint8_t>(letters[(v >> 12) & 63]);
            uint32_t len = 2;
            if (avail == 2)
                out[len++] = static_cast<uint8_t>(letters[(v >> 6) & 63]);
            if (alphabet == Base64Alphabet::kStandard) {
                while (len < 4)
                    out[len++] = '=';
            }
            writer.Commit(len);
            *used = avail;
            return false;
        }
        uint32_t groups = avail / 3;
        while (groups > 0) {
            uint32_t run = groups;
            if (lineBreaks && run > kGroupsPerLine - onLine)
                run = kGroupsPerLine - onLine;
            uint8_t* out = writer.Reserve(6);
            if (out == nullptr)
                break;
            uint32_t fit = (writer.room() - 2) / 4;
            if (run > fit)
                run = fit;
            uint32_t len = EncodeGroups(p + *used, run, out, pairs);
            *used += run * 3;
            groups -= run;
            if (lineBreaks) {
                onLine += run;
                if (onLine == kGroupsPerLine) {
                    out[len++] = '\r';
                    out[len++] = '\n';
                    onLine = 0;
                }
            }
            writer.Commit(len);
        }
        return writer.state() == WriteState::kOk;
    };
    const int32_t rc = detail::RunChunks(reader, step) ? kMimeOk : kMimeFailed;
    WriteState state = writer.Flush();
    reader.GiveBack();
    detail::StoreCount(count, stream, before);
    if (rc != kMimeOk)
        return rc;
    return detail::WriteStatus(state, kMimeOutputShort);
}

int32_t EncodeBase64NoBreaks(uint32_t* count, DataStream* stream, uint32_t n) {
    return EncodeBase64(count, stream, n, Base64Alphabet::kStandard, false);
}

int32_t EncodeBase64Lines(uint32_t* count, DataStream* stream, uint32_t n) {
    return EncodeBase64(count, stream, n, Base64Alphabet::kStandard, true);
}

int32_t EncodeModifiedBase64(uint32_t* count, DataStream* stream, uint32_t n) {
    return EncodeBase64(count, stream, n, Base64Alphabet::kModified, false);
}

int32_t DecodeBase64(uint32_t* count, DataStream* stream, uint32_t n, Base64Alphabet alphabet) {
    if (stream == nullptr)
        return kMimeFailed;
    const uint32_t before = stream->written;
    if (n == 0)
        n = stream->inLength;
    uint64_t consumed = 0;
    int32_t rc = DecodeCore(stream, n, TablesOf(alphabet), UINT64_MAX, &consumed);
    detail::StoreCount(count, stream, before);
    return rc;
}

int32_t DecodeModifiedBase64(uint32_t* count, DataStream* stream, uint32_t n) {
    return DecodeBase64(count, stream, n, Base64Alphabet::kModified);
}

int32_t DecodeModifiedBase64Data(uint32_t* count, const DataDescriptor* input, uint32_t n) {
    DataStream stream;
    int32_t rc = StreamOpen(&stream, nullptr, input);
    if (rc != kMimeOk)
        return rc;
    rc = DecodeModifiedBase64(count, &stream, n);
    StreamClose(&stream);
    return rc;
}

int32_t DecodeBase64Bounded(uint32_t* wanted, uint32_t* inputLeft, DataStream* stream) {
    if (wanted == nullptr || inputLeft == nullptr || stream == nullptr)
        return kMimeFailed;
    if (*inputLeft == 0)
        return kMimeOk;
    if (*wanted == 0)
        return kMimeFailed;
    const uint32_t before = stream->written;
    uint64_t consumed = 0;
    int32_t rc = DecodeCore(stream, *inputLeft, kStandardDecode, *wanted, &consumed);
    *wanted = stream->written - before;
    *inputLeft -= static_cast<uint32_t>(consumed);
    return rc;
}

}  // namespace mime

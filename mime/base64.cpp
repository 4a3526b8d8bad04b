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

// The characters a decoder passes over. RFC 2045 section 6.8: a body decoder
// ignores line breaks and other characters outside the alphabet; CR, LF, space
// and tab are skipped wherever they stand (any other stays invalid). Mailbox
// names (RFC 3501) keep the stricter rule: a CR or LF only where a group begins.
struct SkipRule {
    bool insideGroup;  // also between the characters of a group
    bool blanks;       // space and tab as well as CR and LF
};

constexpr SkipRule kBodySkip{true, true};
constexpr SkipRule kMailboxSkip{false, false};

// One group gathered character by character across blanks and chunks.
class GroupBuilder {
  public:
    GroupBuilder(const DecodeTables& tables, SkipRule skip) : t_(tables), skip_(skip) {}

    uint32_t held() const { return held_; }

    // True when the character is passed over where it stands.
    bool Skips(uint8_t c) const {
        if (held_ > 0 && !skip_.insideGroup)
            return false;
        return c == '\r' || c == '\n' || (skip_.blanks && (c == ' ' || c == '\t'));
    }

    // Adds a character: the first two of a group must be alphabet characters,
    // the third and fourth may be "=" as well. False for any other.
    bool Add(uint8_t c) {
        const bool valid = t_.value[c] >= 0 || (c == '=' && held_ >= 2);
        if (valid)
            group_[held_++] = c;
        return valid;
    }

    // The bytes of a complete group (held() == 4): "=" in third place gives
    // one byte, in fourth two; the fourth character is checked either way.
    uint32_t Take(uint8_t* out) {
        const uint8_t* p = group_;
        const uint32_t v = (static_cast<uint32_t>(t_.value[p[0]]) << 18) |
                           (static_cast<uint32_t>(t_.value[p[1]]) << 12) |
                           (p[2] == '=' ? 0u : static_cast<uint32_t>(t_.value[p[2]]) << 6) |
                           (p[3] == '=' ? 0u : static_cast<uint32_t>(t_.value[p[3]]));
        out[0] = static_cast<uint8_t>(v >> 16);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v);
        held_ = 0;
        return p[2] == '=' ? 1 : (p[3] == '=' ? 2 : 3);
    }

  private:
    const DecodeTables& t_;
    SkipRule skip_;
    uint8_t group_[4] = {};
    uint32_t held_ = 0;
};

// The decoder behind every entry point. Consumes at most `limit` input bytes
// and stops before a group once `maxOut` bytes were produced. A group is
// four alphabet characters (or "=" in the last two places) with the skipped
// characters around and between them; the last one to three characters of the
// input are read as a group padded with "=". An invalid character stops the
// decoding with -7, the input standing at it.
int32_t DecodeCore(DataStream* s, uint64_t limit, const DecodeTables& t, SkipRule skip,
                   uint64_t maxOut, uint64_t* consumed) {
    ChunkReader reader(s, limit);
    ChunkWriter writer(s);
    GroupBuilder group(t, skip);
    const bool bounded = maxOut != UINT64_MAX;
    int32_t rc = kMimeOk;
    // Writes a complete group; false once the output stopped taking bytes.
    auto put = [&]() {
        uint8_t* out = writer.Reserve(3);
        if (out == nullptr)
            return false;
        writer.Commit(group.Take(out));
        return true;
    };
    auto step = [&](const uint8_t* p, uint32_t avail, bool, uint32_t* used) {
        uint32_t i = 0;
        while (i < avail) {
            if (group.held() == 0) {
                if (bounded && writer.produced() >= maxOut)
                    break;
                if (!bounded && avail - i >= 4) {
                    // Whole groups of four alphabet characters straight through, as
                    // many as fit.
                    uint8_t* out = writer.Reserve(3);
                    if (out == nullptr)
                        break;
                    uint32_t groups = (avail - i) / 4;
                    const uint32_t fit = writer.room() / 3;
                    if (groups > fit)
                        groups = fit;
                    const uint8_t* q = p + i;
                    uint32_t g = 0;
                    for (; g < groups; ++g) {
                        const uint32_t v = t.d0[q[0]] | t.d1[q[1]] | t.d2[q[2]] | t.d3[q[3]];
                        if (v & kBad)
                            break;
                        out[0] = static_cast<uint8_t>(v >> 16);
                        out[1] = static_cast<uint8_t>(v >> 8);
                        out[2] = static_cast<uint8_t>(v);
                        q += 4;
                        out += 3;
                    }
                    writer.Commit(g * 3);
                    i += g * 4;
                    if (g == groups)
                        continue;
                }
            }
            // One character at a time up to the end of the group that stopped the
            // fast path.
            const uint8_t c = p[i];
            if (group.Skips(c)) {
                ++i;
                continue;
            }
            if (!group.Add(c)) {
                rc = kMimeBadArgument;
                *used = i;
                return false;
            }
            ++i;
            if (group.held() == 4 && !put()) {
                *used = i;
                return false;
            }
        }
        *used = i;
        return i == avail;
    };
    if (!detail::RunChunks(reader, step))
        rc = kMimeFailed;
    // The last one to three characters, padded with "=".
    if (rc == kMimeOk && group.held() > 0 && writer.state() == WriteState::kOk) {
        while (group.held() < 4) {
            if (!group.Add('=')) {
                rc = kMimeBadArgument;
                break;
            }
        }
        if (rc == kMimeOk)
            (void)put();
    }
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

SkipRule SkipOf(Base64Alphabet alphabet) {
    return alphabet == Base64Alphabet::kModified ? kMailboxSkip : kBodySkip;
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
    int32_t rc = DecodeCore(stream, n, TablesOf(alphabet), SkipOf(alphabet), UINT64_MAX, &consumed);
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
    int32_t rc = DecodeCore(stream, *inputLeft, kStandardDecode, kBodySkip, *wanted, &consumed);
    *wanted = stream->written - before;
    *inputLeft -= static_cast<uint32_t>(consumed);
    return rc;
}

}  // namespace mime

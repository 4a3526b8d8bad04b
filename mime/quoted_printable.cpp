#include "mime/quoted_printable.h"

#include "mime/codec_io.h"
#include "mime/mime_status.h"

namespace mime {
namespace {

using detail::ChunkReader;
using detail::ChunkWriter;
using detail::WriteState;

constexpr uint32_t kLastColumn = 75;  // the soft break's "=" is the 76th character
constexpr char kHex[] = "0123456789ABCDEF";

// Bytes written as they are: printable ASCII but "=", "?" and "_" (which the Q
// form of RFC 2047 gives meanings), and the space, whose trailing case is
// decided by the encoder.
constexpr bool Literal(uint8_t c) {
    return c >= 33 && c <= 126 && c != '=' && c != '?' && c != '_';
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct EscapeRules {
    uint8_t escape;
    bool underscoreIsSpace;
    bool bareLfSoftBreak;
};

// The escape decoder of quoted-printable and percent encoding.
int32_t DecodeEscapes(DataStream* s, const EscapeRules& rules, WriteState* writeState) {
    ChunkReader reader(s, s->inLength);
    ChunkWriter writer(s);
    auto step = [&](const uint8_t* p, uint32_t avail, bool last, uint32_t* used) {
        uint32_t& i = *used;
        while (i < avail) {
            uint8_t* out = writer.Reserve(1);
            if (out == nullptr)
                return false;
            // Plain bytes straight through, as many as fit.
            uint32_t room = writer.room();
            uint32_t n = 0;
            while (i < avail && n < room && p[i] != rules.escape) {
                uint8_t c = p[i++];
                out[n++] = (rules.underscoreIsSpace && c == '_') ? ' ' : c;
            }
            writer.Commit(n);
            if (i >= avail || p[i] != rules.escape)
                continue;
            uint32_t after = avail - i - 1;
            if (after < 2 && !last)
                break;  // the escape's characters arrive with the next chunk
            if (after >= 2 && p[i + 1] == '\r' && p[i + 2] == '\n') {
                i += 3;
            } else if (after >= 1 && rules.bareLfSoftBreak && p[i + 1] == '\n') {
                i += 2;
            } else if (after < 2) {
                i = avail;
                return false;
            } else {
                int hi = HexValue(p[i + 1]);
                int lo = HexValue(p[i + 2]);
                uint8_t* slot = writer.Reserve(1);
                if (slot == nullptr)
                    return false;
                if (hi >= 0 && lo >= 0) {
                    *slot = static_cast<uint8_t>(hi << 4 | lo);
                    i += 3;
                } else {
                    *slot = rules.escape;  // not an escape: kept as it stands
                    i += 1;
                }
                writer.Commit(1);
            }
        }
        return true;
    };
    const int32_t rc = detail::RunChunks(reader, step) ? kMimeOk : kMimeFailed;
    *writeState = writer.Flush();
    reader.GiveBack();
    return rc;
}

}  // namespace

int32_t EncodeQuotedPrintable(uint32_t* count, DataStream* stream) {
    if (stream == nullptr)
        return kMimeFailed;
    const uint32_t before = stream->written;
    ChunkReader reader(stream, stream->inLength);
    ChunkWriter writer(stream);
    uint32_t column = 0;
    auto step = [&](const uint8_t* p, uint32_t avail, bool last, uint32_t* used) {
        uint32_t& i = *used;
        // A space and a CR are decided by the two bytes after them, so unless
        // this is the end of the input the last two bytes wait for the next chunk.
        const uint32_t stop = last ? avail : (avail > 2 ? avail - 2 : 0);
        while (i < stop) {
            // Worst case per byte: a soft break and an escape.
            uint8_t* out = writer.Reserve(6);
            if (out == nullptr)
                return false;
            uint32_t n = 0;
            uint8_t c = p[i];
            if (column == kLastColumn) {
                out[n++] = '=';
                out[n++] = '\r';
                out[n++] = '\n';
                column = 0;
            }
            if (c == '\r' && i + 1 < avail && p[i + 1] == '\n') {
                out[n++] = '\r';
                out[n++] = '\n';
                column = 0;
                i += 2;
                writer.Commit(n);
                continue;
            }
            bool trailingSpace = false;
            if (c == ' ') {
                // RFC 2045 section 6.7 rule 3: a space that ends a line (or the
                // input) is encoded, since decoders strip trailing blanks.
                trailingSpace =
                    i + 1 >= avail || (p[i + 1] == '\r' && i + 2 < avail && p[i + 2] == '\n');
            }
            if ((c == ' ' && !trailingSpace) || Literal(c)) {
                out[n++] = c;
                column += 1;
                i += 1;
                // The rest of a run of plain characters on this line.
                uint32_t room = writer.room() - n;
                while (i < stop && column < kLastColumn && room > 0 && Literal(p[i])) {
                    out[n++] = p[i++];
                    column += 1;
                    room -= 1;
                }
                writer.Commit(n);
                continue;
            }
            if (column + 3 > kLastColumn) {
                out[n++] = '=';
                out[n++] = '\r';
                out[n++] = '\n';
                column = 0;
            }
            out[n++] = '=';
            out[n++] = static_cast<uint8_t>(kHex[c >> 4]);
            out[n++] = static_cast<uint8_t>(kHex[c & 15]);
            column += 3;
            i += 1;
            writer.Commit(n);
        }
        return true;
    };
    const int32_t rc = detail::RunChunks(reader, step) ? kMimeOk : kMimeFailed;
    WriteState state = writer.Flush();
    reader.GiveBack();
    detail::StoreCount(count, stream, before);
    if (state != WriteState::kOk)
        return detail::WriteStatus(state, kMimeOutputFull);
    return rc;
}

int32_t DecodeQuotedPrintable(uint32_t* count, DataStream* stream, bool headerMode) {
    if (stream == nullptr)
        return kMimeFailed;
    const uint32_t before = stream->written;
    WriteState state = WriteState::kOk;
    int32_t rc = DecodeEscapes(stream, EscapeRules{'=', headerMode, true}, &state);
    detail::StoreCount(count, stream, before);
    if (state != WriteState::kOk)
        return detail::WriteStatus(state, kMimeOutputFull);
    return rc;
}

int32_t DecodeQuotedPrintableBody(uint32_t* count, DataStream* stream) {
    return DecodeQuotedPrintable(count, stream, false);
}

int32_t DecodeQuotedPrintableHeader(uint32_t* count, DataStream* stream) {
    return DecodeQuotedPrintable(count, stream, true);
}

int32_t DecodePercent(uint32_t* count, DataStream* stream) {
    if (stream == nullptr)
        return kMimeOk;
    const uint32_t before = stream->written;
    WriteState state = WriteState::kOk;
    (void)DecodeEscapes(stream, EscapeRules{'%', false, false}, &state);
    detail::StoreCount(count, stream, before);
    return kMimeOk;
}

}  // namespace mime

/*
 * Decodes uuencoded lines from a stream back to the same stream's output side. DecodeUuencode
 * settles the byte count and builds a ChunkReader and a ChunkWriter; Decode steps over an optional
 * header, then handles one line per pass. A pass needs the whole line in the reader's window, and
 * it commits the output and consumes the input only once the line has decoded. Write failures are
 * kept in the writer and turned into the result after the final flush.
 */
#include "mime/uudecode.h"

#include <cstring>

#include "mime/codec_io.h"
#include "mime/mime_status.h"

namespace mime {
namespace {

using detail::ChunkReader;
using detail::ChunkWriter;
using detail::WriteState;

constexpr uint32_t kMaxLineBytes = 45;
// A line holds its length character, at most 60 characters and a line break.
constexpr uint32_t kLineWindow = 1 + 60 + 4;

// The mask makes the grave accent (96) count as 0, just like a space: (96 - 32) & 63 = 0.
inline uint32_t Value(uint8_t c) {
    return static_cast<uint32_t>(c - 32) & 63;
}

bool IsBreak(uint8_t c) {
    return c == '\r' || c == '\n';
}

int32_t Decode(uint32_t n, ChunkReader& reader, ChunkWriter& writer) {
    if (!reader.Refill())
        return kMimeFailed;
    // No data line can be mistaken for the header: as a length character 'b' (98) would mean 66
    // bytes, above the limit of 45. The name may be longer than one chunk, so the search for the
    // line feed goes on over refills.
    if (n > 10 && reader.avail() >= 5 && std::memcmp(reader.data(), "begin", 5) == 0) {
        // Step over the header line "begin <mode> <name>".
        for (;;) {
            const uint8_t* p = reader.data();
            const void* lf = std::memchr(p, '\n', reader.avail());
            if (lf != nullptr) {
                reader.Consume(static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - p) + 1);
                break;
            }
            reader.Consume(reader.avail());
            if (reader.ended())
                return kMimeBadArgument;
            if (!reader.Refill())
                return kMimeFailed;
        }
    }
    for (;;) {
        if (reader.avail() < kLineWindow && !reader.ended() && !reader.Refill())
            return kMimeFailed;
        // CR and LF between lines.
        while (reader.avail() > 0 && IsBreak(*reader.data())) {
            reader.Consume(1);
            if (reader.avail() == 0 && !reader.ended() && !reader.Refill())
                return kMimeFailed;
        }
        // Skipping breaks may have eaten into the window, so it is filled again; below this point
        // the line is parsed through a raw pointer without another refill.
        if (reader.avail() < kLineWindow && !reader.ended() && !reader.Refill())
            return kMimeFailed;
        if (reader.avail() == 0)
            return kMimeOk;  // the count is used up after a line
        const uint8_t* p = reader.data();
        uint32_t avail = reader.avail();
        uint8_t c = p[0];
        if (c < 32)
            return kMimeBadArgument;
        // The grave accent needs its own case, since 96 - 32 = 64 would be refused as too long. An
        // 'M' (77) gives the full 45 bytes.
        uint32_t bytes = c == '`' ? 0 : static_cast<uint32_t>(c - 32);
        if (bytes > kMaxLineBytes)
            return kMimeBadArgument;
        if (bytes == 0)
            return kMimeOk;
        uint32_t used = 1;
        uint8_t* out = writer.Reserve(kMaxLineBytes);
        if (out == nullptr)
            return kMimeOk;  // the writer's state answers
        uint32_t produced = 0;
        for (uint32_t g = 0; g < bytes / 3; ++g) {
            // The subtraction can't wrap: used starts at 1 with avail at least 1, and grows only
            // after this check. For example "#0V%T" has length 3 and the values 16, 54, 5, 52,
            // which join to 0x436174, "Cat".
            if (avail - used < 4)
                return kMimeBadArgument;
            const uint8_t* q = p + used;
            uint32_t v = Value(q[0]) << 18 | Value(q[1]) << 12 | Value(q[2]) << 6 | Value(q[3]);
            out[produced++] = static_cast<uint8_t>(v >> 16);
            out[produced++] = static_cast<uint8_t>(v >> 8);
            out[produced++] = static_cast<uint8_t>(v);
            used += 4;
        }
        uint32_t rest = bytes % 3;
        if (rest > 0) {
            // 1 byte needs 2 characters, 2 bytes 3; the group's last character
            // is padding that some encoders leave out.
            uint32_t chars = 0;
            while (chars < 4 && used + chars < avail && !IsBreak(p[used + chars]))
                ++chars;
            if (chars < rest + 1)
                return kMimeBadArgument;
            const uint8_t* q = p + used;
            uint32_t v = Value(q[0]) << 18 | Value(q[1]) << 12 | (chars > 2 ? Value(q[2]) << 6 : 0);
            out[produced++] = static_cast<uint8_t>(v >> 16);
            if (rest == 2)
                out[produced++] = static_cast<uint8_t>(v >> 8);
            used += chars;
        }
        writer.Commit(produced);
        reader.Consume(used);
    }
}

}  // namespace

int32_t DecodeUuencode(uint32_t* count, DataStream* stream, uint32_t n) {
    if (stream == nullptr)
        return kMimeFailed;
    const uint32_t before = stream->written;
    if (n == 0)
        n = stream->inLength;
    if (n < 4) {
        detail::StoreCount(count, stream, before);
        return kMimeBadArgument;
    }
    ChunkReader reader(stream, n);
    ChunkWriter writer(stream);
    int32_t rc = Decode(n, reader, writer);
    // The flush comes before StoreCount so that the count includes the last chunk, and its state
    // is tested before rc because Decode returns kMimeOk when Reserve fails.
    WriteState state = writer.Flush();
    reader.GiveBack();
    detail::StoreCount(count, stream, before);
    if (state != WriteState::kOk)
        return detail::WriteStatus(state, kMimeOutputFull);
    return rc;
}

}  // namespace mime

// The 16,384-byte buffers of file sides: reads served from a window of the
// file, writes collected and flushed in one piece.
#include "mime/data_stream.h"

#include <cstring>

#include "mime/mime_status.h"
#include "mime/stream_file.h"
#include "mime/stream_sides.h"

namespace mime {
namespace {

using namespace detail;

// --- buffered file input ----------------------------------------------------------

int64_t RegionEnd(const DataStream* s) {
    return s->inBase + s->inLength;
}
// The absolute file position of the next byte the caller will get. The file itself has usually
// been read further ahead, so positions are worked out from here.
int64_t LogicalIn(const DataStream* s) {
    return s->inBufferPos + s->inBufferIndex;
}

// Leaves the read buffer empty, standing at absolute position p.
void EmptyReadBuffer(DataStream* s, int64_t p) {
    s->inBufferPos = p;
    s->inBufferIndex = 0;
    s->inBufferValid = 0;
}

// Fills the read buffer at absolute position p with up to a buffer of the
// region's rest. Fails (buffer empty at p) when nothing of the region remains
// there or the file doesn't hold it.
bool FillReadBuffer(DataStream* s, int64_t p) {
    EmptyReadBuffer(s, p);
    if (p < s->inBase || p >= RegionEnd(s))
        return false;
    // The window is clipped to the region: with 20,000 bytes left the first fill takes 16,384 and
    // the next one 3,616.
    int64_t chunk = RegionEnd(s) - p;
    if (chunk > kStreamBufferSize)
        chunk = kStreamBufferSize;
    if (!ReadFileAt(s, p, s->inBuffer, static_cast<uint32_t>(chunk)))
        return false;
    s->inBufferValid = static_cast<uint32_t>(chunk);
    return true;
}

// Serves a read in one of three ways: large requests go straight to the caller's memory, small
// ones are copied from the window, and those that run past the window take its tail and then the
// head of the next one. A result shorter than n is possible, and 0 means the region's end.
int32_t ReadBuffered(DataStream* s, void* buffer, uint32_t n) {
    int64_t logical = LogicalIn(s);
    if (logical < s->inBase || logical > RegionEnd(s))
        return kMimeFailed;
    int64_t left = RegionEnd(s) - logical;
    if (n > left)
        n = static_cast<uint32_t>(left);
    if (n == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (n >= kStreamBypassThreshold) {
        if (!ReadFileAt(s, logical, out, n))
            return kMimeFailed;
        // The window no longer matches the position after a direct read, so it is dropped and the
        // position set past the bytes delivered. The next small read fills it again from there.
        EmptyReadBuffer(s, logical + n);
        return static_cast<int32_t>(n);
    }
    if (s->inBufferValid == 0 && !FillReadBuffer(s, s->inBufferPos))
        return kMimeFailed;
    if (s->inBufferIndex + n <= s->inBufferValid) {
        std::memcpy(out, s->inBuffer + s->inBufferIndex, n);
        s->inBufferIndex += n;
        return static_cast<int32_t>(n);
    }
    // The window's tail goes out first and may be 0 bytes when the index already stands at its
    // end. With 16,384 valid bytes, index 16,300 and a small read of 200, first is 84 and the
    // refilled window supplies the other 116.
    uint32_t first = s->inBufferValid - s->inBufferIndex;
    std::memcpy(out, s->inBuffer + s->inBufferIndex, first);
    if (!FillReadBuffer(s, s->inBufferPos + s->inBufferValid)) {
        // The failed fill left the buffer empty just after the bytes already copied, so the
        // position agrees with this short count.
        return static_cast<int32_t>(first);
    }
    uint32_t rest = n - first;
    if (rest > s->inBufferValid)
        rest = s->inBufferValid;
    std::memcpy(out + first, s->inBuffer, rest);
    s->inBufferIndex = rest;
    return static_cast<int32_t>(first + rest);
}

// Works out the target before touching the buffer, so a seek outside the region changes nothing.
// The result is relative to the region's start.
int32_t SeekBuffered(DataStream* s, int32_t offset, int32_t origin) {
    int64_t target;
    if (!SeekTarget(offset, origin, s->inBase, LogicalIn(s), RegionEnd(s), &target) ||
        target < s->inBase || target > RegionEnd(s)) {
        return kMimeFailed;
    }
    auto result = static_cast<int32_t>(target - s->inBase);
    // A target inside the window only moves the index, without file access. The window's end is
    // accepted too, because the next read then copies 0 bytes and refills.
    if (s->inBufferValid > 0 && target >= s->inBufferPos &&
        target <= s->inBufferPos + s->inBufferValid) {
        s->inBufferIndex = static_cast<uint32_t>(target - s->inBufferPos);
        return result;
    }
    if (target == RegionEnd(s)) {
        // Nothing to buffer at the end: the buffer stays empty there.
        EmptyReadBuffer(s, target);
        return result;
    }
    // A fill moves the position even when it fails, so the old one is kept to be put back. The
    // window's contents are gone by then, and the next read loads them again.
    int64_t before = LogicalIn(s);
    if (!FillReadBuffer(s, target)) {
        EmptyReadBuffer(s, before);
        return kMimeFailed;
    }
    return result;
}

// --- buffered file output ----------------------------------------------------------

bool FlushWriteBuffer(DataStream* s) {
    if (s->outBufferFill == 0)
        return true;
    int32_t took = WriteFileAt(s, s->outBufferPos, s->outBuffer, s->outBufferFill);
    // A short write counts as a failure. Position and fill stay as they were, so a later flush
    // sends the same bytes to the same place, and ending the buffer can still count them.
    if (took != static_cast<int32_t>(s->outBufferFill)) {
        s->outFilePos = -1;
        return false;
    }
    s->outBufferPos += took;
    s->outBufferFill = 0;
    return true;
}

int32_t WriteBuffered(DataStream* s, const void* buffer, uint32_t n) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (n > kStreamBufferSize) {
        // Collected bytes precede this block in the file, so they must go out before it is written
        // directly.
        if (!FlushWriteBuffer(s))
            return kMimeFailed;
        int32_t took = WriteFileAt(s, s->outBufferPos, in, n);
        if (took > 0)
            s->outBufferPos += took;
        return took;
    }
    // Tops the buffer up, flushes it whole and keeps the remainder. With 16,000 bytes held and
    // 1,000 arriving, 384 complete the buffer and 616 start the next. The remainder fits because n
    // is at most one buffer here.
    if (s->outBufferFill + n >= kStreamBufferSize) {
        uint32_t top = kStreamBufferSize - s->outBufferFill;
        std::memcpy(s->outBuffer + s->outBufferFill, in, top);
        s->outBufferFill = kStreamBufferSize;
        if (!FlushWriteBuffer(s))
            return kMimeFailed;
        std::memcpy(s->outBuffer, in + top, n - top);
        s->outBufferFill = n - top;
        return static_cast<int32_t>(n);
    }
    std::memcpy(s->outBuffer + s->outBufferFill, in, n);
    s->outBufferFill += n;
    return static_cast<int32_t>(n);
}

// Stands in as the output seek while writes are collected: the buffer holds one contiguous run
// starting at outBufferPos, which a moved position would break.
int32_t SeekRefused(DataStream*, int32_t, int32_t) {
    return kMimeFailed;
}

}  // namespace

int32_t StreamBeginWriteBuffer(DataStream* stream) {
    if (stream == nullptr || !IsFileKind(stream->outKind) || stream->outFile < 0 ||
        stream->outBuffered) {
        return kMimeFailed;
    }
    auto* buffer = static_cast<uint8_t*>(detail::BufferAlloc(kStreamBufferSize));
    if (buffer == nullptr)
        return kMimeFailed;
    stream->outBuffer = buffer;
    // Buffered positions are absolute while outPos is relative to the region: base 100 and outPos
    // 20 give 120. Ending the buffer subtracts the base again.
    stream->outBufferPos = stream->outBase + stream->outPos;
    stream->outBufferFill = 0;
    stream->outBuffered = 1;
    stream->write = WriteBuffered;
    stream->seekOut = SeekRefused;
    return kMimeOk;
}

// Must be called for the last collected bytes to reach the file. The buffer is freed and direct
// writing restored even when the flush fails, so the result is the only sign of the loss.
int32_t StreamEndWriteBuffer(DataStream* stream) {
    if (stream == nullptr || !stream->outBuffered)
        return kMimeFailed;
    bool ok = FlushWriteBuffer(stream);
    // Bytes a failed flush could not place are lost; the position moves past
    // them so that the write count and the position agree.
    stream->outPos = stream->outBufferPos + stream->outBufferFill - stream->outBase;
    detail::BufferFree(stream->outBuffer);
    stream->outBuffer = nullptr;
    stream->outBufferFill = 0;
    stream->outBuffered = 0;
    stream->write = WriteFile;
    stream->seekOut = SeekFileOut;
    return ok ? kMimeOk : kMimeFailed;
}

// Fills the window at once, so it also fails when the position is at the region's end. The
// buffered handlers are installed only after success, which leaves a refused stream on its
// previous ones.
int32_t StreamBeginReadBuffer(DataStream* stream) {
    if (stream == nullptr || stream->inKind != kDataFile || stream->inFile < 0 ||
        stream->inBuffered) {
        return kMimeFailed;
    }
    auto* buffer = static_cast<uint8_t*>(detail::BufferAlloc(kStreamBufferSize));
    if (buffer == nullptr)
        return kMimeFailed;
    stream->inBuffer = buffer;
    if (!FillReadBuffer(stream, stream->inBase + stream->inPos)) {
        // The failed fill left the buffer empty.
        detail::BufferFree(buffer);
        stream->inBuffer = nullptr;
        return kMimeFailed;
    }
    stream->inBuffered = 1;
    stream->read = ReadBuffered;
    stream->seekIn = SeekBuffered;
    return kMimeOk;
}

int32_t StreamEndReadBuffer(DataStream* stream) {
    if (stream == nullptr || !stream->inBuffered)
        return kMimeFailed;
    // Takes the position the caller has reached, not how far the file was read; bytes read ahead
    // are discarded.
    stream->inPos = LogicalIn(stream) - stream->inBase;
    detail::BufferFree(stream->inBuffer);
    stream->inBuffer = nullptr;
    stream->inBufferValid = 0;
    stream->inBufferIndex = 0;
    stream->inBuffered = 0;
    stream->read = ReadFile;
    stream->seekIn = SeekFileIn;
    return kMimeOk;
}

}  // namespace mime

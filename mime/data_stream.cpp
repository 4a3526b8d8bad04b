/*
 * Moves bytes between an input side and an output side, where a side is a memory block, a region
 * of an open file or nothing at all, in which case an output only counts. Opening a side picks its
 * read, write and seek functions, and later calls go through these pointers; the copy alone
 * chooses its path by the kinds of both sides. Positions count from the start of the region, and
 * for files the absolute position is cached apart from them to save seeks. A stream must be opened
 * before use and closed to flush and release its files.
 */
#include "mime/data_stream.h"

#include <cstring>

#include "mime/mime_status.h"
#include "mime/stream_file.h"
#include "mime/stream_sides.h"

namespace mime {
namespace {

using detail::FileClose;
using detail::FileReadFully;
using detail::FileSeek;
using detail::FileWriteFully;

int32_t ClampCount(int64_t n) {
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Targets are computed in 64 bits and handed back in the 32-bit position word.
bool FitsPosition(int64_t position) {
    return position >= INT32_MIN && position <= INT32_MAX;
}

// Bytes of the input region a request of n may take from the current position,
// -1 when the position stands outside the region.
int64_t InputTake(const DataStream* s, uint32_t n) {
    // Standing exactly at the end gives 0, the end of input, not an error; at 90 of 100 a request
    // for 64 gives 10.
    if (s->inPos < 0 || s->inPos > s->inLength)
        return -1;
    int64_t take = s->inLength - s->inPos;
    return take > n ? n : take;
}

// Bytes of a memory output's capacity a request of n may take from the current
// position, 0 when the position stands outside it.
int64_t OutputTake(const DataStream* s, uint32_t n) {
    // An outside position answers 0 here, so a memory write there takes nothing instead of
    // failing.
    if (s->outPos < 0 || s->outPos > s->outCapacity)
        return 0;
    int64_t take = s->outCapacity - s->outPos;
    return take > n ? n : take;
}

// Puts an open file at the absolute position, seeking only when its known
// position differs; the position becomes unknown when the seek fails.
bool PlaceFile(int32_t file, int64_t* filePos, int64_t absolute) {
    // -1 marks an unknown position, so the first access after an open or a failure seeks.
    if (*filePos == absolute)
        return true;
    if (FileSeek(file, absolute, kSeekSet) != absolute) {
        *filePos = -1;
        return false;
    }
    *filePos = absolute;
    return true;
}

// --- no input, counting output ----------------------------------------------

int32_t ReadNone(DataStream*, void*, uint32_t) {
    return 0;
}
int32_t SeekNone(DataStream*, int32_t, int32_t) {
    return 0;
}
int32_t WriteCount(DataStream*, const void*, uint32_t n) {
    // Answers as if all n bytes were stored, which lets StreamWrite add them to the written count.
    return ClampCount(n);
}

// --- memory sides -------------------------------------------------------------

int32_t ReadMemory(DataStream* s, void* buffer, uint32_t n) {
    int64_t take = InputTake(s, n);
    if (take < 0)
        return kMimeFailed;
    if (take > 0)
        std::memcpy(buffer, s->inBlock + s->inPos, static_cast<size_t>(take));
    s->inPos += take;
    return static_cast<int32_t>(take);
}

int32_t SeekMemoryIn(DataStream* s, int32_t offset, int32_t origin) {
    int64_t target;
    if (!detail::SeekTarget(offset, origin, 0, s->inPos, s->inLength, &target) ||
        !FitsPosition(target)) {
        return kMimeFailed;
    }
    s->inPos = target;
    return static_cast<int32_t>(target);
}

int32_t WriteMemory(DataStream* s, const void* buffer, uint32_t n) {
    // Takes the part that fits: at position 8 of 10, a write of 4 stores 2, and a further write
    // answers 0.
    int64_t take = OutputTake(s, n);
    if (take > 0)
        std::memcpy(s->outBlock + s->outPos, buffer, static_cast<size_t>(take));
    s->outPos += take;
    return static_cast<int32_t>(take);
}

int32_t SeekMemoryOut(DataStream* s, int32_t offset, int32_t origin) {
    // Nothing lies past the capacity to seek to.
    if (origin == kSeekEnd && offset > 0)
        return kMimeFailed;
    int64_t target;
    if (!detail::SeekTarget(offset, origin, 0, s->outPos, s->outCapacity, &target) ||
        !FitsPosition(target)) {
        return kMimeFailed;
    }
    s->outPos = target;
    return static_cast<int32_t>(target);
}

}  // namespace

namespace detail {

bool PlaceOutputFile(DataStream* s, int64_t absolute) {
    return PlaceFile(s->outFile, &s->outFilePos, absolute);
}

// Takes an absolute position and leaves outPos to the caller; only the cached file position moves
// here.
int32_t WriteFileAt(DataStream* s, int64_t absolute, const void* buffer, uint32_t n) {
    if (!PlaceOutputFile(s, absolute))
        return kMimeFailed;
    int64_t took = FileWriteFully(s->outFile, buffer, n);
    if (took <= 0) {
        // After a failed or empty write the real file position isn't known, so the next write must
        // seek.
        s->outFilePos = -1;
        return took < 0 ? kMimeFailed : 0;
    }
    s->outFilePos += took;
    return static_cast<int32_t>(took);
}

// Reads exactly n bytes at the absolute position. A file that ends first (it
// shrank since the region was measured) is a failure, never a short success.
bool ReadFileAt(DataStream* s, int64_t absolute, void* buffer, uint32_t n) {
    if (!PlaceFile(s->inFile, &s->inFilePos, absolute))
        return false;
    int64_t got = FileReadFully(s->inFile, buffer, n);
    if (got != static_cast<int64_t>(n)) {
        // Some bytes may have been read before the end, so the cached position is dropped.
        s->inFilePos = -1;
        return false;
    }
    s->inFilePos = absolute + n;
    return true;
}

int32_t ReadFile(DataStream* s, void* buffer, uint32_t n) {
    int64_t take = InputTake(s, n);
    if (take < 0)
        return kMimeFailed;
    if (take == 0)
        return 0;
    if (!ReadFileAt(s, s->inBase + s->inPos, buffer, static_cast<uint32_t>(take)))
        return kMimeFailed;
    s->inPos += take;
    return static_cast<int32_t>(take);
}

int32_t SeekFileIn(DataStream* s, int32_t offset, int32_t origin) {
    int64_t target;
    if (!SeekTarget(offset, origin, 0, s->inPos, s->inLength, &target) || s->inBase + target < 0 ||
        !FitsPosition(target)) {
        return kMimeFailed;
    }
    s->inPos = target;
    return static_cast<int32_t>(target);
}

int32_t WriteFile(DataStream* s, const void* buffer, uint32_t n) {
    if (s->outPos < 0)
        return 0;
    // The capacity isn't looked at here: a file output grows as far as the writes reach.
    int32_t took = WriteFileAt(s, s->outBase + s->outPos, buffer, n);
    if (took > 0)
        s->outPos += took;
    return took;
}

int32_t SeekFileOut(DataStream* s, int32_t offset, int32_t origin) {
    // The end is the file's, not the region's: only that seek asks the file.
    int64_t end = 0;
    if (origin == kSeekEnd) {
        end = FileSeek(s->outFile, 0, kSeekEnd);
        // The seek has moved the file, so the cache has to follow it.
        s->outFilePos = end;
        if (end < 0)
            return kMimeFailed;
    }
    int64_t absolute;
    // Works on absolute positions and turns the result back: with a base of 100, absolute 450
    // becomes outPos 350.
    if (!SeekTarget(offset, origin, s->outBase, s->outBase + s->outPos, end, &absolute) ||
        absolute < 0 || !FitsPosition(absolute - s->outBase)) {
        return kMimeFailed;
    }
    s->outPos = absolute - s->outBase;
    return static_cast<int32_t>(s->outPos);
}

}  // namespace detail

namespace {

using namespace detail;

// --- opening the sides -----------------------------------------------------------

int32_t OpenOutputSide(DataStream* s, const DataDescriptor* out) {
    s->outKind = out != nullptr ? out->kind : kDataNone;
    s->outFile = -1;
    s->outFilePos = -1;
    s->outPos = 0;
    // A missing output or one of another kind counts instead of failing, which is how a caller
    // measures a result first.
    if (out == nullptr || (out->kind != kDataMemory && !IsFileKind(out->kind))) {
        s->write = WriteCount;
        s->seekOut = SeekNone;
        return kMimeOk;
    }
    if (out->kind == kDataMemory) {
        if (out->capacity == 0 || out->data == nullptr)
            return kMimeNoOutputRoom;
        // The capacity counts from the offset, so outCapacity isn't reduced by it.
        s->outBlock = static_cast<uint8_t*>(out->data) + out->offset;
        s->outCapacity = out->capacity;
        s->write = WriteMemory;
        s->seekOut = SeekMemoryOut;
        return kMimeOk;
    }
    if (out->data == nullptr)
        return kMimeFailed;
    int32_t file = detail::FileOpenWrite(static_cast<const char*>(out->data));
    if (file < 0)
        return kMimeFailed;
    s->outFile = file;
    s->outBase = out->offset;
    s->write = WriteFile;
    s->seekOut = SeekFileOut;
    return kMimeOk;
}

int32_t OpenInputSide(DataStream* s, const DataDescriptor* in) {
    s->inKind = in != nullptr ? in->kind : kDataNone;
    s->inFile = -1;
    s->inFilePos = -1;
    s->inPos = 0;
    // Set before the checks so that an early return leaves pointers that can be called.
    s->read = ReadNone;
    s->seekIn = SeekNone;
    if (in == nullptr)
        return kMimeOk;
    if (in->kind == kDataMemory) {
        // Empty memory input is refused with its own code, unlike a missing input, which opens and
        // reads nothing.
        if (in->length == 0)
            return kMimeEmptyInput;
        if (in->data == nullptr)
            return kMimeFailed;
        s->inBlock = static_cast<const uint8_t*>(in->data) + in->offset;
        s->inLength = in->length;
        s->read = ReadMemory;
        s->seekIn = SeekMemoryIn;
        return kMimeOk;
    }
    if (in->kind != kDataFile)
        return kMimeOk;
    if (in->data == nullptr)
        return kMimeFailed;
    const char* path = static_cast<const char*>(in->data);
    uint32_t length = in->length;
    if (length == 0) {
        // The region runs from the offset to the end of the file.
        uint64_t size = 0;
        // A file of 1,000 bytes with offset 200 gives 800; an offset at or past the end counts as
        // empty.
        if (detail::FileStatSize(path, &size) != kMimeOk || size <= in->offset)
            return kMimeEmptyInput;
        size -= in->offset;
        length = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    }
    int32_t file = detail::FileOpenRead(path);
    if (file < 0)
        return kMimeFailed;
    s->inFile = file;
    s->inBase = in->offset;
    s->inLength = length;
    s->read = ReadFile;
    s->seekIn = SeekFileIn;
    return kMimeOk;
}

void CloseInputSide(DataStream* s) {
    // The buffer is ended before the file is closed, while the side's fields still stand.
    if (s->inBuffered)
        (void)StreamEndReadBuffer(s);
    if (s->inKind == kDataFile && s->inFile >= 0)
        FileClose(s->inFile);
    s->inFile = -1;
    s->inKind = kDataNone;
    s->inBlock = nullptr;
    s->inLength = 0;
    s->inPos = 0;
    s->read = ReadNone;
    s->seekIn = SeekNone;
}

bool CloseOutputSide(DataStream* s) {
    bool ok = true;
    // The file is closed even when the buffered bytes can't be written; the answer only tells
    // whether that flush worked.
    if (s->outBuffered)
        ok = StreamEndWriteBuffer(s) == kMimeOk;
    if (s->outFile >= 0)
        FileClose(s->outFile);
    s->outFile = -1;
    s->outKind = kDataNone;
    s->outBlock = nullptr;
    s->outCapacity = 0;
    s->outPos = 0;
    s->write = WriteCount;
    s->seekOut = SeekNone;
    return ok;
}

}  // namespace

int32_t StreamOpen(DataStream* stream, const DataDescriptor* output, const DataDescriptor* input) {
    if (stream == nullptr)
        return kMimeBadArgument;
    // Clears without closing, so a stream that is still open would lose its files here; close it
    // first.
    std::memset(stream, 0, sizeof(*stream));
    stream->inFile = -1;
    stream->outFile = -1;
    int32_t rc = OpenOutputSide(stream, output);
    if (rc != kMimeOk) {
        // The input side isn't set up yet and its read and seek pointers are null, so the stream
        // must not be read after this.
        CloseOutputSide(stream);
        return rc;
    }
    rc = OpenInputSide(stream, input);
    if (rc != kMimeOk) {
        StreamClose(stream);
        return rc;
    }
    stream->written = 0;
    return kMimeOk;
}

int32_t StreamClose(DataStream* stream) {
    if (stream == nullptr)
        return kMimeBadArgument;
    // Both sides are closed whatever the flush gives; only its failure is reported.
    bool flushed = CloseOutputSide(stream);
    CloseInputSide(stream);
    return flushed ? kMimeOk : kMimeFailed;
}

int32_t StreamReopenInput(DataStream* stream, const DataDescriptor* input) {
    if (stream == nullptr)
        return kMimeBadArgument;
    // The output side and the written count stay, so several inputs can be joined into one output.
    CloseInputSide(stream);
    int32_t rc = OpenInputSide(stream, input);
    if (rc != kMimeOk)
        CloseInputSide(stream);
    return rc;
}

int32_t StreamReopenOutput(DataStream* stream, const DataDescriptor* output) {
    if (stream == nullptr)
        return kMimeBadArgument;
    bool flushed = CloseOutputSide(stream);
    int32_t rc = OpenOutputSide(stream, output);
    if (rc != kMimeOk) {
        CloseOutputSide(stream);
        return rc;
    }
    // The new output is open here even when the old one's flush failed and the answer is
    // kMimeFailed.
    return flushed ? kMimeOk : kMimeFailed;
}

int32_t StreamRead(DataStream* stream, void* buffer, uint32_t n) {
    if (stream == nullptr || (buffer == nullptr && n > 0))
        return kMimeFailed;
    if (n == 0)
        return 0;
    // Keeps the count within the signed result, so a larger request is answered short.
    if (n > INT32_MAX)
        n = INT32_MAX;
    return stream->read(stream, buffer, n);
}

int32_t StreamWrite(DataStream* stream, const void* buffer, uint32_t n) {
    if (stream == nullptr || (buffer == nullptr && n > 0))
        return kMimeFailed;
    if (n == 0)
        return 0;
    if (n > INT32_MAX)
        n = INT32_MAX;
    int32_t took = stream->write(stream, buffer, n);
    // Counts accepted bytes, not the output's extent: rewriting bytes after a seek back counts
    // them again.
    if (took > 0)
        stream->written += static_cast<uint32_t>(took);
    return took;
}

int32_t StreamCopy(DataStream* stream, uint32_t n) {
    if (stream == nullptr)
        return kMimeFailed;
    if (n == 0)
        return 0;
    if (n > INT32_MAX)
        n = INT32_MAX;
    // Both buffers are ended first because the paths below use the sides' positions and blocks
    // directly.
    if (stream->outBuffered)
        (void)StreamEndWriteBuffer(stream);
    if (stream->inBuffered)
        (void)StreamEndReadBuffer(stream);
    DataStream* s = stream;
    if (s->inKind == kDataMemory) {
        int64_t take = InputTake(s, n);
        if (take < 0)
            return kMimeFailed;
        if (take == 0)
            return 0;
        // Goes straight from the block to the output; the input moves only by what was taken, so
        // the rest can follow later.
        int32_t took = StreamWrite(s, s->inBlock + s->inPos, static_cast<uint32_t>(take));
        if (took > 0)
            s->inPos += took;
        return took;
    }
    if (s->inKind != kDataFile)
        return kMimeFailed;
    if (s->outKind == kDataMemory) {
        // Limited by the room first, so that the input isn't read past what the block can hold.
        auto take = static_cast<uint32_t>(OutputTake(s, n));
        if (take == 0)
            return 0;
        // Reads directly into the output block, past StreamWrite, so the position and the count
        // are kept up by hand below.
        int32_t got = s->read(s, s->outBlock + s->outPos, take);
        if (got < 0)
            return kMimeFailed;
        s->outPos += got;
        s->written += static_cast<uint32_t>(got);
        return got;
    }
    if (IsFileKind(s->outKind)) {
        uint8_t* chunk = static_cast<uint8_t*>(detail::BufferAlloc(kStreamChunkSize));
        if (chunk == nullptr)
            return kMimeFailed;
        int64_t copied = 0;
        int32_t result = kMimeOk;
        while (copied < n) {
            int64_t want = n - copied;
            if (want > kStreamChunkSize)
                want = kStreamChunkSize;
            int32_t got = s->read(s, chunk, static_cast<uint32_t>(want));
            if (got < 0) {
                result = kMimeFailed;
                break;
            }
            if (got == 0)
                break;
            int32_t took = StreamWrite(s, chunk, static_cast<uint32_t>(got));
            if (took < 0) {
                result = kMimeFailed;
                break;
            }
            copied += took;
            if (took < got)
                break;
        }
        detail::BufferFree(chunk);
        // On failure the count is dropped, but written still holds what earlier rounds wrote.
        return result == kMimeOk ? static_cast<int32_t>(copied) : kMimeFailed;
    }
    // A counting output counts what the input region still holds.
    int64_t take = InputTake(s, n);
    if (take < 0)
        return kMimeFailed;
    // No data is read: only the position moves past the bytes, so a file region is measured
    // without a read.
    s->inPos += take;
    s->written += static_cast<uint32_t>(take);
    return static_cast<int32_t>(take);
}

int32_t StreamGetWrittenCount(uint32_t* count, const DataStream* stream) {
    if (count == nullptr)
        return kMimeNoResultPointer;
    if (stream == nullptr)
        return kMimeBadArgument;
    *count = stream->written;
    return kMimeOk;
}

int32_t StreamSeek(DataStream* stream, int32_t offset, int32_t origin) {
    if (stream == nullptr)
        return kMimeFailed;
    // Touches the input only; on success the answer is the new position within the region, or 0
    // for an input without data.
    return stream->seekIn(stream, offset, origin);
}

int32_t StreamSeekOutput(DataStream* stream, int32_t offset, int32_t origin) {
    if (stream == nullptr)
        return kMimeFailed;
    // The written count stays as it is, so it can differ from the output position afterwards.
    return stream->seekOut(stream, offset, origin);
}

}  // namespace mime

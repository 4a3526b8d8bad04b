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

// --- no input, counting output ----------------------------------------------

int32_t ReadNone(DataStream*, void*, uint32_t) {
    return 0;
}
int32_t SeekNone(DataStream*, int32_t, int32_t) {
    return 0;
}
int32_t WriteCount(DataStream*, const void*, uint32_t n) {
    return ClampCount(n);
}

// --- memory sides -------------------------------------------------------------

int32_t ReadMemory(DataStream* s, void* buffer, uint32_t n) {
    if (s->inPos < 0 || s->inPos > s->inLength)
        return kMimeFailed;
    int64_t take = s->inLength - s->inPos;
    if (take > n)
        take = n;
    if (take > 0)
        std::memcpy(buffer, s->inBlock + s->inPos, static_cast<size_t>(take));
    s->inPos += take;
    return static_cast<int32_t>(take);
}

int32_t SeekMemoryIn(DataStream* s, int32_t offset, int32_t origin) {
    int64_t target;
    switch (origin) {
        case kSeekSet:
            target = offset;
            break;
        case kSeekCurrent:
            target = s->inPos + offset;
            break;
        case kSeekEnd:
            target = static_cast<int64_t>(s->inLength) + offset;
            break;
        default:
            return kMimeFailed;
    }
    if (!FitsPosition(target))
        return kMimeFailed;
    s->inPos = target;
    return static_cast<int32_t>(target);
}

int32_t WriteMemory(DataStream* s, const void* buffer, uint32_t n) {
    if (s->outPos < 0 || s->outPos > s->outCapacity)
        return 0;
    int64_t take = s->outCapacity - s->outPos;
    if (take > n)
        take = n;
    if (take > 0)
        std::memcpy(s->outBlock + s->outPos, buffer, static_cast<size_t>(take));
    s->outPos += take;
    return static_cast<int32_t>(take);
}

int32_t SeekMemoryOut(DataStream* s, int32_t offset, int32_t origin) {
    int64_t target;
    switch (origin) {
        case kSeekSet:
            target = offset;
            break;
        case kSeekCurrent:
            target = s->outPos + offset;
            break;
        case kSeekEnd:
            if (offset > 0)
                return kMimeFailed;
            target = static_cast<int64_t>(s->outCapacity) + offset;
            break;
        default:
            return kMimeFailed;
    }
    if (!FitsPosition(target))
        return kMimeFailed;
    s->outPos = target;
    return static_cast<int32_t>(target);
}

}  // namespace

namespace detail {

// Puts the open input file at the absolute position, seeking only when needed.
static bool PlaceInputFile(DataStream* s, int64_t absolute) {
    if (s->inFilePos == absolute)
        return true;
    if (FileSeek(s->inFile, absolute, kSeekSet) != absolute) {
        s->inFilePos = -1;
        return false;
    }
    s->inFilePos = absolute;
    return true;
}

bool PlaceOutputFile(DataStream* s, int64_t absolute) {
    if (s->outFilePos == absolute)
        return true;
    if (FileSeek(s->outFile, absolute, kSeekSet) != absolute) {
        s->outFilePos = -1;
        return false;
    }
    s->outFilePos = absolute;
    return true;
}

// Reads exactly n bytes at the absolute position. A file that ends first (it
// shrank since the region was measured) is a failure, never a short success.
bool ReadFileAt(DataStream* s, int64_t absolute, void* buffer, uint32_t n) {
    if (!PlaceInputFile(s, absolute))
        return false;
    int64_t got = FileReadFully(s->inFile, buffer, n);
    if (got != static_cast<int64_t>(n)) {
        s->inFilePos = -1;
        return false;
    }
    s->inFilePos = absolute + n;
    return true;
}

int32_t ReadFile(DataStream* s, void* buffer, uint32_t n) {
    if (s->inPos < 0 || s->inPos > s->inLength)
        return kMimeFailed;
    int64_t take = s->inLength - s->inPos;
    if (take > n)
        take = n;
    if (take == 0)
        return 0;
    if (!ReadFileAt(s, s->inBase + s->inPos, buffer, static_cast<uint32_t>(take)))
        return kMimeFailed;
    s->inPos += take;
    return static_cast<int32_t>(take);
}

int32_t SeekFileIn(DataStream* s, int32_t offset, int32_t origin) {
    int64_t target;
    switch (origin) {
        case kSeekSet:
            target = offset;
            break;
        case kSeekCurrent:
            target = s->inPos + offset;
            break;
        case kSeekEnd:
            target = static_cast<int64_t>(s->inLength) + offset;
            break;
        default:
            return kMimeFailed;
    }
    if (s->inBase + target < 0 || !FitsPosition(target))
        return kMimeFailed;
    s->inPos = target;
    return static_cast<int32_t>(target);
}

int32_t WriteFile(DataStream* s, const void* buffer, uint32_t n) {
    if (s->outPos < 0)
        return 0;
    if (!PlaceOutputFile(s, s->outBase + s->outPos))
        return kMimeFailed;
    int64_t took = FileWriteFully(s->outFile, buffer, n);
    if (took <= 0) {
        s->outFilePos = -1;
        return took < 0 ? kMimeFailed : 0;
    }
    s->outFilePos += took;
    s->outPos += took;
    return static_cast<int32_t>(took);
}

int32_t SeekFileOut(DataStream* s, int32_t offset, int32_t origin) {
    int64_t absolute;
    switch (origin) {
        case kSeekSet:
            absolute = s->outBase + offset;
            break;
        case kSeekCurrent:
            absolute = s->outBase + s->outPos + offset;
            break;
        case kSeekEnd: {
            int64_t end = FileSeek(s->outFile, 0, kSeekEnd);
            s->outFilePos = end;
            if (end < 0)
                return kMimeFailed;
            absolute = end + offset;
            break;
        }
        default:
            return kMimeFailed;
    }
    if (absolute < 0 || !FitsPosition(absolute - s->outBase))
        return kMimeFailed;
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
    if (out == nullptr || (out->kind != kDataMemory && !IsFileKind(out->kind))) {
        s->write = WriteCount;
        s->seekOut = SeekNone;
        return kMimeOk;
    }
    if (out->kind == kDataMemory) {
        if (out->capacity == 0 || out->data == nullptr)
            return kMimeNoOutputRoom;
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
    s->read = ReadNone;
    s->seekIn = SeekNone;
    if (in == nullptr)
        return kMimeOk;
    if (in->kind == kDataMemory) {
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
    std::memset(stream, 0, sizeof(*stream));
    stream->inFile = -1;
    stream->outFile = -1;
    int32_t rc = OpenOutputSide(stream, output);
    if (rc != kMimeOk) {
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
    bool flushed = CloseOutputSide(stream);
    CloseInputSide(stream);
    return flushed ? kMimeOk : kMimeFailed;
}

int32_t StreamReopenInput(DataStream* stream, const DataDescriptor* input) {
    if (stream == nullptr)
        return kMimeBadArgument;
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
    return flushed ? kMimeOk : kMimeFailed;
}

int32_t StreamRead(DataStream* stream, void* buffer, uint32_t n) {
    if (stream == nullptr || (buffer == nullptr && n > 0))
        return kMimeFailed;
    if (n == 0)
        return 0;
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
    if (stream->outBuffered)
        (void)StreamEndWriteBuffer(stream);
    if (stream->inBuffered)
        (void)StreamEndReadBuffer(stream);
    DataStream* s = stream;
    if (s->inKind == kDataMemory) {
        if (s->inPos < 0 || s->inPos > s->inLength)
            return kMimeFailed;
        int64_t take = s->inLength - s->inPos;
        if (take > n)
            take = n;
        if (take == 0)
            return 0;
        int32_t took = StreamWrite(s, s->inBlock + s->inPos, static_cast<uint32_t>(take));
        if (took > 0)
            s->inPos += took;
        return took;
    }
    if (s->inKind != kDataFile)
        return kMimeFailed;
    if (s->outKind == kDataMemory) {
        if (s->outPos < 0 || s->outPos > s->outCapacity)
            return 0;
        int64_t room = s->outCapacity - s->outPos;
        uint32_t take = room < n ? static_cast<uint32_t>(room) : n;
        if (take == 0)
            return 0;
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
        return result == kMimeOk ? static_cast<int32_t>(copied) : kMimeFailed;
    }
    // A counting output counts what the input region still holds.
    if (s->inPos < 0 || s->inPos > s->inLength)
        return kMimeFailed;
    int64_t take = s->inLength - s->inPos;
    if (take > n)
        take = n;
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
    return stream->seekIn(stream, offset, origin);
}

int32_t StreamSeekOutput(DataStream* stream, int32_t offset, int32_t origin) {
    if (stream == nullptr)
        return kMimeFailed;
    return stream->seekOut(stream, offset, origin);
}

}  // namespace mime

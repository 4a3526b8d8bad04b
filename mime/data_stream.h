// DataStream: the cursor an operation opens over one output and one input
// descriptor for the length of a call. It reads the input region, writes the
// output region and counts what it wrote. Positions taken and returned are
// relative to the region's start (the descriptor's offset).
//
// Memory sides work on the caller's block; file sides on the file named by the
// descriptor; an output of kind kDataNone (or a null output) only counts. File
// sides can be switched to 16,384-byte buffers while an operation moves a few
// bytes at a time. A stream belongs to the thread that opened it, and every
// operation closes the streams it opened before it returns.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

struct DataStream;

using StreamReadFn = int32_t (*)(DataStream* stream, void* buffer, uint32_t n);
using StreamWriteFn = int32_t (*)(DataStream* stream, const void* buffer, uint32_t n);
using StreamSeekFn = int32_t (*)(DataStream* stream, int32_t offset, int32_t origin);

enum SeekOrigin : int32_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

inline constexpr uint32_t kStreamBufferSize = 16384;
// Buffered reads of at least this many bytes go straight to the file.
inline constexpr uint32_t kStreamBypassThreshold = 15873;
// Chunk of a file-to-file copy and window of the searches.
inline constexpr uint32_t kStreamChunkSize = 32768;

struct DataStream {
    StreamReadFn read;
    StreamWriteFn write;
    StreamSeekFn seekIn;
    StreamSeekFn seekOut;

    // Input side. Memory: inBlock is the block plus offset. File: inFile is
    // the open file, inBase the region's start in it.
    const uint8_t* inBlock;
    int32_t inFile;
    int64_t inBase;
    int64_t inPos;      // position relative to the region's start (direct access)
    int64_t inFilePos;  // where the open file stands, -1 when unknown
    uint32_t inLength;
    uint32_t inKind;

    // Output side. Memory: outBlock is the block plus offset. File: outFile,
    // outBase the region's start in it.
    uint8_t* outBlock;
    int32_t outFile;
    int64_t outBase;
    int64_t outPos;
    int64_t outFilePos;
    uint32_t outCapacity;
    uint32_t outKind;

    uint32_t written;  // bytes written through StreamWrite and StreamCopy since the open

    uint32_t outBuffered;
    uint8_t* outBuffer;
    int64_t outBufferPos;  // absolute file position of the write buffer's first byte
    uint32_t outBufferFill;

    uint32_t inBuffered;
    uint8_t* inBuffer;
    int64_t inBufferPos;  // absolute file position of the read buffer's first byte
    uint32_t inBufferValid;
    uint32_t inBufferIndex;
};

// Opens the output side, then the input side. Output: kind 1 needs a block and a
// capacity (-6); a file kind (bit value 2 set) is opened for writing without
// truncation at the offset (-1 when it can't be); null or any other kind only
// counts. Input: null means none; kind 1 needs a length (-8) and a block (-1);
// kind 2 takes the file's size when the length word is 0 (-8 for an empty or
// unreadable file) and is opened at the offset (-1); other kinds behave as no
// input. When the input side fails the output is closed again. 1 on success,
// with the write count at 0.
[[nodiscard]] int32_t StreamOpen(DataStream* stream, const DataDescriptor* output,
                                 const DataDescriptor* input);
// Ends both buffers (flushing the write buffer) and closes the files. 1; -7 for
// a null stream; -1 when the last flush of the write buffer failed.
int32_t StreamClose(DataStream* stream);
// Closes the current input (or output) and opens that side on the descriptor;
// the other side and the write count stay. 1 or the side's open code; -7 for a
// null stream.
[[nodiscard]] int32_t StreamReopenInput(DataStream* stream, const DataDescriptor* input);
[[nodiscard]] int32_t StreamReopenOutput(DataStream* stream, const DataDescriptor* output);

// Bytes read, 0 at the end of the region or for n = 0, -1 on failure (also when
// the file ends before the region does). Never reads past the region's end.
[[nodiscard]] int32_t StreamRead(DataStream* stream, void* buffer, uint32_t n);
// Bytes taken (added to the write count), 0 for n = 0, or -1. A memory output
// takes at most what is left of its capacity (0 when full or outside it).
[[nodiscard]] int32_t StreamWrite(DataStream* stream, const void* buffer, uint32_t n);
// Copies up to n bytes from the input to the output, after ending both
// buffers. Returns the bytes copied (also added to the write count) or -1.
[[nodiscard]] int32_t StreamCopy(DataStream* stream, uint32_t n);
// Stores the write count. 1; -5 for a null result pointer, -7 for a null stream.
int32_t StreamGetWrittenCount(uint32_t* count, const DataStream* stream);

// Moves the input side; returns the new position or -1. A memory input accepts
// any target; a file input seeks its file.
[[nodiscard]] int32_t StreamSeek(DataStream* stream, int32_t offset, int32_t origin);
// Moves the output side; returns the new position or -1. A memory output
// refuses kSeekEnd with a positive offset; a buffered file output refuses every
// seek; a counting output returns 0.
[[nodiscard]] int32_t StreamSeekOutput(DataStream* stream, int32_t offset, int32_t origin);

// Write buffer of a file output, starting at its current position. 1, or -1
// when the output is not a file, is already buffered or no buffer can be had.
[[nodiscard]] int32_t StreamBeginWriteBuffer(DataStream* stream);
// Flushes and frees the write buffer. 1, or -1 when the output isn't buffered
// or the flush failed (the buffer is freed all the same).
[[nodiscard]] int32_t StreamEndWriteBuffer(DataStream* stream);
// Read buffer of a file input, filled at its current position. 1, or -1 when
// the input is not a file, is already buffered, no buffer can be had or the
// first fill fails.
[[nodiscard]] int32_t StreamBeginReadBuffer(DataStream* stream);
// Frees the read buffer and leaves the file at the logical position. 1, or -1
// when the input isn't buffered.
[[nodiscard]] int32_t StreamEndReadBuffer(DataStream* stream);

}  // namespace mime

/*
 * Drives the DataStream functions over memory, file and counting sides and checks return codes,
 * positions and the bytes that arrive. A test fills descriptors, opens a stream on them, reads,
 * writes, seeks or copies, and closes it before looking at an output file. Input and output each
 * keep a position counted from their descriptor's offset, while the written count belongs to the
 * stream and runs on when a side is reopened. Read and write buffers are begun on an open stream
 * and ended before unbuffered work goes on.
 */
#include "mime/data_stream.h"

#include <gtest/gtest.h>

#include "mime/data_descriptor.h"
#include "mime/mime_status.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::DevicePath;
using test::FileInput;
using test::FileOutput;
using test::MemoryInput;
using test::MemoryOutput;

// The result is cut to the count that StreamRead returned, so "" means that nothing was left,
// while a negative return becomes "<failed>". The tests rely on telling these two apart.
std::string Read(DataStream* s, uint32_t n) {
    std::string buffer(n, '\0');
    int32_t got = StreamRead(s, buffer.data(), n);
    if (got < 0)
        return "<failed>";
    buffer.resize(static_cast<size_t>(got));
    return buffer;
}

TEST(StreamOpenTest, SidesAndTheirCodes) {
    const std::string empty = DevicePath("empty.bin");
    const std::string text = DevicePath("text.bin");
    const std::string missing = DevicePath("missing.bin");
    test::WriteHostFile(empty, "");
    test::WriteHostFile(text, "hello");
    std::vector<uint8_t> block(8);
    char data[] = "abc";
    // Length and pointer are set independently, so a case can claim 3 bytes and still have no
    // block.
    auto memory = [&](uint32_t length, void* at) {
        DataDescriptor d{};
        d.kind = kDataMemory;
        d.length = length;
        d.data = at;
        return d;
    };
    auto output = [&](uint32_t capacity, void* at) {
        DataDescriptor d{};
        d.kind = kDataMemory;
        d.capacity = capacity;
        d.data = at;
        return d;
    };
    // As an output, a zeroed descriptor only counts what is written, so the input cases below
    // cannot fail on their output side.
    DataDescriptor counting{};
    DataDescriptor other{};
    other.kind = 5;
    // The two flags choose between passing a descriptor and passing nullptr. A missing file has
    // two codes: with length 0 it is reported as empty input, but with a length of 4 the open
    // fails. An offset of 5 in the five-byte file leaves nothing to read and counts as empty too.
    struct Case {
        const char* what;
        DataDescriptor out;
        DataDescriptor in;
        bool hasOut;
        bool hasIn;
        int32_t rc;
    } cases[] = {
        {"empty memory input", counting, memory(0, data), true, true, kMimeEmptyInput},
        {"memory input without block", counting, memory(3, nullptr), true, true, kMimeFailed},
        {"memory output without capacity", output(0, block.data()), memory(3, data), true, true,
         kMimeNoOutputRoom},
        {"memory output without block", output(8, nullptr), memory(3, data), true, true,
         kMimeNoOutputRoom},
        {"missing file", counting, FileInput(missing), true, true, kMimeEmptyInput},
        {"missing file with a length", counting, FileInput(missing, 0, 4), true, true, kMimeFailed},
        {"empty file", counting, FileInput(empty), true, true, kMimeEmptyInput},
        {"offset at the file's end", counting, FileInput(text, 5), true, true, kMimeEmptyInput},
        {"file", counting, FileInput(text), true, true, kMimeOk},
        {"no sides", counting, counting, false, false, kMimeOk},
        {"other input kind", output(8, block.data()), other, true, true, kMimeOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataStream s;
        EXPECT_EQ(StreamOpen(&s, c.hasOut ? &c.out : nullptr, c.hasIn ? &c.in : nullptr), c.rc);
        // Only a successful open is paired with StreamClose.
        if (c.rc == kMimeOk) {
            EXPECT_EQ(s.written, 0u);
            EXPECT_EQ(StreamClose(&s), kMimeOk);
        }
    }
    // A failed input side closes the output file already opened; the file was
    // created, and a second open of the same output works.
    const std::string made = DevicePath("made.bin");
    DataDescriptor fileOut = FileOutput(made);
    DataDescriptor bad = memory(0, data);
    DataStream s;
    EXPECT_EQ(StreamOpen(&s, &fileOut, &bad), kMimeEmptyInput);
    EXPECT_TRUE(test::HostFileExists(made));
    EXPECT_EQ(StreamClose(nullptr), kMimeBadArgument);
}

// Such an input opens without error but behaves as if it were empty: reads give no bytes and a
// seek to 3 lands on 0.
TEST(StreamOpenTest, InputOfOtherKindReadsNothing) {
    DataDescriptor other{};
    other.kind = 5;
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, &other), kMimeOk);
    EXPECT_EQ(Read(&s, 4), "");
    EXPECT_EQ(StreamSeek(&s, 3, kSeekSet), 0);
    StreamClose(&s);
}

TEST(MemoryStreamTest, RegionReadsSeeksAndWrites) {
    std::string data = "..0123456789";
    DataDescriptor in = MemoryInput(data);
    // The region skips the two dots and stops before "89". Positions count from its start, so
    // after three bytes a seek of 2 gives 5, a read of ten gets only the three bytes left, and 2
    // before the end of 8 is 6.
    in.offset = 2;
    in.length = 8;  // "01234567"
    std::vector<uint8_t> block(10, '-');
    DataDescriptor out = MemoryOutput(&block);
    // The output may touch only block bytes 1 to 5; the dashes around them show that nothing
    // spills over.
    out.offset = 1;
    out.capacity = 5;
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, &out, &in), kMimeOk);
    EXPECT_EQ(Read(&s, 3), "012");
    EXPECT_EQ(StreamSeek(&s, 2, kSeekCurrent), 5);
    EXPECT_EQ(Read(&s, 10), "567");
    EXPECT_EQ(Read(&s, 1), "");
    EXPECT_EQ(StreamRead(&s, nullptr, 0), 0);
    EXPECT_EQ(StreamSeek(&s, -2, kSeekEnd), 6);
    EXPECT_EQ(Read(&s, 5), "67");
    // Outside the region a read moves nothing and fails.
    EXPECT_EQ(StreamSeek(&s, 9, kSeekSet), 9);
    EXPECT_EQ(Read(&s, 1), "<failed>");
    EXPECT_EQ(StreamSeek(&s, -1, kSeekSet), -1);
    EXPECT_EQ(Read(&s, 1), "<failed>");

    // A full memory output takes what fits and then nothing.
    EXPECT_EQ(StreamWrite(&s, "abc", 3), 3);
    // Three of the five bytes are taken, so two of these four fit. The short count is the only
    // sign of the cut, and the written count below grows by 2, not 4.
    EXPECT_EQ(StreamWrite(&s, "defg", 4), 2);
    EXPECT_EQ(StreamWrite(&s, "h", 1), 0);
    EXPECT_EQ(StreamWrite(&s, "h", 0), 0);
    uint32_t written = 0;
    EXPECT_EQ(StreamGetWrittenCount(&written, &s), kMimeOk);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(std::string(block.begin(), block.end()), "-abcde----");
    // Seeking the output: origin end with a positive offset is refused.
    EXPECT_EQ(StreamSeekOutput(&s, 1, kSeekEnd), -1);
    // Four before the end of 5 is position 1, which is block byte 2, so the X replaces the "b".
    EXPECT_EQ(StreamSeekOutput(&s, -4, kSeekEnd), 1);
    EXPECT_EQ(StreamWrite(&s, "X", 1), 1);
    // As on the input side, a seek past the region succeeds and the write after it stores nothing.
    EXPECT_EQ(StreamSeekOutput(&s, 7, kSeekSet), 7);
    EXPECT_EQ(StreamWrite(&s, "Y", 1), 0);
    EXPECT_EQ(std::string(block.begin(), block.end()), "-aXcde----");
    EXPECT_EQ(StreamGetWrittenCount(nullptr, &s), kMimeNoResultPointer);
    StreamClose(&s);
}

TEST(MemoryStreamTest, CountingOutputCountsAndSeeksToZero) {
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, nullptr), kMimeOk);
    EXPECT_EQ(StreamWrite(&s, "abcdef", 6), 6);
    // There is no position to move in a counting output, so the seek returns 0 and the count stays
    // at 6.
    EXPECT_EQ(StreamSeekOutput(&s, 3, kSeekSet), 0);
    EXPECT_EQ(Read(&s, 3), "");
    EXPECT_EQ(s.written, 6u);
    StreamClose(&s);
}

TEST(FileStreamTest, OutputKeepsTheOldTailAndInputTakesTheFileSize) {
    const std::string path = DevicePath("tail.bin");
    test::WriteHostFile(path, "0123456789");
    // Opening an existing file for output does not truncate it. With offset 2 the "ab" lands on
    // file bytes 2 and 3, and position 5 is file byte 7, so the Z replaces the "7" and the rest
    // survives.
    DataDescriptor out = FileOutput(path, 2);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, &out, nullptr), kMimeOk);
    EXPECT_EQ(StreamWrite(&s, "ab", 2), 2);
    EXPECT_EQ(StreamSeekOutput(&s, 0, kSeekCurrent), 2);
    EXPECT_EQ(StreamSeekOutput(&s, 5, kSeekSet), 5);
    EXPECT_EQ(StreamWrite(&s, "Z", 1), 1);
    StreamClose(&s);
    EXPECT_EQ(test::ReadHostFile(path), "01ab456Z89");

    DataDescriptor in = FileInput(path, 4);  // length 0: the rest of the file
    ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
    EXPECT_EQ(s.inLength, 6u);
    EXPECT_EQ(Read(&s, 100), "456Z89");
    EXPECT_EQ(Read(&s, 1), "");
    EXPECT_EQ(StreamSeek(&s, -3, kSeekEnd), 3);
    EXPECT_EQ(Read(&s, 2), "Z8");
    StreamClose(&s);
    // The size is that of the whole file, 10, without taking off the offset of 4; the stream's
    // inLength of 6 does take it off.
    EXPECT_EQ(GetDataSize(&in), 10);
}

TEST(FileStreamTest, FileThatShrankFailsInsteadOfEndingEarly) {
    const std::string path = DevicePath("shrunk.bin");
    test::WriteHostFile(path, std::string(50, 'x'));
    DataDescriptor in = FileInput(path, 0, 100);  // measured when it was longer
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
    EXPECT_EQ(Read(&s, 40), std::string(40, 'x'));
    // The region still promises 60 bytes but the file has only 10 more. Returning those 10 would
    // look like a normal end, so the read fails as a whole.
    EXPECT_EQ(Read(&s, 60), "<failed>");
    EXPECT_EQ(StreamSeek(&s, 0, kSeekSet), 0);
    // Buffering fails at its start, even from position 0 where 50 bytes do exist.
    EXPECT_EQ(StreamBeginReadBuffer(&s), kMimeFailed);
    StreamClose(&s);
}

// The expected count is the smallest of the bytes asked for, the 100000 in the input and the room
// in a memory output. For example, 5000 asked with a capacity of 777 copies 777, and that is a
// short count, not an error.
TEST(StreamCopyTest, CopiesWhatThereIsBetweenEveryKindOfSide) {
    const std::string big = test::RandomBytes(100000, 11);
    const std::string source = DevicePath("copy-source.bin");
    test::WriteHostFile(source, big);
    struct Case {
        const char* what;
        bool fileInput;
        int outKind;  // 0 counting, 1 memory, 2 file
        uint32_t capacity;
        uint32_t n;
        int32_t expected;
    } cases[] = {
        {"memory to memory, more than the input", false, 1, 200000, 150000, 100000},
        {"memory to a small memory output", false, 1, 1000, 5000, 1000},
        {"memory to counting", false, 0, 0, 150000, 100000},
        {"memory to file", false, 2, 0, 150000, 100000},
        {"file to memory", true, 1, 200000, 150000, 100000},
        {"file to a small memory output", true, 1, 777, 5000, 777},
        {"file to file across chunks", true, 2, 0, 150000, 100000},
        {"file to file, part", true, 2, 0, 40000, 40000},
        {"file to counting", true, 0, 0, 150000, 100000},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index gives each case its own target, since a file output would keep the tail left
        // by an earlier, longer copy.
        const std::string target = DevicePath("copy-" + std::to_string(index++) + ".bin");
        std::vector<uint8_t> block(c.capacity > 0 ? c.capacity : 1);
        DataDescriptor out{};
        if (c.outKind == 1)
            out = MemoryOutput(&block);
        if (c.outKind == 2)
            out = FileOutput(target);
        DataDescriptor in = c.fileInput ? FileInput(source) : MemoryInput(big);
        DataStream s;
        ASSERT_EQ(StreamOpen(&s, &out, &in), kMimeOk);
        ASSERT_EQ(StreamWrite(&s, "", 0), 0);
        EXPECT_EQ(StreamCopy(&s, c.n), c.expected);
        EXPECT_EQ(s.written, static_cast<uint32_t>(c.expected));
        EXPECT_EQ(StreamCopy(&s, 0), 0);
        StreamClose(&s);
        std::string copied;
        if (c.outKind == 1)
            copied.assign(block.begin(), block.begin() + c.expected);
        if (c.outKind == 2)
            copied = test::ReadHostFile(target);
        // A counting output leaves no bytes to compare, so its cases rest on the counts alone.
        if (c.outKind != 0) {
            EXPECT_TRUE(copied == big.substr(0, static_cast<size_t>(c.expected)));
        }
    }
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, nullptr), kMimeOk);
    // Copying without an input is an error, whereas a plain read on such a stream just returns
    // nothing.
    EXPECT_EQ(StreamCopy(&s, 10), -1);
    StreamClose(&s);
}

TEST(BufferedReadTest, ReadsJustUnderAndOverTheBypassThreshold) {
    const std::string data = test::RandomBytes(60000, 5);
    const std::string path = DevicePath("buffered.bin");
    test::WriteHostFile(path, data);
    DataDescriptor in = FileInput(path, 100, 50000);
    // The two sizes lie on either side of the threshold. The smaller read goes through the buffer;
    // the larger one bypasses it and leaves it empty, which inBufferValid shows.
    for (uint32_t n : {kStreamBypassThreshold - 1, kStreamBypassThreshold}) {
        SCOPED_TRACE(n);
        DataStream s;
        ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
        ASSERT_EQ(StreamSeek(&s, 10, kSeekSet), 10);
        ASSERT_EQ(StreamBeginReadBuffer(&s), kMimeOk);
        EXPECT_EQ(StreamBeginReadBuffer(&s), kMimeFailed);
        // Stream position 10 plus the region's offset of 100 is file byte 110. The next read
        // therefore starts at 117, and the position after it is 10 + 7 + n.
        EXPECT_EQ(Read(&s, 7), data.substr(110, 7));
        EXPECT_TRUE(Read(&s, n) == data.substr(117, n));
        bool bypassed = n >= kStreamBypassThreshold;
        EXPECT_EQ(s.inBufferValid == 0, bypassed);
        EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), static_cast<int32_t>(17 + n));
        // The next read is served at the logical position either way.
        EXPECT_EQ(Read(&s, 5), data.substr(117 + n, 5));
        ASSERT_EQ(StreamEndReadBuffer(&s), kMimeOk);
        EXPECT_EQ(StreamEndReadBuffer(&s), kMimeFailed);
        // Ending the buffer must put the file back at the logical position, not where the last
        // fill stopped, or this unbuffered read would skip bytes.
        EXPECT_EQ(Read(&s, 5), data.substr(122 + n, 5));
        StreamClose(&s);
    }
}

TEST(BufferedReadTest, SeeksInsideAndOutsideTheWindowAndStopsAtTheRegionEnd) {
    const std::string data = test::RandomBytes(40000, 6);
    const std::string path = DevicePath("window.bin");
    test::WriteHostFile(path, data);
    // The region ends 10000 bytes before the file does, so a fill that ran past it would show up
    // in the reads near the end.
    DataDescriptor in = FileInput(path, 0, 30000);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
    ASSERT_EQ(StreamBeginReadBuffer(&s), kMimeOk);
    EXPECT_EQ(StreamSeek(&s, 16380, kSeekSet), 16380);  // inside the first fill
    EXPECT_EQ(Read(&s, 10), data.substr(16380, 10));    // across the refill
    EXPECT_EQ(StreamSeek(&s, 100, kSeekSet), 100);      // outside: refilled there
    EXPECT_EQ(Read(&s, 3), data.substr(100, 3));
    EXPECT_EQ(StreamSeek(&s, -5, kSeekEnd), 29995);
    EXPECT_EQ(Read(&s, 100), data.substr(29995, 5));
    EXPECT_EQ(Read(&s, 1), "");
    EXPECT_EQ(StreamSeek(&s, 0, kSeekEnd), 30000);
    // The end itself is a valid position, but one past it and one before the start are refused.
    // Neither moves the stream, as the last seek still finds it at 30000.
    EXPECT_EQ(StreamSeek(&s, 1, kSeekEnd), -1);
    EXPECT_EQ(StreamSeek(&s, -1, kSeekSet), -1);
    EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), 30000);
    StreamClose(&s);
    // The buffer needs a file input.
    const std::string memoryBytes = "abc";
    DataDescriptor memory = MemoryInput(memoryBytes);
    ASSERT_EQ(StreamOpen(&s, nullptr, &memory), kMimeOk);
    EXPECT_EQ(StreamBeginReadBuffer(&s), kMimeFailed);
    // This stream was opened with no output, and the write buffer is refused as well.
    EXPECT_EQ(StreamBeginWriteBuffer(&s), kMimeFailed);
    StreamClose(&s);
}

TEST(BufferedWriteTest, RefusesSeeksAndFlushesEverything) {
    const std::string path = DevicePath("written.bin");
    // The file is longer than all that is written, so the dots left at both ends show where the
    // writes began and stopped.
    test::WriteHostFile(path, std::string(50000, '.'));
    const std::string data = test::RandomBytes(40000, 9);
    DataDescriptor out = FileOutput(path, 3);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, &out, nullptr), kMimeOk);
    ASSERT_EQ(StreamBeginWriteBuffer(&s), kMimeOk);
    EXPECT_EQ(StreamBeginWriteBuffer(&s), kMimeFailed);
    // While writes are buffered even a seek to the start is refused; it works again once the
    // buffer has ended.
    EXPECT_EQ(StreamSeekOutput(&s, 0, kSeekSet), -1);
    // Pieces that reach the buffer's end exactly, cross it, and exceed it.
    EXPECT_EQ(StreamWrite(&s, data.data(), 16000), 16000);
    // 16000 + 384 fills the buffer to exactly 16384, the next 1000 begin a new one, and 16385 is
    // one byte more than a buffer holds. The five pieces add up to 40000.
    EXPECT_EQ(StreamWrite(&s, data.data() + 16000, 384), 384);
    EXPECT_EQ(StreamWrite(&s, data.data() + 16384, 1000), 1000);
    EXPECT_EQ(StreamWrite(&s, data.data() + 17384, 16385), 16385);
    EXPECT_EQ(StreamWrite(&s, data.data() + 33769, 6231), 6231);
    ASSERT_EQ(StreamEndWriteBuffer(&s), kMimeOk);
    EXPECT_EQ(StreamEndWriteBuffer(&s), kMimeFailed);
    // The position includes what the buffer held back, so the "!" follows the data directly.
    EXPECT_EQ(StreamSeekOutput(&s, 0, kSeekCurrent), 40000);
    EXPECT_EQ(StreamWrite(&s, "!", 1), 1);
    EXPECT_EQ(s.written, 40001u);
    StreamClose(&s);
    // Three dots, 40000 bytes and the "!" make 40004; the remaining 9996 dots are the old tail.
    std::string expected = "..." + data + "!" + std::string(50000 - 40004, '.');
    EXPECT_TRUE(test::ReadHostFile(path) == expected);
}

TEST(StreamReopenTest, PoursSeveralInputsIntoOneOutput) {
    const std::string path = DevicePath("part.bin");
    test::WriteHostFile(path, "file part;");
    std::vector<uint8_t> block(64);
    DataDescriptor out = MemoryOutput(&block);
    const std::string firstBytes = "memory part;";
    DataDescriptor first = MemoryInput(firstBytes);
    DataDescriptor second = FileInput(path);
    DataDescriptor empty{};
    empty.kind = kDataMemory;
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, &out, &first), kMimeOk);
    EXPECT_EQ(StreamCopy(&s, 100), 12);
    // Only the input changes. The output keeps its position and count, so the 10 bytes follow the
    // first 12 and the total is 22.
    ASSERT_EQ(StreamReopenInput(&s, &second), kMimeOk);
    EXPECT_EQ(StreamCopy(&s, 100), 10);
    // After a failed reopen the stream has no input to read, not the previous one, but its output
    // stays usable.
    EXPECT_EQ(StreamReopenInput(&s, &empty), kMimeEmptyInput);
    EXPECT_EQ(Read(&s, 3), "");
    EXPECT_EQ(s.written, 22u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 22), "memory part;file part;");
    std::vector<uint8_t> other(4);
    DataDescriptor out2 = MemoryOutput(&other);
    ASSERT_EQ(StreamReopenOutput(&s, &out2), kMimeOk);
    EXPECT_EQ(StreamWrite(&s, "wxyz!", 5), 4);
    // The count goes on across outputs: 22 from before plus the 4 that fitted here.
    EXPECT_EQ(s.written, 26u);
    EXPECT_EQ(StreamReopenInput(nullptr, &first), kMimeBadArgument);
    StreamClose(&s);
}

TEST(DescriptorTest, DataSizeAndCopy) {
    const std::string path = DevicePath("size.bin");
    test::WriteHostFile(path, "0123456789");
    DataDescriptor none{};
    const std::string memoryBytes = "abcdef";
    DataDescriptor memory = MemoryInput(memoryBytes);
    DataDescriptor file = FileInput(path);
    DataDescriptor fileWithLength = FileInput(path, 0, 4);
    const std::string missingPath = DevicePath("nothing.bin");
    DataDescriptor missing = FileInput(missingPath);
    EXPECT_EQ(GetDataSize(nullptr), -1);
    EXPECT_EQ(GetDataSize(&none), 0);
    EXPECT_EQ(GetDataSize(&memory), 6);
    EXPECT_EQ(GetDataSize(&file), 10);
    // A length set in the descriptor is returned as it is, although the file has 10 bytes.
    EXPECT_EQ(GetDataSize(&fileWithLength), 4);
    EXPECT_EQ(GetDataSize(&missing), -1);
    uint32_t size = 0;
    EXPECT_EQ(GetFileSize(&size, path.c_str()), kMimeOk);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(GetFileSize(&size, missingPath.c_str()), kMimeFailed);

    std::vector<uint8_t> block(16);
    DataDescriptor out = MemoryOutput(&block);
    EXPECT_EQ(CopyDescriptorData(&out, &file), kMimeOk);
    // The copy stores the number of bytes it delivered in the output descriptor's length, also
    // when the room ran out, as with the 3 below.
    EXPECT_EQ(out.length, 10u);
    std::vector<uint8_t> small(3);
    DataDescriptor shortOut = MemoryOutput(&small);
    EXPECT_EQ(CopyDescriptorData(&shortOut, &memory), kMimeOutputShort);
    EXPECT_EQ(shortOut.length, 3u);
    EXPECT_EQ(std::string(small.begin(), small.end()), "abc");
    // Here a missing file is a failure, whereas StreamOpen reports the same descriptor as empty
    // input.
    EXPECT_EQ(CopyDescriptorData(&out, &missing), kMimeFailed);
}

}  // namespace
}  // namespace mime

/*
 * Drives EncodeTransfer and DecodeTransfer, where the tag of the input descriptor picks the codec,
 * and compares codes, lengths and bytes. Dispatch does a real write into a memory block; Count
 * repeats the call with a zeroed output descriptor that receives just the length, and the two must
 * agree. Other tests cut the output short, go from file to file and make the last flush fail.
 * Inputs are fixed strings or RandomBytes with a fixed seed, so runs repeat exactly.
 */
#include "mime/transfer_codec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "mime/base64.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/quoted_printable.h"
#include "mime/uudecode.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::StreamCodec;

using test::DevicePath;
using test::MemoryInput;
using test::MemoryOutput;

struct Result {
    int32_t rc;
    uint32_t length;
    std::string out;
};

// Runs one codec into a block of exactly `capacity` bytes. The descriptors point into `block` and
// `input`, so both must live until the call returns.
Result Dispatch(bool encode, uint32_t id, const std::string& input, uint32_t capacity) {
    std::vector<uint8_t> block(capacity);
    DataDescriptor out = MemoryOutput(&block);
    DataDescriptor in = MemoryInput(input, id);
    int32_t rc = encode ? EncodeTransfer(&out, &in) : DecodeTransfer(&out, &in);
    // The cut keeps the copy inside the block should a codec report more than fits; the length
    // itself is returned uncut, so a test still sees it.
    return {rc, out.length,
            std::string(block.begin(), block.begin() + std::min<size_t>(out.length, capacity))};
}

Result Count(bool encode, uint32_t id, const std::string& input) {
    DataDescriptor out{};
    // Must be overwritten even when the call fails: the failing rows of the first test expect 0
    // here.
    out.length = 999;
    DataDescriptor in = MemoryInput(input, id);
    int32_t rc = encode ? EncodeTransfer(&out, &in) : DecodeTransfer(&out, &in);
    return {rc, out.length, ""};
}

TEST(TransferDispatchTest, PicksTheCodecByTheInputTag) {
    // Sixty letters make 20 groups of YWFh, 80 characters in one line. A blank before a line break
    // becomes =20 while the break stays. When decoding, CR LF may split a base64 group, and an
    // underscore in quoted-printable stays as it is. YW*Jj fails before its first group of four is
    // complete, so it stores nothing.
    struct Case {
        bool encode;
        uint32_t id;
        std::string input;
        int32_t rc;
        std::string expected;
    } cases[] = {
        // No line breaks through the dispatcher.
        {true, kEncodingBase64, std::string(60, 'a'), kMimeOk,
         [] {
             std::string s;
             for (int i = 0; i < 20; ++i)
                 s += "YWFh";
             return s;
         }()},
        {true, kEncodingBase64, "abc", kMimeOk, "YWJj"},
        {true, kEncodingQuotedPrintable, "caf\xE9 \r\n", kMimeOk, "caf=E9=20\r\n"},
        {true, kEncoding7bit, "as is", kMimeOk, "as is"},
        {true, kEncoding8bit, "x", kMimeUnsupportedEncoding, ""},
        {true, kEncodingUuencode, "x", kMimeUnsupportedEncoding, ""},
        {false, kEncoding7bit, "as is", kMimeOk, "as is"},
        {false, kEncoding8bit, "\xE9", kMimeOk, "\xE9"},
        {false, kEncodingBinary, std::string("\0\1", 2), kMimeOk, std::string("\0\1", 2)},
        {false, kEncodingBase64, "YWJj\r\nYQ==", kMimeOk, "abca"},
        {false, kEncodingBase64, "YW\r\nJj", kMimeOk, "abc"},
        {false, kEncodingBase64, "YW*Jj", kMimeBadArgument, ""},
        {false, kEncodingQuotedPrintable, "a_b=3D=\r\nc", kMimeOk, "a_b=c"},
        {false, kEncodingUuencode, "begin 644 f\n#0V%T\n`\nend\n", kMimeOk, "Cat"},
        {false, kEncodingPercent, "a%20b", kMimeOk, "a b"},
        {false, 7, "abc", kMimeUnsupportedEncoding, ""},
        {false, 4, "abc", kMimeUnsupportedEncoding, ""},
        {false, kEncodingBase64, "", kMimeFailed, ""},  // an empty memory input can't be opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.encode) + " id " + std::to_string(c.id) + " " + c.input);
        // 256 bytes hold every expected result, so no row ends for lack of room.
        Result r = Dispatch(c.encode, c.id, c.input, 256);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.length, r.out.size());
        // The counting run reports the same length as the real write.
        Result counted = Count(c.encode, c.id, c.input);
        EXPECT_EQ(counted.rc, c.rc);
        EXPECT_EQ(counted.length, r.length);
    }
}

TEST(TransferDispatchTest, MissingDescriptorsAndUnknownIdsWriteNothing) {
    const std::string inBytes = "abc";
    DataDescriptor in = MemoryInput(inBytes, kEncodingBase64);
    std::vector<uint8_t> block(8);
    DataDescriptor out = MemoryOutput(&block);
    EXPECT_EQ(EncodeTransfer(&out, nullptr), kMimeNoInput);
    EXPECT_EQ(DecodeTransfer(nullptr, &in), kMimeNoOutput);
    const std::string path = DevicePath("never.bin");
    DataDescriptor file = test::FileOutput(path);
    // The id has to be rejected before the output is opened, or the file would exist by the check
    // below.
    in.tag = 7;
    EXPECT_EQ(DecodeTransfer(&file, &in), kMimeUnsupportedEncoding);
    EXPECT_EQ(file.length, 0u);
    EXPECT_FALSE(test::HostFileExists(path));
    // Capacity 0 gives kMimeFailed, not the code of an output that fills up part way.
    DataDescriptor noRoom = out;
    noRoom.capacity = 0;
    in.tag = kEncodingBase64;
    EXPECT_EQ(EncodeTransfer(&noRoom, &in), kMimeFailed);
}

// A full memory output answers the codec's code with the exact partial count,
// and the bytes are the prefix of the whole result.
TEST(TransferDispatchTest, FullOutputKeepsTheExactPrefix) {
    const std::string data = test::RandomBytes(3000, 21);
    // The code for a full output depends on the codec and the direction: base64 answers
    // kMimeOutputShort when encoding but kMimeOutputFull when decoding, as the end of this test
    // shows.
    struct Case {
        bool encode;
        uint32_t id;
        int32_t rc;
    } cases[] = {
        {true, kEncodingBase64, kMimeOutputShort},
        {true, kEncodingQuotedPrintable, kMimeOutputFull},
        {true, kEncoding7bit, kMimeOutputShort},
        {false, kEncodingBinary, kMimeOutputShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Result whole = Dispatch(c.encode, c.id, data, 20000);
        ASSERT_EQ(whole.rc, kMimeOk);
        // For base64 the whole result is 4,000 characters: capacity 1 cuts the first group of
        // four, and 3,999 lacks just the last character.
        for (uint32_t capacity : {1u, 1000u, whole.length - 1}) {
            Result part = Dispatch(c.encode, c.id, data, capacity);
            EXPECT_EQ(part.rc, c.rc);
            EXPECT_EQ(part.length, capacity);
            EXPECT_TRUE(part.out == whole.out.substr(0, capacity));
        }
    }
    const std::string encoded = Dispatch(true, kEncodingBase64, data, 20000).out;
    // The whole result would be 3,000 bytes, so the last group of three loses one.
    Result decoded = Dispatch(false, kEncodingBase64, encoded, 2999);
    EXPECT_EQ(decoded.rc, kMimeOutputFull);
    EXPECT_EQ(decoded.length, 2999u);
}

// For every codec, the counting run reports what the real write wrote, also
// when the codec fails part way.
TEST(TransferDispatchTest, CountingRunMatchesTheWriteForEveryCodec) {
    // 40,000 bytes make 53,336 base64 characters, and at most 120,000 quoted-printable ones before
    // soft breaks, so the blocks below hold both in full.
    const std::string data = test::RandomBytes(40000, 4);
    const std::string b64 = Dispatch(true, kEncodingBase64, data, 60000).out;
    const std::string qp = Dispatch(true, kEncodingQuotedPrintable, data, 200000).out;
    // The damaged base64 row has its asterisk at 30001, behind 7,500 whole groups that stand for
    // 22,500 bytes, so the codec meets it deep in the data.
    struct Case {
        bool encode;
        uint32_t id;
        std::string input;
    } cases[] = {
        {true, kEncodingBase64, data},
        {true, kEncodingQuotedPrintable, data},
        {true, kEncoding7bit, data},
        {false, kEncodingBase64, b64},
        {false, kEncodingBase64, b64.substr(0, 30001) + "*" + b64.substr(30002)},
        {false, kEncodingQuotedPrintable, qp},
        {false, kEncodingPercent, "x%41%zz" + data},
        {false, kEncodingUuencode, "#0V%T\n#0V%T\n`\n"},
        {false, kEncodingBinary, data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The rows name no expected code or length; the real write is the reference.
        Result real = Dispatch(c.encode, c.id, c.input, 200000);
        Result counted = Count(c.encode, c.id, c.input);
        EXPECT_EQ(counted.rc, real.rc);
        EXPECT_EQ(counted.length, real.length);
    }
    // The entry points without a dispatcher id.
    const std::vector<std::pair<StreamCodec, std::string>> onStream = {
        {[](uint32_t* n, DataStream* s) { return EncodeBase64Lines(n, s, 0); }, data},
        {[](uint32_t* n, DataStream* s) { return EncodeModifiedBase64(n, s, 0); }, data},
        {[](uint32_t* n, DataStream* s) { return DecodeModifiedBase64(n, s, 0); }, "+,8AYQ+,"},
        {[](uint32_t* n, DataStream* s) { return DecodeQuotedPrintableHeader(n, s); }, qp},
    };
    for (const auto& [codec, input] : onStream) {
        test::CodecRun real = test::RunOnStream(codec, input);
        test::CodecRun counted = test::CountOnStream(codec, input);
        EXPECT_EQ(counted.rc, real.rc);
        EXPECT_EQ(counted.count, real.count);
    }
}

// File to file through the buffered sides: the output keeps its old tail
// beyond what was written, and decoding gives the data back.
TEST(TransferDispatchTest, FileToFileRoundTrip) {
    const std::string data = test::RandomBytes(300000, 8);
    const std::string source = DevicePath("source.bin");
    const std::string encoded = DevicePath("encoded.txt");
    const std::string decoded = DevicePath("decoded.bin");
    test::WriteHostFile(source, data);
    for (uint32_t id : {kEncodingBase64, kEncodingQuotedPrintable}) {
        SCOPED_TRACE(id);
        // Writing doesn't shorten an existing file. Emptying it for each round makes its size
        // equal to what this round wrote.
        test::WriteHostFile(encoded, "");
        // Five bytes longer than the data: they must survive behind the decoded bytes, so a
        // truncated file or a write past the end shows.
        test::WriteHostFile(decoded, std::string(data.size() + 5, '#'));
        DataDescriptor in = test::FileInput(source, 0, 0, id);
        DataDescriptor out = test::FileOutput(encoded);
        ASSERT_EQ(EncodeTransfer(&out, &in), kMimeOk);
        EXPECT_EQ(out.length, test::ReadHostFile(encoded).size());
        DataDescriptor back = test::FileInput(encoded, 0, 0, id);
        DataDescriptor result = test::FileOutput(decoded);
        ASSERT_EQ(DecodeTransfer(&result, &back), kMimeOk);
        EXPECT_EQ(result.length, data.size());
        EXPECT_TRUE(test::ReadHostFile(decoded) == data + "#####");
    }
}

// A file that can't take the last buffered bytes fails the operation: the
// flush at the end is part of the write, not a clean-up that may fail quietly.
TEST(TransferDispatchTest, FailedFinalFlushIsReported) {
    const std::string data = test::RandomBytes(7000, 30);  // 9,336 characters: one flush at the end
    const std::string path = DevicePath("limited.txt");
    test::WriteHostFile(path, "");
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // A write past the limit raises SIGXFSZ, which would end the process; with the signal ignored
    // the write returns an error instead.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DataDescriptor in = MemoryInput(data, kEncodingBase64);
    DataDescriptor out = test::FileOutput(path);
    int32_t rc = EncodeTransfer(&out, &in);
    // The limit and the signal handling belong to the whole process, so both are put back before
    // the checks.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, kMimeFailed);
    EXPECT_LE(test::ReadHostFile(path).size(), 4096u);
}

}  // namespace
}  // namespace mime

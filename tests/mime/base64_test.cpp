#include "mime/base64.h"

#include <gtest/gtest.h>

#include "mime/mime_status.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::StreamCodec;

using test::CountOnStream;
using test::RunOnStream;

StreamCodec Encoder(Base64Alphabet alphabet, bool lineBreaks) {
    return [=](uint32_t* count, DataStream* s) {
        return EncodeBase64(count, s, 0, alphabet, lineBreaks);
    };
}

StreamCodec Decoder(Base64Alphabet alphabet) {
    return [=](uint32_t* count, DataStream* s) { return DecodeBase64(count, s, 0, alphabet); };
}

std::string Line(char c) {
    return std::string(76, c) + "\r\n";
}

TEST(EncodeBase64Test, GroupsPaddingAndLineBreaks) {
    const std::string b57(57, '\0');
    struct Case {
        std::string input;
        Base64Alphabet alphabet;
        bool lineBreaks;
        std::string expected;
    } cases[] = {
        {"abc", Base64Alphabet::kStandard, false, "YWJj"},
        {"a", Base64Alphabet::kStandard, false, "YQ=="},
        {"a", Base64Alphabet::kModified, false, "YQ"},
        {"ab", Base64Alphabet::kStandard, false, "YWI="},
        {"ab", Base64Alphabet::kModified, false, "YWI"},
        {"\xFB\xFF", Base64Alphabet::kStandard, false, "+/8="},
        {"\xFB\xFF", Base64Alphabet::kModified, false, "+,8"},
        // The 19th group ends a line, also when it is the last full one.
        {b57, Base64Alphabet::kStandard, true, Line('A')},
        {b57 + std::string(1, '\0'), Base64Alphabet::kStandard, true, Line('A') + "AA=="},
        {b57 + b57, Base64Alphabet::kStandard, true, Line('A') + Line('A')},
        {b57 + std::string(3, '\0'), Base64Alphabet::kStandard, true, Line('A') + "AAAA"},
        {b57, Base64Alphabet::kStandard, false, std::string(76, 'A')},
        {std::string(56, '\0'), Base64Alphabet::kStandard, true, std::string(72, 'A') + "AAA="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        test::CodecRun run = RunOnStream(Encoder(c.alphabet, c.lineBreaks), c.input);
        EXPECT_EQ(run.rc, kMimeOk);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.count, c.expected.size());
        EXPECT_EQ(CountOnStream(Encoder(c.alphabet, c.lineBreaks), c.input).count,
                  c.expected.size());
    }
}

TEST(EncodeBase64Test, EncodesOnlyTheAskedCountFromTheCurrentPosition) {
    const std::string inBytes = "xxabcdef";
    DataDescriptor in = test::MemoryInput(inBytes);
    std::vector<uint8_t> block(32);
    DataDescriptor out = test::MemoryOutput(&block);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, &out, &in), 1);
    ASSERT_EQ(StreamSeek(&s, 2, kSeekSet), 2);
    uint32_t count = 0;
    EXPECT_EQ(EncodeBase64NoBreaks(&count, &s, 4), kMimeOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), count), "YWJjZA==");
    EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), 6);
    StreamClose(&s);
}

TEST(EncodeBase64Test, FullOutputKeepsTheExactPrefix) {
    const std::string input = test::RandomBytes(200, 7);
    const std::string whole = RunOnStream(Encoder(Base64Alphabet::kStandard, true), input).out;
    // Capacities inside a group, at a group's end, and right before a line break.
    for (uint32_t capacity : {1u, 7u, 8u, 76u, 77u, 78u, 100u}) {
        SCOPED_TRACE(capacity);
        test::CodecRun run = RunOnStream(Encoder(Base64Alphabet::kStandard, true), input, capacity);
        EXPECT_EQ(run.rc, kMimeOutputShort);
        EXPECT_EQ(run.count, capacity);
        EXPECT_EQ(run.out, whole.substr(0, capacity));
    }
    // Room for exactly everything is enough.
    test::CodecRun exact = RunOnStream(Encoder(Base64Alphabet::kStandard, true), input,
                                       static_cast<uint32_t>(whole.size()));
    EXPECT_EQ(exact.rc, kMimeOk);
    EXPECT_EQ(exact.out, whole);
}

TEST(DecodeBase64Test, GroupsLineBreaksAndInvalidCharacters) {
    struct Case {
        std::string input;
        Base64Alphabet alphabet;
        int32_t rc;
        std::string expected;
    } cases[] = {
        {"YWJj\r\nYQ==", Base64Alphabet::kStandard, kMimeOk, "abca"},
        {"YWJj\nYWJj\n", Base64Alphabet::kStandard, kMimeOk, "abcabc"},
        // RFC 2045 section 6.8: CR, LF, space and tab are ignored wherever they stand.
        {"YW\r\nJj", Base64Alphabet::kStandard, kMimeOk, "abc"},
        {"YWJjYW\r\nJj", Base64Alphabet::kStandard, kMimeOk, "abcabc"},
        {"Y\rW\nJ\tj", Base64Alphabet::kStandard, kMimeOk, "abc"},
        {" YWJj", Base64Alphabet::kStandard, kMimeOk, "abc"},
        {"YWJj  \r\nYQ==\t \r\n", Base64Alphabet::kStandard, kMimeOk, "abca"},
        {"YQ= =", Base64Alphabet::kStandard, kMimeOk, "a"},
        {"YQ\r\n==YWJj", Base64Alphabet::kStandard, kMimeOk, "aabc"},
        {"YQ \r\n", Base64Alphabet::kStandard, kMimeOk, "a"},
        {"YW I", Base64Alphabet::kStandard, kMimeOk, "ab"},
        {"YWJj \r\n Y", Base64Alphabet::kStandard, kMimeBadArgument, "abc"},
        {" \t\r\n", Base64Alphabet::kStandard, kMimeOk, ""},
        // Any other character outside the alphabet is still invalid.
        {"YW\vJj", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"YW\fJj", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {std::string("YW\0Jj", 5), Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"YWJj YW-Jj", Base64Alphabet::kStandard, kMimeBadArgument, "abc"},
        {"Y=Jj", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"=YWJj", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        // Mailbox names keep the stricter rule: a line break only where a group begins, and
        // no blanks.
        {"\r\n+,8", Base64Alphabet::kModified, kMimeOk, "\xFB\xFF"},
        {"+,\r\n8", Base64Alphabet::kModified, kMimeBadArgument, ""},
        {"+, 8", Base64Alphabet::kModified, kMimeBadArgument, ""},
        // Decoding goes on after a padded group.
        {"YQ==YWJj", Base64Alphabet::kStandard, kMimeOk, "aabc"},
        // "=" in third place: one byte, but the fourth character is still checked.
        {"YQ=A", Base64Alphabet::kStandard, kMimeOk, "a"},
        {"YQ=*", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"YWI=", Base64Alphabet::kStandard, kMimeOk, "ab"},
        // Short tails are padded; line breaks before a tail are skipped, so the
        // tail is still decoded.
        {"YQ", Base64Alphabet::kStandard, kMimeOk, "a"},
        {"YWJjYWI", Base64Alphabet::kStandard, kMimeOk, "abcab"},
        {"YWJj\r\n", Base64Alphabet::kStandard, kMimeOk, "abc"},
        {"YWJj\nYQ", Base64Alphabet::kStandard, kMimeOk, "abca"},
        {"YWJj\r\nYWI", Base64Alphabet::kStandard, kMimeOk, "abcab"},
        {"YWJj\r\nY", Base64Alphabet::kStandard, kMimeBadArgument, "abc"},
        {"Y", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"YWJj*", Base64Alphabet::kStandard, kMimeBadArgument, "abc"},
        {"YW\xC2\xA0", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"+/8=", Base64Alphabet::kStandard, kMimeOk, "\xFB\xFF"},
        {"+,8", Base64Alphabet::kModified, kMimeOk, "\xFB\xFF"},
        {"+,8=", Base64Alphabet::kStandard, kMimeBadArgument, ""},
        {"+/8", Base64Alphabet::kModified, kMimeBadArgument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::CodecRun run = RunOnStream(Decoder(c.alphabet), c.input);
        EXPECT_EQ(run.rc, c.rc);
        EXPECT_EQ(run.out, c.expected);
        test::CodecRun counted = CountOnStream(Decoder(c.alphabet), c.input);
        EXPECT_EQ(counted.rc, c.rc);
        EXPECT_EQ(counted.count, c.expected.size());
    }
}

TEST(DecodeBase64Test, RoundTripsAcrossChunkEdges) {
    // Sizes around the codec's internal chunks, with and without line breaks.
    for (size_t n : {0u, 1u, 2u, 3u, 6143u, 6144u, 6145u, 8190u, 8192u, 20000u, 65537u}) {
        SCOPED_TRACE(n);
        const std::string data = test::RandomBytes(n, static_cast<uint32_t>(n));
        for (bool lines : {false, true}) {
            std::string encoded = RunOnStream(Encoder(Base64Alphabet::kStandard, lines), data).out;
            if (data.empty())
                continue;
            test::CodecRun decoded = RunOnStream(Decoder(Base64Alphabet::kStandard), encoded);
            EXPECT_EQ(decoded.rc, kMimeOk);
            EXPECT_TRUE(decoded.out == data);
        }
    }
}

// Bodies wrapped at any width, with CR LF or LF, and with blanks before the line ends decode
// to the same bytes, also where a group or a line is split by the codec's 8,192-byte chunks.
TEST(DecodeBase64Test, WrappedAtAnyWidthWithTrailingBlanks) {
    for (size_t n : {1u, 2u, 3u, 57u, 1024u, 20000u}) {
        const std::string data = test::RandomBytes(n, static_cast<uint32_t>(n) + 11);
        const std::string flat = RunOnStream(Encoder(Base64Alphabet::kStandard, false), data).out;
        for (size_t width = 1; width <= 80; ++width) {
            for (const char* end : {"\r\n", "\n", " \r\n", "\t\t\n", "  \r\n "}) {
                std::string wrapped;
                for (size_t at = 0; at < flat.size(); at += width)
                    wrapped += flat.substr(at, width) + end;
                SCOPED_TRACE(std::to_string(n) + " bytes at width " + std::to_string(width) +
                             " ending " + testing::PrintToString(std::string(end)));
                test::CodecRun run = RunOnStream(Decoder(Base64Alphabet::kStandard), wrapped);
                ASSERT_EQ(run.rc, kMimeOk);
                ASSERT_TRUE(run.out == data);
                EXPECT_EQ(CountOnStream(Decoder(Base64Alphabet::kStandard), wrapped).count, n);
            }
        }
    }
    // A run of blanks longer than a chunk inside one group.
    const std::string spread = "YW" + std::string(10000, ' ') + "\r\n" + std::string(9000, '\t') + "Jj";
    test::CodecRun run = RunOnStream(Decoder(Base64Alphabet::kStandard), spread);
    EXPECT_EQ(run.rc, kMimeOk);
    EXPECT_EQ(run.out, "abc");
    // An invalid character after a group split by a chunk edge is still found, and what was
    // decoded before it stays written.
    std::string split = std::string(8190, 'A') + "\r\n" + "QUJD" + "*";
    run = RunOnStream(Decoder(Base64Alphabet::kStandard), split);
    EXPECT_EQ(run.rc, kMimeBadArgument);
    EXPECT_EQ(run.out.size(), 8190u / 4 * 3 + 3);
}

TEST(DecodeBase64Test, FullOutputReturnsItsCodeWithTheExactCount) {
    const std::string data = test::RandomBytes(5000, 3);
    const std::string encoded = RunOnStream(Encoder(Base64Alphabet::kStandard, true), data).out;
    for (uint32_t capacity : {1u, 2u, 3u, 4u, 4096u, 4999u}) {
        SCOPED_TRACE(capacity);
        test::CodecRun run = RunOnStream(Decoder(Base64Alphabet::kStandard), encoded, capacity);
        EXPECT_EQ(run.rc, kMimeOutputFull);
        EXPECT_EQ(run.count, capacity);
        EXPECT_TRUE(run.out == data.substr(0, capacity));
    }
    // A full output is reported before an invalid character further on.
    test::CodecRun run = RunOnStream(Decoder(Base64Alphabet::kStandard), "YWJjYWJj*", 2);
    EXPECT_EQ(run.rc, kMimeOutputFull);
}

TEST(DecodeBase64Test, ModifiedDataCountsWithoutWriting) {
    const std::string text = "+,8AYQ";
    DataDescriptor in = test::MemoryInput(text);
    uint32_t count = 0;
    EXPECT_EQ(DecodeModifiedBase64Data(&count, &in, 0), kMimeOk);
    EXPECT_EQ(count, 4u);
    DataDescriptor empty{};
    empty.kind = kDataMemory;
    EXPECT_EQ(DecodeModifiedBase64Data(&count, &empty, 0), kMimeEmptyInput);
}

// Two whole groups reach 4 wanted bytes; the call stops right after them, before a line
// break or blank that follows, and blanks inside a group belong to it.
TEST(DecodeBase64BoundedTest, StopsAfterWholeGroupsAndContinues) {
    struct Case {
        std::string text;  // abc def ghi
        uint32_t left;     // input bytes not consumed by the first call
    } cases[] = {
        {"YWJjZGVm\r\nZ2hp", 6},
        {"YWJj ZG\r\nVm Z2hp", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DataDescriptor in = test::MemoryInput(c.text);
        std::vector<uint8_t> block(16);
        DataDescriptor out = test::MemoryOutput(&block);
        DataStream s;
        ASSERT_EQ(StreamOpen(&s, &out, &in), 1);
        uint32_t left = static_cast<uint32_t>(c.text.size());
        uint32_t wanted = 4;
        EXPECT_EQ(DecodeBase64Bounded(&wanted, &left, &s), kMimeOk);
        EXPECT_EQ(wanted, 6u);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), static_cast<int32_t>(c.text.size() - c.left));
        wanted = 100;
        EXPECT_EQ(DecodeBase64Bounded(&wanted, &left, &s), kMimeOk);
        EXPECT_EQ(wanted, 3u);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data()), 9), "abcdefghi");
        // Nothing left: 1 at once; no wanted count: -1.
        wanted = 5;
        EXPECT_EQ(DecodeBase64Bounded(&wanted, &left, &s), kMimeOk);
        left = 4;
        wanted = 0;
        EXPECT_EQ(DecodeBase64Bounded(&wanted, &left, &s), kMimeFailed);
        EXPECT_EQ(DecodeBase64Bounded(nullptr, &left, &s), kMimeFailed);
        StreamClose(&s);
    }
}

// Step by step over a buffered file: each call leaves the input just past
// what it consumed, so the steps together decode the whole body, also one
// wrapped at 73 columns with a blank before each line end.
TEST(DecodeBase64BoundedTest, StepsThroughABufferedFile) {
    const std::string data = test::RandomBytes(50000, 12);
    const std::string flat = RunOnStream(Encoder(Base64Alphabet::kStandard, false), data).out;
    std::string wrapped;
    for (size_t at = 0; at < flat.size(); at += 73)
        wrapped += flat.substr(at, 73) + " \r\n";
    for (const std::string& encoded :
         {RunOnStream(Encoder(Base64Alphabet::kStandard, true), data).out, wrapped}) {
    const std::string path = test::DevicePath("body.b64");
    test::WriteHostFile(path, "header\r\n" + encoded);
    DataDescriptor in = test::FileInput(path, 8);
    std::vector<uint8_t> block(data.size() + 8);
    DataDescriptor out = test::MemoryOutput(&block);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, &out, &in), 1);
    ASSERT_EQ(StreamBeginReadBuffer(&s), kMimeOk);
    uint32_t left = static_cast<uint32_t>(encoded.size());
    uint32_t total = 0;
    for (int calls = 0; left > 0 && calls < 1000; ++calls) {
        uint32_t wanted = 997;
        ASSERT_EQ(DecodeBase64Bounded(&wanted, &left, &s), kMimeOk);
        total += wanted;
        EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), static_cast<int32_t>(encoded.size() - left));
    }
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(total, data.size());
    EXPECT_TRUE(std::string(block.begin(), block.begin() + total) == data);
    StreamClose(&s);
    }
}

TEST(DecodeBase64BoundedTest, CountedInputEndsTheDecoding) {
    const std::string text = "YWJjYWJjYWJj";
    DataDescriptor in = test::MemoryInput(text);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, &in), 1);
    uint32_t left = 6;  // one group and a half: the half is a padded tail
    uint32_t wanted = 100;
    EXPECT_EQ(DecodeBase64Bounded(&wanted, &left, &s), kMimeOk);
    EXPECT_EQ(wanted, 4u);
    EXPECT_EQ(left, 0u);
    StreamClose(&s);
}

}  // namespace
}  // namespace mime

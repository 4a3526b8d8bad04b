#include "mime/quoted_printable.h"

#include <gtest/gtest.h>

#include "mime/mime_status.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::StreamCodec;

using test::CountOnStream;
using test::RunOnStream;

const StreamCodec kEncode = [](uint32_t* count, DataStream* s) {
    return EncodeQuotedPrintable(count, s);
};
const StreamCodec kBody = [](uint32_t* count, DataStream* s) {
    return DecodeQuotedPrintable(count, s, false);
};
const StreamCodec kHeader = [](uint32_t* count, DataStream* s) {
    return DecodeQuotedPrintable(count, s, true);
};
const StreamCodec kPercent = [](uint32_t* count, DataStream* s) { return DecodePercent(count, s); };

std::string As(int n) {
    return std::string(static_cast<size_t>(n), 'a');
}

TEST(EncodeQuotedPrintableTest, EscapesAndLineLengths) {
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain text", "plain text"},
        {As(100), As(75) + "=\r\n" + As(25)},
        {As(75), As(75)},
        {As(76), As(75) + "=\r\n" + "a"},
        // An escape that does not fit before column 76 moves to the next line.
        {As(73) + "\x01", As(73) + "=\r\n=01"},
        {As(74) + "=", As(74) + "=\r\n=3D"},
        {As(72) + "\x01" + "b", As(72) + "=01=\r\nb"},
        {"=?_\t", "=3D=3F=5F=09"},
        {"\xE9t\xE9", "=E9t=E9"},
        {"a\r\nb\r\n\r\n", "a\r\nb\r\n\r\n"},
        // RFC 2045 section 6.7: blanks that end a line or the input are encoded,
        // and so are DEL and line-break bytes that are not a CR LF pair.
        {"a b \r\nc", "a b=20\r\nc"},
        {"a  \r\n", "a =20\r\n"},
        {"end ", "end=20"},
        {" \r", " =0D"},
        {"\x7F", "=7F"},
        {"a\rb", "a=0Db"},
        {"a\nb", "a=0Ab"},
        {"a\n\r", "a=0A=0D"},
        {"\r\r\n", "=0D\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::CodecRun run = RunOnStream(kEncode, c.input);
        EXPECT_EQ(run.rc, kMimeOk);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(CountOnStream(kEncode, c.input).count, c.expected.size());
    }
}

// Every line at most 76 characters, none ends in a blank, and decoding gives
// the input back; over random bytes and over text-like input whose spaces and
// line breaks fall on every column and across the codec's chunk edges.
TEST(EncodeQuotedPrintableTest, LinesStayWithinTheLimitAndRoundTrip) {
    std::vector<std::string> inputs;
    for (uint32_t seed = 1; seed <= 20; ++seed)
        inputs.push_back(test::RandomBytes(300 * seed, seed));
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += (i % 7 == 0) ? " \r\n" : (i % 5 == 0 ? "  " : "word=");
    inputs.push_back(text);
    for (const std::string& input : inputs) {
        test::CodecRun run = RunOnStream(kEncode, input);
        ASSERT_EQ(run.rc, kMimeOk);
        size_t pos = 0;
        while (pos < run.out.size()) {
            size_t end = run.out.find("\r\n", pos);
            std::string l =
                run.out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            EXPECT_LE(l.size(), 76u) << l;
            if (!l.empty()) {
                EXPECT_NE(l.back(), ' ');
                EXPECT_NE(l.back(), '\t');
            }
            EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
            if (end == std::string::npos)
                break;
            pos = end + 2;
        }
        test::CodecRun back = RunOnStream(kBody, run.out);
        EXPECT_EQ(back.rc, kMimeOk);
        EXPECT_TRUE(back.out == input);
    }
}

// The encoder decides a space or a CR by the bytes after it, also when they
// arrive with the next internal chunk of 8,192 bytes.
TEST(EncodeQuotedPrintableTest, TrailingBlankAcrossTheChunkEdge) {
    for (size_t at = 8188; at <= 8193; ++at) {
        SCOPED_TRACE(at);
        std::string input(at, '\n');  // every byte escaped: =0A
        input += " \r\nx \r";
        test::CodecRun run = RunOnStream(kEncode, input);
        ASSERT_EQ(run.rc, kMimeOk);
        EXPECT_EQ(run.out.substr(run.out.size() - 10), "=20\r\nx =0D");
        test::CodecRun back = RunOnStream(kBody, run.out);
        EXPECT_TRUE(back.out == input);
    }
}

TEST(EncodeQuotedPrintableTest, FullOutputKeepsTheExactPrefix) {
    const std::string input = "caf\xE9 " + As(90);
    const std::string whole = RunOnStream(kEncode, input).out;
    for (uint32_t capacity : {1u, 4u, 5u, 76u, 78u}) {
        SCOPED_TRACE(capacity);
        test::CodecRun run = RunOnStream(kEncode, input, capacity);
        EXPECT_EQ(run.rc, kMimeOutputFull);
        EXPECT_EQ(run.count, capacity);
        EXPECT_EQ(run.out, whole.substr(0, capacity));
    }
}

TEST(DecodeQuotedPrintableTest, BodyAndHeaderModes) {
    struct Case {
        std::string input;
        std::string body;
        std::string header;
    } cases[] = {
        {"a_b", "a_b", "a b"},
        {"=4a=4A", "JJ", "JJ"},
        {"caf=E9", "caf\xE9", "caf\xE9"},
        {"soft=\r\nbreak", "softbreak", "softbreak"},
        {"soft=\nbreak", "softbreak", "softbreak"},
        // "=" not followed by two hexadecimal digits stays as it stands.
        {"a=zz", "a=zz", "a=zz"},
        {"=G1=1G", "=G1=1G", "=G1=1G"},
        {"==41", "=A", "=A"},
        {"=\rX", "=\rX", "=\rX"},
        {"1+1=2 ok", "1+1=2 ok", "1+1=2 ok"},
        // Too few characters after "=": the decoding ends there.
        {"abc=", "abc", "abc"},
        {"abc=4", "abc", "abc"},
        {"line\r\n", "line\r\n", "line\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::CodecRun body = RunOnStream(kBody, c.input);
        EXPECT_EQ(body.rc, kMimeOk);
        EXPECT_EQ(body.out, c.body);
        EXPECT_EQ(CountOnStream(kBody, c.input).count, c.body.size());
        test::CodecRun header = RunOnStream(kHeader, c.input);
        EXPECT_EQ(header.rc, kMimeOk);
        EXPECT_EQ(header.out, c.header);
    }
}

TEST(DecodeQuotedPrintableTest, EscapesAcrossTheChunkEdge) {
    // Put an escape at every position around the codec's 8,192-byte chunk.
    for (size_t at = 8185; at <= 8193; ++at) {
        SCOPED_TRACE(at);
        std::string input = As(static_cast<int>(at)) + "=41=\r\nb=\nc";
        test::CodecRun run = RunOnStream(kBody, input);
        EXPECT_EQ(run.rc, kMimeOk);
        EXPECT_EQ(run.out, As(static_cast<int>(at)) + "Abc");
    }
}

TEST(DecodeQuotedPrintableTest, FullOutputReturnsItsCodeWithTheExactCount) {
    test::CodecRun run = RunOnStream(kBody, "ab=43de", 3);
    EXPECT_EQ(run.rc, kMimeOutputFull);
    EXPECT_EQ(run.count, 3u);
    EXPECT_EQ(run.out, "abC");
}

TEST(DecodePercentTest, DecodesAndEndsQuietly) {
    struct Case {
        std::string input;
        uint32_t capacity;
        std::string expected;
    } cases[] = {
        {"%41%4a%4A", 0, "AJJ"},
        {"caf%C3%A9", 0, "caf\xC3\xA9"},
        {"100%zz", 0, "100%zz"},
        {"a%\r\nb", 0, "ab"},
        {"a_b", 0, "a_b"},
        {"a=41", 0, "a=41"},
        {"x%4", 0, "x"},
        // A byte the output doesn't take ends the decoding, still with 1.
        {"abcdef", 3, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::CodecRun run = RunOnStream(kPercent, c.input, c.capacity);
        EXPECT_EQ(run.rc, kMimeOk);
        EXPECT_EQ(run.out, c.expected);
    }
}

}  // namespace
}  // namespace mime

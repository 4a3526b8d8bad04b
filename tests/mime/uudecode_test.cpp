/*
 * Checks DecodeUuencode on small hand-made inputs, for the code, the bytes and the count of a
 * counting run, and on an output that is too small.
 */
#include "mime/uudecode.h"

#include <gtest/gtest.h>

#include "mime/mime_status.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::StreamCodec;

using test::RunOnStream;

const StreamCodec kUu = [](uint32_t* count, DataStream* s) { return DecodeUuencode(count, s, 0); };

TEST(DecodeUuencodeTest, LinesHeaderAndErrors) {
    // A line's first character minus 32 is its byte count: # is 3, and a grave accent or a blank
    // is 0 and ends the data. 0V%T gives 16, 54, 5 and 52, whose 24 bits are "Cat". N claims 46
    // bytes but has four characters behind it. The \x01 literal is split because "abc" would be
    // read as more hex digits.
    struct Case {
        std::string input;
        int32_t rc;
        std::string expected;
    } cases[] = {
        {"#0V%T\n", kMimeOk, "Cat"},
        {"#0V%T\r\n`\r\n", kMimeOk, "Cat"},
        {"begin 644 cat.txt\n#0V%T\n`\nend\n", kMimeOk, "Cat"},
        {"begin 644 cat.txt\r\n#0V%T\r\n \r\nend\r\n", kMimeOk, "Cat"},
        // A short last group, with its padding character and without it.
        {"!80``\n`\n", kMimeOk, "a"},
        {"!80\n`\n", kMimeOk, "a"},
        {"\"86(`\n#0V%T\n`\n", kMimeOk, "abCat"},
        {"#0V", kMimeBadArgument, ""},
        {"N0V%T\n", kMimeBadArgument, ""},
        {"#0V%", kMimeBadArgument, ""},
        {"begin 644 no-line-end", kMimeBadArgument, ""},
        {"\x01"
         "abc",
         kMimeBadArgument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::CodecRun run = RunOnStream(kUu, c.input);
        EXPECT_EQ(run.rc, c.rc);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(test::CountOnStream(kUu, c.input).count, c.expected.size());
    }
}

// Three bytes are decoded into room for two; those that fit stay in the output.
TEST(DecodeUuencodeTest, FullOutputIsReportedNotSuccess) {
    test::CodecRun run = RunOnStream(kUu, "#0V%T\n`\n", 2);
    EXPECT_EQ(run.rc, kMimeOutputFull);
    EXPECT_EQ(run.out, "Ca");
}

}  // namespace
}  // namespace mime

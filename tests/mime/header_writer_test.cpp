/*
 * Checks the functions that write MIME header lines into a fixed memory block. Output supplies the
 * block and its descriptor, each call adds bytes and a status, and Text() reads back what was
 * written. The status separates success (1), a refused argument (-7), a missing output (-10) and a
 * block that is too small (-1 or -3, depending on the function). The tests also pin how much of
 * the output survives a failure.
 */
#include "mime/header_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/mime/writer_fixture.h"

namespace mime {
namespace {

using test::Output;

// The two characters are 6 bytes in UTF-8, which makes the 8 base64 characters of the encoded
// word. No CR LF follows the value: ending the line is left to WriteMimeHeaderStart and
// AppendHeaderLine.
TEST(WriteHeaderLine, WritesNameAndEncodedValue) {
    Output out(256);
    ASSERT_EQ(WriteHeaderLine(&out.descriptor, "Subject", u"Hello"), 1);
    EXPECT_EQ(out.Text(), "Subject: Hello");

    Output jp(256);
    ASSERT_EQ(WriteHeaderLine(&jp.descriptor, "Subject", u"\u4ef6\u540d"), 1);
    EXPECT_EQ(jp.Text(), "Subject: =?UTF-8?B?5Lu25ZCN?=");

    // A null value is a valid empty field here, while WriteParamValueTo refuses one with -7.
    Output bare(256);
    ASSERT_EQ(WriteHeaderLine(&bare.descriptor, "X-Empty", nullptr), 1);
    EXPECT_EQ(bare.Text(), "X-Empty: ");
}

TEST(WriteHeaderLine, RefusesNamesThatWouldStartAnotherLine) {
    const char* const refused[] = {"Subject\r\nBcc", "Sub\nject", "Sub\rject", "Bcc: x"};
    for (const char* name : refused) {
        Output out(256);
        EXPECT_EQ(WriteHeaderLine(&out.descriptor, name, u"v"), -7) << name;
        // The name is checked before anything is written, so a refusal leaves no half line behind.
        EXPECT_EQ(out.descriptor.length, 0u) << name;
    }
    Output out(256);
    EXPECT_EQ(WriteHeaderLine(&out.descriptor, nullptr, u"v"), -7);
    EXPECT_EQ(WriteHeaderLine(nullptr, "Subject", u"v"), -10);
    // A value with a line break can't inject: it leaves as an encoded word.
    ASSERT_EQ(WriteHeaderLine(&out.descriptor, "Subject", u"x\r\nBcc: evil@example.com"), 1);
    EXPECT_EQ(test::FoldingProblems(out.Text(), 0), "") << out.Text();
    EXPECT_EQ(out.Text().find("Bcc"), std::string::npos);
}

TEST(WriteHeaderLine, FailsWhenTheBlockFillsUp) {
    // "Subject: " takes 9 of the 12 bytes, which leaves room for "Hel".
    Output out(12);
    EXPECT_EQ(WriteHeaderLine(&out.descriptor, "Subject", u"Hello there"), -1);
    EXPECT_EQ(out.Text(), "Subject: Hel");
}

TEST(WriteParamValueTo, QuotesAndEscapesTheValue) {
    Output out(256);
    ASSERT_EQ(WriteParamValueTo(&out.descriptor, " name", u"my \"best\" photo.jpg"), 1);
    EXPECT_EQ(out.Text(), " name=\"my \\\"best\\\" photo.jpg\"");
    Output jp(256);
    // The whole value is encoded, the ASCII ".jpg" included: 6 + 4 bytes give 16 base64
    // characters, and the quotes stay outside the encoded word.
    ASSERT_EQ(WriteParamValueTo(&jp.descriptor, " filename", u"\u5199\u771f.jpg"), 1);
    EXPECT_EQ(jp.Text(), " filename=\"=?UTF-8?B?5YaZ55yfLmpwZw==?=\"");
    EXPECT_EQ(WriteParamValueTo(&out.descriptor, nullptr, u"x"), -7);
    EXPECT_EQ(WriteParamValueTo(&out.descriptor, " name", nullptr), -7);
    EXPECT_EQ(WriteParamValueTo(nullptr, " name", u"x"), -10);
}

TEST(WriteMimeHeaderStart, GathersLinesBehindTheVersion) {
    Output out(256);
    const char* lines[] = {"From: a@example.com", "Subject: long\r\n\tcontinued"};
    ASSERT_EQ(WriteMimeHeaderStart(&out.descriptor, lines, 2), 1);
    EXPECT_EQ(out.Text(),
              "MIME-Version: 1.0\r\nFrom: a@example.com\r\nSubject: long\r\n\tcontinued\r\n");
    // ComposeMultipart takes this output directly as its header and refuses a header without a
    // tag, so the tag has to be set here.
    EXPECT_EQ(out.descriptor.tag, 0x4002u);

    Output none(64);
    ASSERT_EQ(WriteMimeHeaderStart(&none.descriptor, lines, 0), 1);
    EXPECT_EQ(none.Text(), "MIME-Version: 1.0\r\n");
}

TEST(WriteMimeHeaderStart, RefusesLinesThatWouldInjectOrEndTheHeader) {
    const char* const refused[] = {
        "Subject: x\r\nBcc: evil@example.com",  // a new field
        "Subject: x\nBcc: evil@example.com",    // a bare LF
        "Subject: x\rBcc: y",                   // a bare CR
        "Subject: x\r\n",                       // a trailing break: an empty line follows
        "Subject: x\r\n \r\nBody",              // a fold of blanks, then a new line
        "",                                     // an empty line ends the header
        "\r\n\tx",                              // starts with its break
    };
    for (const char* line : refused) {
        Output out(256);
        // The good line comes first to show that the lines are checked before the version line or
        // any other is written.
        const char* lines[] = {"From: a@example.com", line};
        EXPECT_EQ(WriteMimeHeaderStart(&out.descriptor, lines, 2), -7) << line;
        EXPECT_EQ(out.descriptor.length, 0u) << "nothing written for " << line;
    }
    Output out(64);
    const char* withNull[] = {"From: a@example.com", nullptr};
    EXPECT_EQ(WriteMimeHeaderStart(&out.descriptor, withNull, 2), -7);
    // The same array passes with a count of 1, because entries past the count are not looked at.
    EXPECT_EQ(WriteMimeHeaderStart(&out.descriptor, withNull, 1), 1);
    EXPECT_EQ(WriteMimeHeaderStart(&out.descriptor, nullptr, 1), -7);
    EXPECT_EQ(WriteMimeHeaderStart(nullptr, withNull, 1), -10);
}

TEST(WriteMimeHeaderStart, KeepsWhatFitInAFullBlock) {
    // The version line with its CR LF is 19 bytes, so 5 remain for "From:".
    Output out(24);
    const char* lines[] = {"From: a@example.com"};
    EXPECT_EQ(WriteMimeHeaderStart(&out.descriptor, lines, 1), -3);
    EXPECT_EQ(out.Text(), "MIME-Version: 1.0\r\nFrom:");
}

TEST(AppendHeaderLine, AddsLinesAfterTheData) {
    Output out(40);
    // Capacity and length both count from the offset, so 2 + 38 covers the whole 40-byte block and
    // the first line starts at byte 2.
    out.descriptor.offset = 2;
    out.descriptor.capacity = 38;
    ASSERT_EQ(AppendHeaderLine(&out.descriptor, "A: 1"), 1);
    ASSERT_EQ(AppendHeaderLine(&out.descriptor, "B: 2"), 1);
    EXPECT_EQ(out.descriptor.length, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.block.data()) + 2, 12), "A: 1\r\nB: 2\r\n");

    out.descriptor.length = 33;  // 5 bytes left: "C: 3" and CR LF need 6
    EXPECT_EQ(AppendHeaderLine(&out.descriptor, "C: 3"), -3);
    // An appended line goes in whole or not at all, unlike the cut output of WriteMimeHeaderStart.
    EXPECT_EQ(out.descriptor.length, 33u);
    EXPECT_EQ(AppendHeaderLine(&out.descriptor, ""), -7);
    EXPECT_EQ(AppendHeaderLine(&out.descriptor, nullptr), -7);
    EXPECT_EQ(AppendHeaderLine(&out.descriptor, "X: 1\r\nBcc: y"), -7);
    EXPECT_EQ(AppendHeaderLine(nullptr, "A: 1"), -10);
}

}  // namespace
}  // namespace mime

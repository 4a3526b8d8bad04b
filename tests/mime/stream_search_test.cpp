/*
 * Checks the text searches and the line, blank and span scans of a DataStream, over memory and,
 * around the window edge, over a buffered file as well. The usual course is to open a stream on a
 * descriptor, run one scan and ask StreamSeek with kSeekCurrent where the stream stands. The
 * searches store an absolute offset and leave the position alone, while the skips and spans move
 * it when they succeed. Descriptors point into the tests' strings, so each string has to outlive
 * its stream.
 */
#include "mime/stream_search.h"

#include <gtest/gtest.h>

#include "mime/mime_status.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

enum class Op { kFind, kFindNoCase, kFindCrLf, kFindLine, kFindLineNoCase };

// Gives the five searches one signature so that a table row can name its search. kFindCrLf ignores
// the text, and its row passes nullptr.
int32_t Search(Op op, uint32_t* offset, DataStream* s, const char* text) {
    switch (op) {
        case Op::kFind:
            return StreamFind(offset, s, text);
        case Op::kFindNoCase:
            return StreamFindNoCase(offset, s, text);
        case Op::kFindCrLf:
            return StreamFindCrLf(offset, s);
        case Op::kFindLine:
            return StreamFindLine(offset, s, text);
        case Op::kFindLineNoCase:
            return StreamFindLineNoCase(offset, s, text);
    }
    return 0;
}

TEST(StreamFindTest, FindsFromTheCurrentPositionAndRestoresIt) {
    // "From:" is at 13, "from:" at 24, the empty line at 33 and the second "From:" at 40. The CR
    // LF pairs begin at 11, 22, 31 and 33.
    const std::string headers = "Subject: hi\r\nFrom: a@b\r\nfrom: c\r\n\r\nbody From: x";
    // Start 12 is the LF of the first pair, so the CR LF search has to go on to 22. The "ject" row
    // shows that a line search takes the current position for a line start, even in the middle of
    // a word.
    struct Case {
        Op op;
        const char* text;
        int32_t start;
        int32_t rc;
        // Counted from the start of the stream, not from the row's start: "From" searched from 14
        // gives 40, not 26. Not checked when the search fails.
        uint32_t offset;
    } cases[] = {
        {Op::kFind, "From", 0, kMimeOk, 13},
        {Op::kFind, "From", 14, kMimeOk, 40},
        {Op::kFind, "from", 0, kMimeOk, 24},
        {Op::kFindNoCase, "FROM", 14, kMimeOk, 24},
        {Op::kFind, "To:", 0, kMimeFailed, 0},
        {Op::kFind, "", 0, kMimeFailed, 0},
        {Op::kFindCrLf, nullptr, 12, kMimeOk, 22},
        {Op::kFindLine, "Subject", 0, kMimeOk, 0},  // at the position, no CR LF before it
        {Op::kFindLine, "From:", 0, kMimeOk, 13},
        {Op::kFindLine, "From:", 14, kMimeFailed, 0},  // "body From:" is not at a line start
        {Op::kFindLineNoCase, "FROM:", 14, kMimeOk, 24},
        {Op::kFindLine, "\r\n", 0, kMimeOk, 33},  // the empty line
        {Op::kFindLine, "ject", 3, kMimeOk, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text != nullptr ? c.text : "CRLF") + " from " +
                     std::to_string(c.start));
        DataDescriptor in = test::MemoryInput(headers);
        DataStream s;
        ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
        ASSERT_EQ(StreamSeek(&s, c.start, kSeekSet), c.start);
        // No row expects this value, so a search that succeeds without storing an offset is
        // noticed.
        uint32_t offset = 12345;
        EXPECT_EQ(Search(c.op, &offset, &s, c.text), c.rc);
        if (c.rc == kMimeOk) {
            EXPECT_EQ(offset, c.offset);
        }
        // Holds for failing rows too: a search that reads to the end must still put the position
        // back.
        EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), c.start);
        StreamClose(&s);
    }
}

TEST(StreamFindTest, TextLongerThanTheInputFailsAtOnce) {
    const std::string inBytes = "abc";
    DataDescriptor in = test::MemoryInput(inBytes);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
    uint32_t offset = 0;
    EXPECT_EQ(StreamFind(&offset, &s, "abcd"), kMimeFailed);
    EXPECT_EQ(StreamFindLine(&offset, &s, "abcd"), kMimeFailed);
    EXPECT_EQ(StreamFind(nullptr, &s, "a"), kMimeNoResultPointer);
    EXPECT_EQ(StreamFind(&offset, &s, nullptr), kMimeFailed);
    StreamClose(&s);
}

// Matches that straddle the 32 KiB window edge, in memory and in a buffered
// file, found at every alignment around the edge.
TEST(StreamFindTest, FindsAcrossTheWindowEdge) {
    const std::string path = test::DevicePath("edge.bin");
    // The marker has 8 bytes. At kStreamChunkSize - 9 it ends one byte short of the edge, at - 1
    // its CR and LF lie on different sides, and at + 1 it starts one byte past the edge.
    for (uint32_t at = kStreamChunkSize - 9; at <= kStreamChunkSize + 1; ++at) {
        SCOPED_TRACE(at);
        std::string data(100000, 'x');
        data.replace(at, 8, "\r\nBound:");
        data.replace(70000, 8, "\r\nBound:");
        test::WriteHostFile(path, data);
        DataDescriptor memory = test::MemoryInput(data);
        DataDescriptor file = test::FileInput(path);
        for (DataDescriptor* in : {&memory, &file}) {
            DataStream s;
            ASSERT_EQ(StreamOpen(&s, nullptr, in), kMimeOk);
            if (in == &file) {
                ASSERT_EQ(StreamBeginReadBuffer(&s), kMimeOk);
            }
            uint32_t offset = 0;
            EXPECT_EQ(StreamFind(&offset, &s, "Bound:"), kMimeOk);
            // The line search also reports the text and not the CR LF in front of it, so both give
            // at + 2; StreamFindCrLf gives at.
            EXPECT_EQ(offset, at + 2);
            EXPECT_EQ(StreamFindLine(&offset, &s, "Bound:"), kMimeOk);
            EXPECT_EQ(offset, at + 2);
            EXPECT_EQ(StreamFindCrLf(&offset, &s), kMimeOk);
            EXPECT_EQ(offset, at);
            // The B of the first marker is at + 2. From at + 3 it can't match again, so the search
            // must reach the marker at 70000, whose text starts at 70002.
            ASSERT_EQ(StreamSeek(&s, static_cast<int32_t>(at) + 3, kSeekSet),
                      static_cast<int32_t>(at) + 3);
            EXPECT_EQ(StreamFindLineNoCase(&offset, &s, "BOUND:"), kMimeOk);
            EXPECT_EQ(offset, 70002u);
            EXPECT_EQ(StreamFind(&offset, &s, "missing"), kMimeFailed);
            EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), static_cast<int32_t>(at) + 3);
            StreamClose(&s);
        }
    }
}

TEST(StreamScanTest, SkipLineAndBlanks) {
    // The blanks are at 5 to 7, "two" at 8, the second CR LF at 11, "last" at 13 and the closing
    // blanks at 17 to 19.
    const std::string inBytes = "one\r\n \t two\r\nlast   ";
    DataDescriptor in = test::MemoryInput(inBytes);
    DataStream s;
    ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
    EXPECT_EQ(StreamSkipLine(&s), kMimeOk);
    EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), 5);
    EXPECT_EQ(StreamSkipBlanks(&s), 3);
    EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), 8);
    // Standing on a non-blank is a success with nothing skipped, unlike the -1 for blanks that run
    // to the end.
    EXPECT_EQ(StreamSkipBlanks(&s), 0);
    EXPECT_EQ(StreamSkipLine(&s), kMimeOk);
    EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), 13);
    // No CR LF left: the position stays.
    EXPECT_EQ(StreamSkipLine(&s), kMimeFailed);
    EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), 13);
    EXPECT_EQ(StreamSeek(&s, 4, kSeekCurrent), 17);
    EXPECT_EQ(StreamSkipBlanks(&s), -1);  // the data ends in blanks
    StreamClose(&s);
}

// A span returns the number of bytes before the character that stops it. Data that ends first
// gives -1, even if all of it matched, as "123" does against the digits.
TEST(StreamScanTest, Spans) {
    enum class Kind { kUntil, kWhile, kDelimiter };
    // Delimiters inside quotes or after a backslash don't count: in a\,b, c the comma at 2 is
    // passed over and the one at 4 ends the span.
    struct Case {
        Kind kind;
        std::string data;
        const char* set;
        int32_t rc;
    } cases[] = {
        {Kind::kUntil, "name=value", "=;", 4},
        {Kind::kUntil, "=value", "=", 0},
        {Kind::kUntil, "no end", ";", -1},
        {Kind::kUntil, "abc", "", -1},
        {Kind::kUntil, "abc", nullptr, -1},
        {Kind::kWhile, "  \tx", " \t", 3},
        {Kind::kWhile, "123", "0123456789", -1},
        {Kind::kWhile, std::string(600, 'a') + "b", "a", 600},
        {Kind::kDelimiter, "\"a,b\" <x>, y", ",", 9},
        {Kind::kDelimiter, "\"a\\\",b\", c", ",", 7},
        {Kind::kDelimiter, "a\\,b, c", ",", 4},
        {Kind::kDelimiter, "\"open, never closed", ",", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        DataDescriptor in = test::MemoryInput(c.data);
        DataStream s;
        ASSERT_EQ(StreamOpen(&s, nullptr, &in), kMimeOk);
        int32_t rc = c.kind == Kind::kUntil   ? StreamSpanUntil(&s, c.set)
                     : c.kind == Kind::kWhile ? StreamSpanWhile(&s, c.set)
                                              : StreamSpanToDelimiter(&s, c.set, '"');
        EXPECT_EQ(rc, c.rc);
        // The stream was just opened at 0, so the span's length is also its new position.
        if (rc >= 0) {
            EXPECT_EQ(StreamSeek(&s, 0, kSeekCurrent), rc);
        }
        StreamClose(&s);
    }
}

}  // namespace
}  // namespace mime

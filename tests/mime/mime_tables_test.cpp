/*
 * Checks the lookup tables for charsets, media types and transfer encodings, and the helpers that
 * sort and write 16-bit text. The table tests go from id to row and from name to id, and pin what
 * unknown ids and names give. The writer's default charset is state that outlasts a call, so its
 * test confirms after the refused settings that UTF-8 is still in force. The text tests write
 * through a DataStream over a small block to reach the point where the output is full.
 */
#include "mime/mime_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/header_text.h"
#include "mime/mime_status.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

TEST(CharsetTableTest, RowsHoldTheirIds) {
    // Ids start at 1 and rows at 0, so a row out of order would break each lookup that goes
    // through CharsetRowOf.
    for (uint32_t k = 1; k <= kCharsetCount; ++k) {
        EXPECT_EQ(kCharsetTable[k - 1].id, k);
        EXPECT_EQ(CharsetRowOf(k), k - 1);
    }
    // Ids outside the table fall back to row 0, which is also the row of id 1. The result can be
    // used as an index, but it doesn't tell whether the id was known.
    EXPECT_EQ(CharsetRowOf(0), 0u);
    EXPECT_EQ(CharsetRowOf(99), 0u);
    EXPECT_EQ(kCharsetTable[6].encoding, kEncoding7bit);
    EXPECT_EQ(kCharsetTable[10].encoding, kEncoding7bit);
    EXPECT_EQ(kCharsetTable[2].encoding, kEncodingBase64);
    for (uint32_t id = 0; id < 4; ++id)
        EXPECT_EQ(kTransferEncodingTable[id].id, id);
}

TEST(CharsetTableTest, CharsetIdFromName) {
    const std::string long65(65, 'U');
    // A length of 0 means the name runs to its terminator; otherwise that many characters are
    // compared. Shortened names such as "UTF" match, but "UTF" with length 5 doesn't, nor does a
    // name with something added. A length of 65 is refused, whether counted or passed in.
    struct Case {
        const char* name;
        uint32_t n;
        int32_t rc;
        uint32_t id;
    } cases[] = {
        {"UTF-8", 0, kMimeOk, 2},
        {"utf-8", 0, kMimeOk, 2},
        {"UTF", 0, kMimeOk, 2},
        {"UTF-8; format=flowed", 5, kMimeOk, 2},
        {"US-ASCII", 0, kMimeOk, 11},
        {"us", 0, kMimeOk, 11},
        {"UTF-8X", 0, kMimeFailed, 0},
        {"ISO-8859-1", 0, kMimeFailed, 0},
        {"UTF", 5, kMimeFailed, 0},
        {long65.c_str(), 0, kMimeBadArgument, 0},
        {"UTF-8", 65, kMimeBadArgument, 0},
        {"", 0, kMimeBadArgument, 0},
        {nullptr, 0, kMimeBadArgument, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        uint32_t id = 0;
        EXPECT_EQ(CharsetIdFromName(&id, c.name, c.n), c.rc);
        if (c.rc == kMimeOk) {
            EXPECT_EQ(id, c.id);
        }
    }
    EXPECT_EQ(CharsetIdFromName(nullptr, "UTF-8", 0), kMimeBadArgument);
}

TEST(CharsetTableTest, WriterCharsetTakesOnlyWritableCharsets) {
    EXPECT_EQ(DefaultCharset(), kCharsetUtf8);
    // US-ASCII has a row and can be found by name, but it is refused as a charset to write with.
    EXPECT_EQ(SetDefaultCharsetByName("US-ASCII"), kMimeFailed);
    EXPECT_EQ(DefaultCharset(), kCharsetUtf8);
    EXPECT_EQ(SetDefaultCharsetByName("ISO-8859-1"), kMimeFailed);
    EXPECT_EQ(SetDefaultCharsetByName("utf-8"), kMimeOk);
    EXPECT_EQ(SetDefaultCharsetByName(nullptr), kMimeOk);
    EXPECT_EQ(DefaultCharset(), kCharsetUtf8);
    struct Case {
        uint32_t id;
        int32_t rc;
    } cases[] = {{0, kMimeOk},     {1, kMimeFailed},  {2, kMimeOk},
                 {7, kMimeFailed}, {11, kMimeFailed}, {99, kMimeFailed}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetDefaultCharset(c.id), c.rc) << c.id;
        EXPECT_EQ(DefaultCharset(), kCharsetUtf8) << c.id;
    }
}

TEST(MediaTypeTableTest, NamesByIdAndMultipartBit) {
    // The names end in ";" so that a parameter can follow directly. A null name means there is
    // none to write for that id, even where the id has a constant.
    struct Case {
        uint32_t id;
        const char16_t* name;
    } cases[] = {
        {kMediaTextPlain, u"text/plain;"},
        {kMediaImageJpeg, u"image/jpeg;"},
        {kMediaImageBmp, nullptr},
        {kMediaOctetStream, u"application/octet-stream;"},
        {kMediaMultipartRelated, u"multipart/related;"},
        {kMediaMultipartOther, nullptr},
        {0x3000, nullptr},
    };
    for (const Case& c : cases) {
        const char16_t* name = MediaTypeName(c.id);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << std::hex << c.id;
        } else {
            ASSERT_NE(name, nullptr) << std::hex << c.id;
            EXPECT_EQ(std::u16string(name), std::u16string(c.name));
        }
    }
    for (const MediaTypeRow& row : kMediaTypeTable) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The comparison below then checks the bit in both directions.
        bool multipart = std::string(row.name).rfind("multipart/", 0) == 0;
        EXPECT_EQ((row.id & kMediaMultipartBit) != 0, multipart) << row.name;
    }
    EXPECT_EQ(std::u16string(TransferEncodingName(kEncodingBase64)), u"base64");
    EXPECT_EQ(TransferEncodingName(kEncoding8bit), nullptr);
    EXPECT_EQ(TransferEncodingName(kEncodingPercent), nullptr);
}

TEST(ClassifyTextRunTest, RunsOfPrintableAsciiAndTheRest) {
    // Eight units with the terminator at index 8. A result of 0 means printable ASCII and 1 means
    // the rest, and a start on the terminator is refused with the length set to 0.
    const char16_t text[] = u"ab\u00e9\u4e2d cd\x01";
    struct Case {
        uint32_t start;
        int32_t rc;
        uint32_t length;
    } cases[] = {
        {0, 0, 2},  // "ab" before the first non-ASCII unit
        {2, 1, 2},  // the two non-ASCII units
        {4, 0, 3},  // " cd"
        {7, 1, 1},  // a control unit is not printable
        {8, kMimeBadArgument, 0},
    };
    for (const Case& c : cases) {
        uint32_t length = 99;
        EXPECT_EQ(ClassifyTextRun(&length, text, c.start), c.rc) << c.start;
        EXPECT_EQ(length, c.length) << c.start;
    }
    // The distance to the terminator is bounded: 1,048,576 units are refused, while starting 2
    // units later leaves 1,048,574 and passes.
    std::u16string endless(1048576, u'x');
    uint32_t length = 0;
    EXPECT_EQ(ClassifyTextRun(&length, endless.c_str(), 0), kMimeBadArgument);
    EXPECT_EQ(ClassifyTextRun(&length, endless.c_str(), 2), 0);
    EXPECT_EQ(length, 1048574u);
}

struct LowBytesRun {
    int32_t rc;
    std::string out;
};

// Writes the units through a stream over a block of `capacity` bytes. The result is cut to
// s.written, so it holds just the bytes that were put out, also when the writer stopped early.
LowBytesRun WriteUnits(const std::u16string& units, uint32_t capacity, bool escaped) {
    std::vector<uint8_t> block(capacity);
    DataDescriptor out = test::MemoryOutput(&block);
    DataStream s;
    EXPECT_EQ(StreamOpen(&s, &out, nullptr), 1);
    auto n = static_cast<uint32_t>(units.size());
    int32_t rc = escaped ? WriteLowBytesEscaped(&s, units.data(), n, '"')
                         : WriteLowBytes(&s, units.data(), n);
    LowBytesRun run{rc, std::string(reinterpret_cast<char*>(block.data()), s.written)};
    StreamClose(&s);
    return run;
}

TEST(WriteLowBytesTest, WritesLowBytesAndStopsWhenFull) {
    // U+0141 loses its high byte and comes out as 0x41.
    LowBytesRun plain = WriteUnits(u"ab\u0141c", 16, false);
    EXPECT_EQ(plain.rc, 1);
    // The literal is split because "\x41c" would be read as one longer hex escape.
    EXPECT_EQ(plain.out,
              "ab\x41"
              "c");
    LowBytesRun full = WriteUnits(u"abcdef", 4, false);
    EXPECT_EQ(full.rc, 0);
    EXPECT_EQ(full.out, "abcd");
    // The backslash is escaped as well as the quote that was asked for.
    LowBytesRun escaped = WriteUnits(u"say \"hi\" \\o/", 32, true);
    EXPECT_EQ(escaped.rc, 1);
    EXPECT_EQ(escaped.out, "say \\\"hi\\\" \\\\o/");
    // The output fills up between the backslash and its byte.
    LowBytesRun cut = WriteUnits(u"a\"b", 2, true);
    EXPECT_EQ(cut.rc, 0);
    EXPECT_EQ(cut.out, "a\\");
    std::u16string many(2000, u'z');
    EXPECT_EQ(WriteUnits(many, 2000, false).out.size(), 2000u);
    EXPECT_EQ(WriteUnits(many, 1500, true).rc, 0);
}

}  // namespace
}  // namespace mime

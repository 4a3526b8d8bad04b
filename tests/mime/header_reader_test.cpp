/*
 * Checks the path from a raw message to its header facts: cutting off the header section, finding
 * a field in it, taking the leading token or a parameter from the field's value, and mapping the
 * results to media type, transfer encoding and boundary. The output descriptor decides how a
 * result is delivered: one copied from the input is moved to point at the value in place, while
 * one on a separate block receives a copy. The tests pin down both forms, the status for each kind
 * of failure, and the exact size limits. The text helpers for quotes, spaces and lengths come
 * last.
 */
#include "mime/header_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "tests/mime/reader_fixture.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::Crlf;
using test::MemoryInput;
using test::MemoryOutput;

struct Field {
    int32_t rc;
    std::string value;
};

// Mode 0 takes the first field of that name and mode 1 joins all of them with commas. The value is
// returned whatever the status, which lets a test see how much was written before the block ran
// full.
Field ReadField(const DataDescriptor& header, const char* name, uint32_t mode,
                uint32_t room = 512) {
    std::vector<uint8_t> block(room);
    DataDescriptor out = MemoryOutput(&block);
    int32_t rc = GetHeaderField(&out, &header, name, mode);
    return {rc, std::string(block.begin(), block.begin() + out.length)};
}

// A null name asks for the leading token of the value instead of a parameter.
Field ReadParameter(const std::string& value, const char* name, uint32_t room = 512) {
    DataDescriptor in = MemoryInput(value);
    std::vector<uint8_t> block(room);
    DataDescriptor out = MemoryOutput(&block);
    int32_t rc = GetHeaderParameter(&out, &in, name);
    return {rc, std::string(block.begin(), block.begin() + out.length)};
}

// Each line sets a trap: a name in lower case, a folded value, a repeated field, a blank before
// the colon, an empty value, and a field look-alike in the body that lies beyond the section.
const std::string kHeader = Crlf(
    "Received: from a\n"
    "subject: Hello\n"
    "\tworld\n"
    "Received: from b\n"
    "X-Spaced : no\n"
    "X-Empty:\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "Subject: in the body\n");

TEST(HeaderFieldTest, FindsValuesAsTheyStand) {
    struct Case {
        const char* name;
        uint32_t mode;
        int32_t rc;
        std::string value;
    } cases[] = {
        {"Subject", 0, kMimeOk, Crlf("Hello\n\tworld")},  // lower-case name, fold kept
        {"Received", 0, kMimeOk, "from a"},
        {"Received", 1, kMimeOk, "from a,from b"},
        {"X-Spaced", 0, kMimeFieldNotFound, ""},  // a blank before the colon
        {"X-Empty", 0, kMimeOk, ""},
        {"Missing", 0, kMimeFieldNotFound, ""},
        {"Received", 2, kMimeBadArgument, ""},
        {"", 0, kMimeBadArgument, ""},
    };
    DataDescriptor section = MemoryInput(kHeader);
    // Input and output are the same descriptor, so the split narrows it in place from the whole
    // message to the header.
    ASSERT_EQ(SplitHeaderSection(&section, &section), kMimeOk);
    for (const Case& c : cases) {
        Field f = ReadField(section, c.name, c.mode);
        EXPECT_EQ(f.rc, c.rc) << c.name << " mode " << c.mode;
        EXPECT_EQ(f.value, c.value) << c.name << " mode " << c.mode;
    }
    std::string longName(65, 'a');
    // Names may have up to 64 characters: 65 is a bad argument, while 64 is accepted and simply
    // not found.
    EXPECT_EQ(ReadField(section, longName.c_str(), 0).rc, kMimeBadArgument);
    EXPECT_EQ(ReadField(section, std::string(64, 'a').c_str(), 0).rc, kMimeFieldNotFound);
}

TEST(HeaderFieldTest, PointsIntoItsOwnInputAndReportsAFullOutput) {
    DataDescriptor section = MemoryInput(kHeader);
    ASSERT_EQ(SplitHeaderSection(&section, &section), kMimeOk);
    // A copy of the input descriptor asks for a result in place: only its offset and length
    // change, and no bytes are copied.
    DataDescriptor out = section;
    ASSERT_EQ(GetHeaderField(&out, &section, "Content-Type", 0), kMimeOk);
    EXPECT_EQ(kHeader.substr(out.offset, out.length), "text/plain; charset=utf-8");
    out = section;
    // The two Received values lie apart in the input, so a joined value can't be expressed as one
    // range of it and needs a block of its own.
    EXPECT_EQ(GetHeaderField(&out, &section, "Received", 1), kMimeBadArgument);

    Field f = ReadField(section, "Received", 1, 8);
    EXPECT_EQ(f.rc, kMimeOutputFull);
    // The first value and the comma take 7 of the 8 bytes, which leaves room for one letter of the
    // second.
    EXPECT_EQ(f.value, "from a,f");
}

TEST(HeaderFieldTest, ReadsTheSameFromAFileRegion) {
    std::string path = test::DevicePath("header.eml");
    // The four extra bytes in front make the region start at offset 4, so a reader that ignores
    // the offset would see "junk" first.
    std::string bytes = "junk" + kHeader;
    test::WriteHostFile(path, bytes);
    DataDescriptor file = test::FileInput(path, 4, static_cast<uint32_t>(kHeader.size()));
    DataDescriptor section = file;
    ASSERT_EQ(SplitHeaderSection(&section, &file), kMimeOk);
    // The section includes the empty line, hence the 4 for both line ends.
    EXPECT_EQ(section.length, kHeader.find("\r\n\r\n") + 4);
    EXPECT_EQ(section.tag, kTagHeaderSection);
    EXPECT_EQ(ReadField(section, "Received", 1).value, "from a,from b");
    EXPECT_EQ(ReadField(section, "Subject", 0).value, Crlf("Hello\n\tworld"));
}

TEST(HeaderSectionTest, CutsAtTheEmptyLine) {
    std::string noEnd = Crlf("Subject: x\nFrom: y\n");
    DataDescriptor in = MemoryInput(noEnd);
    DataDescriptor out = in;
    // Without an empty line there is no header section, even if every line is a proper field.
    EXPECT_EQ(SplitHeaderSection(&out, &in), kMimeBadArgument);

    std::string part = Crlf("Content-Type: text/plain\n\nbody\n");
    in = MemoryInput(part, kTagBodyPart);
    std::vector<uint8_t> block(64);
    // Here the output is a separate block, so the section is copied. The tag follows the input: a
    // body part yields a part header, where a message gave a header section.
    out = MemoryOutput(&block);
    ASSERT_EQ(SplitHeaderSection(&out, &in), kMimeOk);
    EXPECT_EQ(out.tag, kTagPartHeader);
    EXPECT_EQ(std::string(block.begin(), block.begin() + out.length),
              Crlf("Content-Type: text/plain\n\n"));
    std::vector<uint8_t> small(10);
    out = MemoryOutput(&small);
    // A section that doesn't fit has its own status, not the "full" one that field values report.
    EXPECT_EQ(SplitHeaderSection(&out, &in), kMimeOutputShort);

    uint32_t size = 0;
    ASSERT_EQ(GetHeaderSize(&size, &in), kMimeOk);
    // 24 characters of field, 2 for its line end and 2 for the empty line.
    EXPECT_EQ(size, 28u);
    std::string empty = Crlf("\nbody");
    in = MemoryInput(empty);
    ASSERT_EQ(GetHeaderSize(&size, &in), kMimeOk);
    // A header without fields is valid and consists of just the empty line.
    EXPECT_EQ(size, 2u);
}

// The token ends at the semicolon and loses the blanks and folds before it, but keeps those after
// it, as in "attachment ". Parameter names match whole and in either case, so xcharset is not
// charset. Quotes protect a semicolon, and a quoted empty value is found, whereas a name without
// "=" is not. The leading token may have 78 characters; 79 fails.
TEST(HeaderParameterTest, TakesTokensAndParameters) {
    struct Case {
        std::string value;
        const char* name;
        int32_t rc;
        std::string result;
    } cases[] = {
        {"text/plain; charset=utf-8", nullptr, kMimeOk, "text/plain"},
        {" \r\n\tattachment ; filename=a.txt", nullptr, kMimeOk, "attachment "},
        {"multipart/mixed; boundary=\"a;b\\\"c\"", "boundary", kMimeOk, "a;b\"c"},
        {"text/plain; CHARSET=\"us-ascii\" (comment)", "charset", kMimeOk, "us-ascii"},
        {"text/plain; format=flowed; charset=utf-8", "charset", kMimeOk, "utf-8"},
        {"text/plain; charset", "charset", kMimeFieldNotFound, ""},  // no "=": no value
        {"text/plain; charset=\r\n x", "charset", kMimeOk, "x"},
        {"text/plain; charset=\"\"", "charset", kMimeOk, ""},
        {"text/plain; charset = utf-8 ;x=1", "charset", kMimeOk, "utf-8"},
        {"text/plain; xcharset=1", "charset", kMimeFieldNotFound, ""},
        {"   ", nullptr, kMimeFieldNotFound, ""},
        {std::string(79, 'a'), nullptr, kMimeFailed, ""},
        {std::string(78, 'a'), nullptr, kMimeOk, std::string(78, 'a')},
    };
    for (const Case& c : cases) {
        Field f = ReadParameter(c.value, c.name);
        EXPECT_EQ(f.rc, c.rc) << c.value;
        EXPECT_EQ(f.value, c.result) << c.value;
    }
    EXPECT_EQ(ReadParameter("a; name=abcdef", "name", 4).rc, kMimeOutputFull);
    EXPECT_EQ(ReadParameter("a; name=x", std::string(65, 'n').c_str()).rc, kMimeBadArgument);
    std::string value = "a; b=c";
    DataDescriptor in = MemoryInput(value);
    DataDescriptor same = in;
    // Unlike a field, a parameter can't be delivered in place, so an output equal to the input is
    // refused.
    EXPECT_EQ(GetHeaderParameter(&same, &in, "b"), kMimeFailed);
}

// A missing Content-Type still stores text/plain but says so in its status. A missing encoding
// field means 7bit with plain success. A blank after the media type does no harm, yet "base64 " is
// unknown, and a 17-character encoding name fails outright instead of being unknown.
TEST(HeaderTypesTest, MediaTypeEncodingAndBoundary) {
    struct Case {
        std::string header;
        int32_t mediaRc;
        uint32_t media;
        int32_t encodingRc;
        uint32_t encoding;
    } cases[] = {
        {"Content-Type: image/pjpeg\n", kMimeOk, kMediaImageJpeg, kMimeOk, kEncoding7bit},
        {"Content-Type: IMAGE/PNG\nContent-Transfer-Encoding: BASE64\n", kMimeOk, kMediaImagePng,
         kMimeOk, kEncodingBase64},
        {"Content-Type: text\n", kMimeOk, kMediaTextPlain, kMimeOk, kEncoding7bit},
        {"Content-Type: text/plain ; charset=x\n", kMimeOk, kMediaTextPlain, kMimeOk, 0},
        {"Content-Type: video/mp4\nContent-Transfer-Encoding: x-token\n", kMimeUnknownMediaType, 0,
         kMimeUnknownEncoding, 0},
        {"Subject: none\nContent-Transfer-Encoding: quoted-printable\n", kMimeDefaultContentType,
         kMediaTextPlain, kMimeOk, kEncodingQuotedPrintable},
        {"Content-Type: multipart/report\nContent-Transfer-Encoding: 8bit; x\n", kMimeOk,
         kMediaMultipartOther, kMimeOk, kEncoding8bit},
        {"Content-Transfer-Encoding: base64 \n", kMimeDefaultContentType, kMediaTextPlain,
         kMimeUnknownEncoding, 0},
        {"Content-Transfer-Encoding: 12345678901234567\n", kMimeDefaultContentType, kMediaTextPlain,
         kMimeFailed, 0},
    };
    for (const Case& c : cases) {
        std::string message = Crlf(c.header + "\nbody\n");
        DataDescriptor in = MemoryInput(message);
        uint32_t media = 0;
        EXPECT_EQ(GetMediaType(&media, &in), c.mediaRc) << c.header;
        // The default status counts as an answer as well, so the stored type is checked for both.
        if (c.mediaRc == kMimeOk || c.mediaRc == kMimeDefaultContentType) {
            EXPECT_EQ(media, c.media) << c.header;
        }
        // Starts at 99 so that an expected encoding of 0 can't match by accident.
        uint32_t encoding = 99;
        EXPECT_EQ(GetTransferEncoding(&encoding, &in), c.encodingRc) << c.header;
        if (c.encodingRc == kMimeOk) {
            EXPECT_EQ(encoding, c.encoding) << c.header;
        }
    }
}

// The 900-character parameter stands before the boundary, so the reader has to get past it to find
// "zz".
TEST(HeaderTypesTest, LongContentTypeKeepsItsTypeAndBoundary) {
    std::string message = Crlf("Content-Type: multipart/mixed; name*0*=utf-8''" +
                               std::string(900, 'x') + ";\n boundary=\"zz\"\n\n--zz\n");
    DataDescriptor in = MemoryInput(message);
    uint32_t media = 0;
    EXPECT_EQ(GetMediaType(&media, &in), kMimeOk);
    EXPECT_EQ(media, kMediaMultipartMixed);
    char boundary[kBoundaryBufferSize];
    uint32_t headerSize = 0;
    ASSERT_EQ(GetBoundary(boundary, &headerSize, &in), kMimeOk);
    // The result carries the two leading dashes, ready to be compared with delimiter lines.
    EXPECT_STREQ(boundary, "--zz");
    // The body begins with the delimiter, so the header size equals the delimiter's position.
    EXPECT_EQ(headerSize, message.find("--zz"));
}

// The boundary parameter may have 72 characters, not counting the dashes; 73 is a bad argument. A
// Content-Type without the parameter gives "not found", which sets it apart from a message with no
// Content-Type at all.
TEST(HeaderTypesTest, BoundaryRules) {
    struct Case {
        std::string type;
        int32_t rc;
        const char* boundary;
    } cases[] = {
        {"multipart/mixed; boundary=\"=_a b\"", kMimeFailed, nullptr},
        {"multipart/mixed", kMimeFieldNotFound, nullptr},
        {"multipart/mixed; boundary=" + std::string(73, 'b'), kMimeBadArgument, nullptr},
        {"multipart/mixed; boundary=" + std::string(72, 'b'), kMimeOk, nullptr},
        {"multipart/mixed; boundary=\"==x==\"", kMimeOk, "--==x=="},
    };
    for (const Case& c : cases) {
        std::string message = Crlf("Content-Type: " + c.type + "\n\n");
        DataDescriptor in = MemoryInput(message);
        char boundary[kBoundaryBufferSize] = {};
        // The header size is optional, so null is allowed here, but not for the boundary itself.
        EXPECT_EQ(GetBoundary(boundary, nullptr, &in), c.rc) << c.type;
        if (c.boundary != nullptr) {
            EXPECT_STREQ(boundary, c.boundary);
        }
    }
    std::string noType = Crlf("Subject: x\n\n");
    DataDescriptor in = MemoryInput(noType);
    char boundary[kBoundaryBufferSize];
    EXPECT_EQ(GetBoundary(boundary, nullptr, &in), kMimeFailed);
    EXPECT_EQ(GetBoundary(nullptr, nullptr, &in), kMimeNoResultPointer);
}

// Both text helpers work in place and only ever shorten. In "(x(y)z) w" the comment runs from the
// first "(" to the first ")", which leaves "z) w". Blanks around a removed comment stay, hence the
// two before d.
TEST(HeaderTextTest, QuotesCommentsAndSpaces) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"a\\\"b\" (c) d", "a\"b  d"},
        {"(x(y)z) w", "z) w"},  // comments don't nest
        {"a\\(b) c", "a\\ c"},  // outside quotes a backslash escapes nothing
        {"\"(not a comment)\"", "(not a comment)"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(StripQuotesAndComments(text.data()), kMimeOk);
        // The string object keeps its old size, so the comparison has to stop at the new closing
        // zero.
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    std::u16string spaces = u"  a   b c  ";
    EXPECT_EQ(CollapseSpaces16(spaces.data()), kMimeOk);
    // Leading spaces vanish and inner runs shrink to one, but one trailing space survives.
    EXPECT_EQ(std::u16string(spaces.c_str()), u"a b c ");
    // 65534 is the longest length reported. One more gives -1 here, but 0 in the 16-bit version.
    EXPECT_EQ(BoundedLength(std::string(65535, 'a').c_str()), -1);
    EXPECT_EQ(BoundedLength(std::string(65534, 'a').c_str()), 65534);
    EXPECT_EQ(BoundedLength16(std::u16string(65535, u'a').c_str()), 0);
}

}  // namespace
}  // namespace mime

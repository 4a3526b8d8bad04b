/*
 * Checks how a message is split into parts and how those parts are turned into names, bytes and
 * text. Most tests run a table of messages with the status and output expected of each, and many
 * read every message from memory and from a file region with BothForms. The first groups cover
 * finding delimiter lines and attachments, the later ones decoding a body and shaping text for
 * display. Several statuses come with output that can still be used, such as a missing closing
 * delimiter or a full output block, so the checks don't stop at kMimeOk.
 */
#include "mime/part_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/body_text.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "tests/mime/reader_fixture.h"
#include "tests/mime/stream_fixture.h"

namespace mime {
namespace {

using test::Crlf;
using test::Fixture;
using test::MemoryInput;
using test::MemoryOutput;
using test::Utf16Of;
using test::Utf8Of;

// A message without a multipart type counts as one part, and as an attachment only if its header
// says so, as in the next one.
const std::string kSingleText = Crlf("Subject: s\n\nhello\n");
const std::string kSingleAttachment = Crlf(
    "Content-Type: application/octet-stream\n"
    "Content-Disposition: attachment; filename=\"solo.bin\"\n"
    "Content-Transfer-Encoding: base64\n\naGk=\n");
// The header promises parts, but no delimiter line follows: counting gives kMimeFailed and finding
// a part gives kMimeNotMultipart.
const std::string kNoDelimiter =
    Crlf("Content-Type: multipart/mixed; boundary=zz\n\nno parts here\n");
// The empty line that ends a header is absent, which makes the input a bad argument rather than a
// message without parts.
const std::string kNoHeaderEnd = Crlf("Content-Type: multipart/mixed; boundary=zz\n");

// Base64 of the bytes, one line; with `groupsPerLine`, "\r\n" after every that
// many groups.
std::string Base64Of(const std::string& data, size_t groupsPerLine = 0) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Packs up to three bytes into the top of a 24-bit value and takes four 6-bit digits from it.
    // For "hi" the value is 0x686900, and the digits 26, 6 and 36 give "aGk", followed by one "=".
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = 0;
        size_t k = 0;
        for (; k < 3 && i + k < data.size(); ++k)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(data[i + k])) << (16 - 8 * k);
        // After the loop above, k is the number of bytes in the group, and k bytes need k + 1
        // digits; the remaining places are padding.
        for (size_t j = 0; j < 4; ++j)
            encoded += j <= k ? kAlphabet[(v >> (18 - 6 * j)) & 63] : '=';
        // With 19 groups to a line, the break comes after the groups numbered 18, 37 and so on,
        // which makes lines of 76 characters.
        if (groupsPerLine != 0 && (i / 3) % groupsPerLine == groupsPerLine - 1)
            encoded += "\r\n";
    }
    return encoded;
}

// Each message is read from memory and from a file region behind 3 bytes of
// other data, and both must answer the same.
std::vector<DataDescriptor> BothForms(const std::string& bytes, std::string* path) {
    *path = test::DevicePath("message.eml");
    // With the message at offset 3, a reader that counted from the start of the file instead of
    // the region would show up at once.
    test::WriteHostFile(*path, "xyz" + bytes);
    return {MemoryInput(bytes), test::FileInput(*path, 3, static_cast<uint32_t>(bytes.size()))};
}

TEST(PartWalkTest, CountsPartsAndAttachments) {
    struct Case {
        std::string message;
        int32_t rc;
        uint32_t parts;
        uint32_t attachments;
    } cases[] = {
        {Fixture("three_parts.eml"), kMimeOk, 3, 1},  // the text/html attachment doesn't count
        {Fixture("missing_closing_delimiter.eml"), kMimeNoClosingDelimiter, 3, 2},
        {Fixture("nested_alternative.eml"), kMimeOk, 2, 0},  // nothing inside is looked at
        // Lines that begin with the delimiter but go on are body text; a nested multipart
        // whose boundary extends the outer one stays one part.
        {Fixture("boundary_prefix_in_body.eml"), kMimeOk, 2, 1},
        {Fixture("nested_boundary_extends_outer.eml"), kMimeOk, 2, 1},
        {kSingleText, kMimeOk, 1, 0},
        {kSingleAttachment, kMimeOk, 1, 1},
        {kNoDelimiter, kMimeFailed, 0, 0},
        {kNoHeaderEnd, kMimeBadArgument, 0, 0},
    };
    for (const Case& c : cases) {
        std::string path;
        for (const DataDescriptor& message : BothForms(c.message, &path)) {
            // Starting at 99 makes a count that the call never set visible, also where 0 is
            // expected.
            uint32_t parts = 99;
            uint32_t attachments = 99;
            ASSERT_EQ(CountParts(&parts, &attachments, &message), c.rc) << c.message;
            // A missing closing delimiter still gives valid counts; the other failures promise
            // nothing about them.
            if (c.rc == kMimeOk || c.rc == kMimeNoClosingDelimiter) {
                EXPECT_EQ(parts, c.parts) << c.message;
                EXPECT_EQ(attachments, c.attachments) << c.message;
            }
        }
    }
    DataDescriptor message = MemoryInput(kSingleText);
    EXPECT_EQ(CountParts(nullptr, nullptr, &message), kMimeNoResultPointer);
    uint32_t parts = 0;
    EXPECT_EQ(CountParts(&parts, nullptr, nullptr), kMimeNoInput);
}

TEST(PartWalkTest, TakesAttachmentNamesAndContent) {
    // The index counts attachments, not parts, so index 0 can be a later part of the message. An
    // index that is too high gives kMimeFailed in a multipart message, but kMimeBadArgument in a
    // message that is itself the attachment.
    struct Case {
        std::string message;
        uint32_t index;
        int32_t rc;
        std::string name;
        std::string content;
        uint32_t media;
    } cases[] = {
        {Fixture("three_parts.eml"), 0, kMimeOk, "one.bmp", "BM", kMediaImageBmp},
        {Fixture("three_parts.eml"), 1, kMimeFailed, "", "", 0},
        // The last part of a body without its closing delimiter is an attachment like the others.
        {Fixture("missing_closing_delimiter.eml"), 1, kMimeOk, "last.bin", "last",
         kMediaOctetStream},
        {kSingleAttachment, 0, kMimeOk, "solo.bin", "hi", kMediaOctetStream},
        {Fixture("boundary_prefix_in_body.eml"), 0, kMimeOk, "b.bin", "bin", kMediaOctetStream},
        {Fixture("nested_boundary_extends_outer.eml"), 0, kMimeOk, "outer.gif", "GIF",
         kMediaImageGif},
        {kSingleAttachment, 1, kMimeBadArgument, "", "", 0},
        {kSingleText, 0, kMimeFailed, "", "", 0},
    };
    for (const Case& c : cases) {
        std::string path;
        for (const DataDescriptor& message : BothForms(c.message, &path)) {
            std::vector<uint8_t> block(256);
            DataDescriptor out = MemoryOutput(&block);
            ASSERT_EQ(GetAttachmentName(&out, &message, c.index), c.rc) << c.message;
            if (c.rc != kMimeOk)
                continue;
            // The name is written in 16-bit units with its length in bytes, so it is converted
            // before the comparison.
            EXPECT_EQ(Utf8Of(block, out.length), c.name);
            EXPECT_EQ(out.tag, c.media);
            // The first call changed the length and the tag, so the descriptor is set up afresh
            // for the content.
            out = MemoryOutput(&block);
            ASSERT_EQ(ExtractAttachment(&out, &message, c.index), kMimeOk);
            EXPECT_EQ(std::string(block.begin(), block.begin() + out.length), c.content);
            EXPECT_EQ(out.tag, c.media);
        }
    }
}

// A base64 attachment wrapped at a width that isn't a multiple of 4, or with blanks before
// its line ends, comes out whole.
TEST(PartWalkTest, AttachmentWrappedAtAnyWidthComesOutWhole) {
    // 1,024 bytes leave one byte in the last group, so the text is 1,368 characters long and ends
    // in "==".
    const std::string data = test::RandomBytes(1024, 25);
    const std::string flat = Base64Of(data);
    // A width of 73 splits groups across line ends, and a width of 1 puts every character on its
    // own line, so the decoder has to carry an unfinished group over a break. The widths 60 and 76
    // keep the groups whole, the latter with blanks before the break.
    for (const auto& [width, end] : std::vector<std::pair<size_t, std::string>>{
             {73, "\r\n"}, {60, "\r\n"}, {76, "  \r\n"}, {73, "\t\r\n"}, {1, "\r\n"}}) {
        std::string body;
        for (size_t at = 0; at < flat.size(); at += width)
            body += flat.substr(at, width) + end;
        const std::string message = Crlf(
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nhi\n"
            "--b\nContent-Type: application/octet-stream\n"
            "Content-Disposition: attachment; filename=\"a.bin\"\n"
            "Content-Transfer-Encoding: base64\n\n") +
            body + Crlf("--b--\n");
        SCOPED_TRACE(std::to_string(width) + testing::PrintToString(end));
        std::string path;
        for (const DataDescriptor& in : BothForms(message, &path)) {
            std::vector<uint8_t> block(2048);
            DataDescriptor out = MemoryOutput(&block);
            ASSERT_EQ(ExtractAttachment(&out, &in, 0), kMimeOk);
            EXPECT_EQ(out.length, data.size());
            // Comparing inside EXPECT_TRUE keeps a failure from printing a kilobyte of random
            // bytes.
            EXPECT_TRUE(std::string(block.begin(), block.begin() + out.length) == data);
        }
    }
}

TEST(PartWalkTest, NameOutputTooSmallIsReported) {
    std::string message = Fixture("three_parts.eml");
    DataDescriptor in = MemoryInput(message);
    // "one.bmp" needs 14 bytes as 16-bit units, so 6 are too few. The content "BM" needs 2 and
    // gets 1 below. The two calls report the shortage with different codes.
    std::vector<uint8_t> block(6);
    DataDescriptor out = MemoryOutput(&block);
    EXPECT_EQ(GetAttachmentName(&out, &in, 0), kMimeOutputFull);
    out = MemoryOutput(&block);
    out.capacity = 1;
    EXPECT_EQ(ExtractAttachment(&out, &in, 0), kMimeOutputShort);
}

TEST(PartWalkTest, ListsEveryPartOnce) {
    std::string message = Fixture("missing_closing_delimiter.eml");
    DataDescriptor in = MemoryInput(message);
    // The list has fewer entries than the message has parts. The count still reports all three, so
    // a caller can tell that the list was cut, and the array is not written past its end.
    DataDescriptor list[2] = {};
    uint32_t count = 0;
    EXPECT_EQ(ListParts(list, 2, &count, &in), kMimeNoClosingDelimiter);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(list[0].tag, kTagBodyPart);
    // An entry holds no bytes of its own: it is an offset and a length in the message. The line
    // break before the next delimiter is not part of it.
    EXPECT_EQ(message.substr(list[0].offset, list[0].length),
              Crlf("Content-Type: text/plain; charset=utf-8\n\nfirst part"));
    EXPECT_EQ(message.substr(list[1].offset, 13), "Content-Type:");
}

// The text from `from` to the end of `through`, both found in `text`.
std::string Between(const std::string& text, const std::string& from, const std::string& through) {
    // Both strings have to occur in the text, with `through` at or after `from`; a missing one
    // would give a useless range.
    const size_t start = text.find(from);
    return text.substr(start, text.find(through, start) + through.size() - start);
}

TEST(FindPartTest, LocatesPartsByNumber) {
    const std::string three = Fixture("three_parts.eml");
    const std::string open = Fixture("missing_closing_delimiter.eml");
    const std::string prefix = Fixture("boundary_prefix_in_body.eml");
    const std::string nested = Fixture("nested_boundary_extends_outer.eml");
    // A number equal to the count of parts asks for what follows the closing delimiter, so 3 is
    // valid for three parts and 4 is not. Without a closing delimiter the last part runs to the
    // end of the data. An inner multipart comes back whole, with its own delimiters.
    struct Case {
        const std::string* message;
        uint32_t n;
        int32_t rc;
        std::string part;
    } cases[] = {
        {&three, 0, kMimeOk, Crlf("Content-Type: text/plain; charset=us-ascii\n\nfirst part")},
        {&three, 3, kMimeOk, Crlf("epilogue\n")},  // what follows the closing delimiter
        {&three, 4, kMimeNotMultipart, ""},
        {&three, 257, kMimeBadArgument, ""},
        {&open, 2, kMimeOk, open.substr(open.find("Content-Type: application"))},
        {&prefix, 0, kMimeOk,
         Crlf("Content-Type: text/plain; charset=us-ascii\n\nbefore\n--XXY is not a delimiter\n"
              "--XX-- neither is this\n--XX--junk\n--XXX\nafter")},
        {&prefix, 2, kMimeOk, Crlf("epilogue\n")},
        {&nested, 0, kMimeOk, Between(nested, "Content-Type: multipart/alternative", "--XX-inner--\r\n")},
        {&nested, 1, kMimeOk, Between(nested, "Content-Type: image/gif", "GIF")},
        {&kNoDelimiter, 0, kMimeNotMultipart, ""},
        {&kSingleText, 0, kMimeFailed, ""},  // no boundary at all
    };
    for (const Case& c : cases) {
        DataDescriptor in = MemoryInput(*c.message);
        // A copy of the input descriptor asks for a region of the same data, while the memory
        // block below asks for the bytes themselves. Both answers must name the same part. The
        // region is zeroed first, so that it can't pass with the values it was copied with.
        DataDescriptor pointed = in;
        pointed.offset = 0;
        pointed.length = 0;
        ASSERT_EQ(FindMultipartPart(&pointed, &in, c.n), c.rc) << c.n;
        std::vector<uint8_t> block(1024);
        DataDescriptor copied = MemoryOutput(&block);
        ASSERT_EQ(FindMultipartPart(&copied, &in, c.n), c.rc) << c.n;
        if (c.rc != kMimeOk)
            continue;
        EXPECT_EQ(c.message->substr(pointed.offset, pointed.length), c.part);
        EXPECT_EQ(std::string(block.begin(), block.begin() + copied.length), c.part);
        EXPECT_EQ(pointed.tag, kTagBodyPart);
    }
}

// RFC 2046 section 5.1.1: a delimiter line is "--" and the boundary followed only by blanks
// before its CR LF (or the end of the data); a closing one has "--" right after the boundary.
TEST(PartWalkTest, DelimiterLinesFollowTheWholeRule) {
    const std::string head = Crlf("Content-Type: multipart/mixed; boundary=b\n\n");
    // A line that fails the rule stays in the part as text, as "--b-" and "--b--x" do. A delimiter
    // at the very end closes the part before it but opens no new one, so the count stays at 1. A
    // lone CR is neither a blank nor a line end, so that line is refused.
    struct Case {
        const char* what;
        std::string body;
        int32_t rc;
        uint32_t parts;
        std::string first;  // the body of part 0, after its empty header line
    } cases[] = {
        {"blanks before the line end", Crlf("--b \t\n\none\n--b\t\n\ntwo\n--b--  \n"), kMimeOk, 2,
         "one"},
        {"first line of the body", Crlf("--b\n\none\n--b--\n"), kMimeOk, 1, "one"},
        {"closing at the very end", Crlf("--b\n\none\n") + "--b--", kMimeOk, 1, "one"},
        {"closing with blanks at the very end", Crlf("--b\n\none\n") + "--b-- ", kMimeOk, 1,
         "one"},
        {"delimiter at the very end", Crlf("--b\n\none\n") + "--b", kMimeNoClosingDelimiter, 1,
         "one"},
        {"only lines that go on", Crlf("--b\n\none\n--bb\n--b-\n--b--x\n--b x\n"),
         kMimeNoClosingDelimiter, 1, Crlf("one\n--bb\n--b-\n--b--x\n--b x\n")},
        {"a lone CR after the boundary", Crlf("--b\n\none\n") + "--b\r",
         kMimeNoClosingDelimiter, 1, Crlf("one\n") + "--b\r"},
        {"not at a line start", Crlf("--b\n\none --b\n--b--\n"), kMimeOk, 1, "one --b"},
        {"no delimiter line at all", Crlf("x--b\n--bx\n"), kMimeFailed, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = head + c.body;
        std::string path;
        for (const DataDescriptor& in : BothForms(message, &path)) {
            DataDescriptor list[4] = {};
            uint32_t count = 0;
            ASSERT_EQ(ListParts(list, 4, &count, &in), c.rc);
            EXPECT_EQ(count, c.parts);
            if (c.parts == 0)
                continue;
            DataDescriptor part = MemoryInput(message);
            std::vector<uint8_t> block(256);
            DataDescriptor copied = MemoryOutput(&block);
            ASSERT_EQ(FindMultipartPart(&copied, &part, 0), kMimeOk);
            // These parts have no header fields, so each begins with the empty line that ends its
            // header.
            EXPECT_EQ(std::string(block.begin(), block.begin() + copied.length), "\r\n" + c.first);
        }
    }
}

// A line that begins with the delimiter and goes on is passed over wherever it stands
// relative to the search's 32,768-byte windows, and the delimiter right after it is found.
TEST(PartWalkTest, RefusedDelimiterLinesAcrossSearchWindows) {
    const std::string head = Crlf("Content-Type: multipart/mixed; boundary=bnd\n\n");
    // The shifts move the CR LF and "--bndY", 8 bytes together, across the window's end one byte
    // at a time, so the line is split there at every possible place as well as lying wholly on
    // either side.
    for (int shift = -12; shift <= 12; ++shift) {
        // The search starts at the CR LF that ends the header, the filler 11 bytes later; the
        // CR LF before "--bndY" lands 4 + `shift` bytes before the first window's end.
        const size_t fill = static_cast<size_t>(32768 - 4 - 11 + shift);
        const std::string body = Crlf("--bnd\n\n") + std::string(fill, 'f') +
                                 Crlf("\n--bndY\nx\n--bnd\n\nsecond\n--bnd--\n");
        const std::string message = head + body;
        SCOPED_TRACE(shift);
        std::string path;
        for (const DataDescriptor& in : BothForms(message, &path)) {
            DataDescriptor list[4] = {};
            uint32_t count = 0;
            ASSERT_EQ(ListParts(list, 4, &count, &in), kMimeOk);
            ASSERT_EQ(count, 2u);
            // Offsets count from the start of the underlying data, so the region's own offset, 3
            // for the file, is taken off to index the message.
            const std::string first = message.substr(list[0].offset - in.offset, list[0].length);
            // The last 11 bytes are CR LF, "--bndY", CR LF and "x", which shows that the refused
            // line stayed in the first part.
            EXPECT_EQ(first.substr(first.size() - 11), Crlf("\n--bndY\nx"));
            EXPECT_EQ(message.substr(list[1].offset - in.offset, list[1].length),
                      Crlf("\nsecond"));
        }
    }
}

TEST(DecodeBodyTest, DecodesByTypeAndCharset) {
    // A part without a type is read as text/plain, and text without a charset as UTF-8. The room
    // is in bytes, so 6 bytes take three units. Text that doesn't fit gives kMimeOutputFull and
    // other types kMimeOutputShort. When the room runs out before a bad byte is reached, as with
    // "abcd\xFF" in 6 bytes, the full output is what gets reported.
    struct Case {
        std::string part;
        uint32_t room;
        int32_t rc;
        std::string text;  // UTF-8 of the 16-bit result for text/plain, else the bytes
        bool units;
    } cases[] = {
        {"Content-Type: text/plain\n\ncaf\xC3\xA9", 64, kMimeOk, "caf\xC3\xA9", true},
        {"Content-Type: text/plain; charset=\"US-ASCII\"\nContent-Transfer-Encoding: base64\n\n"
         "aGVsbG8=",
         64, kMimeOk, "hello", true},
        {"Content-Transfer-Encoding: quoted-printable\n\nx=C3=A9=\ny", 64, kMimeOk, "x\xC3\xA9y",
         true},
        {"Content-Type: text/plain; charset=iso-8859-1\n\nabc", 64, kMimeUnknownEncoding, "", true},
        {"Content-Type: text/plain\n\nabcdef", 6, kMimeOutputFull, "abc", true},
        {"Content-Type: text/plain\n\n\xFF", 64, kMimeUndecodableBody, "", true},
        // A character that can't be converted ends the text; what comes before it is kept.
        {"Content-Type: text/plain; charset=utf-8\n\nHello \xF0\x9F\x98\x80 see you", 64,
         kMimeUndecodableBody, "Hello ", true},
        {"Content-Transfer-Encoding: base64\n\nSGVsbG8g/yBzZWUgeW91", 64, kMimeUndecodableBody,
         "Hello ", true},
        {"Content-Type: text/plain; charset=us-ascii\n\nab\xC3\xA9", 64, kMimeUndecodableBody,
         "ab", true},
        {"Content-Type: text/plain\n\nabcd\xFF", 6, kMimeOutputFull, "abc", true},
        {"Content-Type: multipart/mixed; boundary=x\n\n--x--", 64, kMimeUnknownEncoding, "", false},
        {"Content-Type: image/gif\nContent-Transfer-Encoding: base64\n\nR0lG\nODk=", 64, kMimeOk,
         "GIF89", false},
        {"Content-Type: image/gif\nContent-Transfer-Encoding: base64\n\nR0lGODk=", 3,
         kMimeOutputShort, "GIF", false},
        {"Content-Type: image/gif\nContent-Transfer-Encoding: x-uu\n\nabc", 64, kMimeFailed, "",
         false},
        {"Content-Type: image/gif\n\n", 64, kMimeOk, "", false},
        {"Content-Type: text/html; charset=utf-8\n\n<b>\xC3\xA9</b>", 64, kMimeOk,
         "<b>\xC3\xA9</b>", false},
    };
    for (const Case& c : cases) {
        std::string part = Crlf(c.part);
        std::string path;
        for (const DataDescriptor& in : BothForms(part, &path)) {
            std::vector<uint8_t> block(c.room);
            DataDescriptor out = MemoryOutput(&block);
            ASSERT_EQ(DecodePartBody(&out, &in), c.rc) << c.part;
            // These four statuses leave usable output behind: the whole text, or what came before
            // the cut or the bad character.
            if (c.rc == kMimeOk || c.rc == kMimeOutputFull || c.rc == kMimeOutputShort ||
                c.rc == kMimeUndecodableBody) {
                std::string got = c.units ? Utf8Of(block, out.length)
                                          : std::string(block.begin(), block.begin() + out.length);
                EXPECT_EQ(got, Crlf(c.text)) << c.part;
            }
        }
    }
    std::string html = Crlf("Content-Type: text/html; charset=utf-8\n\nx");
    DataDescriptor in = MemoryInput(html);
    std::vector<uint8_t> block(8);
    DataDescriptor out = MemoryOutput(&block);
    ASSERT_EQ(DecodePartBody(&out, &in), kMimeOk);
    // An HTML body comes out as undecoded bytes, so the output has to name the charset they are
    // in.
    EXPECT_EQ(out.charset, kCharsetUtf8);
    DataDescriptor none{};
    EXPECT_EQ(DecodePartBody(&out, &none), kMimeNoInput);
}

TEST(DecodeBodyTest, LongTextIsCutAtTheDecodedLimit) {
    std::string text(200000, 'a');
    // The cut comes after kMaxTextBody bytes and leaves 0xC3 without its second byte. That half
    // character is dropped without an error, so kMaxTextBody - 1 units remain.
    text[kMaxTextBody - 1] = '\xC3';  // a character cut in two at the limit
    text[kMaxTextBody] = '\xA9';
    // 19 groups of 4 characters make lines of 76.
    const std::string encoded = Base64Of(text, 19);
    std::string part =
        Crlf("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n") + encoded;
    DataDescriptor in = MemoryInput(part);
    // A zeroed output descriptor makes the call measure only: it reports the room needed and
    // writes nothing.
    DataDescriptor counting{};
    ASSERT_EQ(DecodePartBody(&counting, &in), kMimeOk);
    std::vector<uint8_t> block(counting.length);
    DataDescriptor out = MemoryOutput(&block);
    ASSERT_EQ(DecodePartBody(&out, &in), kMimeOk);
    EXPECT_EQ(out.length, (kMaxTextBody - 1) * 2);
    // The measured size is one unit above what is written in this case, so it serves as room to
    // allocate and not as the exact length.
    EXPECT_EQ(counting.length, out.length + 2);
}

TEST(DisplayTextTest, PicksAndShapesTheText) {
    const std::string nested = Fixture("nested_alternative.eml");
    const std::string open = Fixture("missing_closing_delimiter.eml");
    const std::string htmlOnly = Crlf("Content-Type: text/html\n\n<p>x</p>\n");
    const std::string blanks = Crlf("Subject: s\n\n") + "a \r\n\tb  c\r\n";
    const std::string longText = Crlf("Subject: s\n\n") + std::string(3000, 'x');
    const std::string emoji =
        Crlf("Content-Type: text/plain; charset=utf-8\n\nHello \xF0\x9F\x98\x80 see you\n");
    const std::string badByte = Crlf("Subject: s\n\nHello \xFF see you\n");
    const std::string emojiInMixed = Crlf(
        "Content-Type: multipart/mixed; boundary=q\n\n--q\n"
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
        "SGVsbG8g8J+YgCBzZWUgeW91\n--q--\n");
    const std::string later = Crlf(
        "Content-Type: multipart/mixed; boundary=q\n\n--q\nContent-Type: image/gif\n\nGIF\n--q\n\n"
        "untyped text\n--q--\n");
    // The text comes from the first text/plain part, inside a nested multipart too, and a part
    // without a type counts as one. A cap of 0 means the built-in maximum, and a cap above that
    // maximum is refused. The flags are those of CollapseWhitespace16.
    struct Case {
        const std::string* message;
        uint32_t flags;
        uint32_t cap;
        uint32_t charset;
        int32_t rc;
        std::string text;
    } cases[] = {
        {&nested, 0, 0, kCharsetUtf16, kMimeOk, "caf\xC3\xA9 au lait"},
        {&nested, 0, 0, kCharsetUtf8, kMimeOk, "caf\xC3\xA9 au lait"},
        {&open, 0, 0, 7, kMimeOk, "first part"},  // an unknown charset word means 16-bit text
        {&later, 0, 0, kCharsetUtf16, kMimeOk, Crlf("untyped text")},
        {&blanks, 7, 0, kCharsetUtf16, kMimeOk, "a b c "},
        {&blanks, 4, 0, kCharsetUtf16, kMimeOk, "a \r\n\tb c\r\n"},
        {&blanks, 0, 3, kCharsetUtf16, kMimeOk, "a \r"},
        {&longText, 0, 0, kCharsetUtf16, kMimeOk, std::string(kMaxDisplayUnits, 'x')},
        {&longText, 0, 2049, kCharsetUtf16, kMimeBadArgument, ""},
        // The text before a character that can't be converted is shown.
        {&emoji, 0, 0, kCharsetUtf16, kMimeOk, "Hello "},
        {&emoji, 0, 0, kCharsetUtf8, kMimeOk, "Hello "},
        {&badByte, 0, 0, kCharsetUtf16, kMimeOk, "Hello "},
        {&emojiInMixed, 1, 0, kCharsetUtf8, kMimeOk, "Hello "},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block(8192);
        DataDescriptor out = MemoryOutput(&block);
        // The charset word is an input here: it asks for UTF-8 or 16-bit text, and it is read
        // again below to interpret the result.
        out.charset = c.charset;
        DataDescriptor in = MemoryInput(*c.message);
        ASSERT_EQ(GetDisplayBodyTextCapped(&out, &in, c.flags, c.cap), c.rc) << *c.message;
        if (c.rc != kMimeOk)
            continue;
        std::string got = out.charset == kCharsetUtf8
                              ? std::string(block.begin(), block.begin() + out.length)
                              : Utf8Of(block, out.length);
        EXPECT_EQ(got, c.text) << *c.message;
    }
    // No text part: the output is left as it was.
    std::vector<uint8_t> block(64);
    DataDescriptor out = MemoryOutput(&block);
    // An arbitrary value that must survive the call. Since the status is kMimeOk even without a
    // text part, an untouched length is the sign that nothing was found.
    out.length = 77;
    DataDescriptor in = MemoryInput(htmlOnly);
    EXPECT_EQ(GetDisplayBodyText(&out, &in, 0), kMimeOk);
    EXPECT_EQ(out.length, 77u);
    // A small memory output takes what fits.
    std::vector<uint8_t> small(4);
    out = MemoryOutput(&small);
    out.charset = kCharsetUtf16;
    in = MemoryInput(nested);
    EXPECT_EQ(GetDisplayBodyText(&out, &in, 0), kMimeOk);
    EXPECT_EQ(Utf8Of(small, out.length), "ca");
}

TEST(DisplayTextTest, WhitespaceAndHtmlHelpers) {
    // Flag 1 turns CR and LF into one blank each, flag 2 does the same for tabs, and flag 4 then
    // reduces a run of blanks to one. With 7, the blank, CR, LF and tab become four blanks and
    // then a single one.
    struct Case {
        std::u16string in;
        uint32_t flags;
        std::u16string out;
    } cases[] = {
        {u"a \r\n\tb", 7, u"a b"},   {u"a\r\nb", 1, u"a  b"}, {u"a\t\tb", 2, u"a  b"},
        {u"a\t\tb", 4, u"a\t\tb"},  // a tab is white space for flag 4 only after flag 2
        {u"a  \r\n", 0, u"a  \r\n"},
    };
    for (const Case& c : cases) {
        std::u16string text = c.in;
        DataDescriptor d{};
        d.kind = kDataMemory;
        // The text is changed in place and can only get shorter, so the descriptor points straight
        // at the string and its length marks the new end.
        d.data = text.data();
        d.length = static_cast<uint32_t>(text.size() * 2);
        ASSERT_EQ(CollapseWhitespace16(&d, c.flags), kMimeOk);
        EXPECT_EQ(text.substr(0, d.length / 2), c.out);
    }
    EXPECT_EQ(CollapseWhitespace16(nullptr, 1), kMimeBadArgument);

    // Tag names match in either case, attributes are passed over, and a blank before the slash of
    // the closing tag is accepted. An element that is never closed runs to the end, but an opening
    // tag without its ">" is not an element.
    struct Html {
        const char* html;
        int32_t rc;
        std::string content;
    } html[] = {
        {"<html><BODY class=x>hi <b>there</b>< /body></html>", kMimeOk, "hi <b>there</b>"},
        {"<p>no body element</p>", kMimeFailed, ""},
        {"<body>open to the end", kMimeOk, "open to the end"},
        {"<body", kMimeFailed, ""},
    };
    for (const Html& h : html) {
        uint32_t start = 0;
        uint32_t length = 0;
        ASSERT_EQ(FindHtmlElement(&start, &length, h.html, "body"), h.rc) << h.html;
        if (h.rc == kMimeOk) {
            // The range covers what lies between the tags, without the tags themselves.
            EXPECT_EQ(std::string(h.html).substr(start, length), h.content);
        }
    }
}

TEST(DisplayTextTest, ReducesHtmlForDisplay) {
    // Only the body element is shown if there is one, otherwise the whole text. Line-breaking tags
    // become CR LF, other tags vanish, and a comment goes with everything in it, so its <br> adds
    // no break. An unfinished tag at the end is dropped. The text is cut at 2,048 units although
    // the block has room for 4,096.
    struct Case {
        std::string part;
        int32_t rc;
        std::string text;
    } cases[] = {
        {"Content-Type: text/html; charset=utf-8\n\n<html><head><title>t</title></head>"
         "<BODY>Hi<BR>th\xC3\xA9re<!-- <br> --> <b>x</b></body></html>",
         kMimeOk, "Hi\r\nth\xC3\xA9re x"},
        {"Content-Type: text/html\n\na<hr/>b<p", kMimeOk, "a\r\nb"},
        {"Content-Type: text/html; charset=us-ascii\n\n<body>plain</body>", kMimeOk, "plain"},
        {"Content-Type: text/html\n\n" + std::string(5000, 'x'), kMimeOutputFull,
         std::string(2048, 'x')},
        {"Content-Type: text/plain\n\nx", kMimeUnknownEncoding, ""},
    };
    for (const Case& c : cases) {
        // Only the header lines get CR LF, up to and including the empty line; the body goes in
        // exactly as the table has it.
        std::string part = Crlf(c.part.substr(0, c.part.find("\n\n") + 2)) +
                           c.part.substr(c.part.find("\n\n") + 2);
        DataDescriptor in = MemoryInput(part);
        std::vector<uint8_t> block(8192);
        DataDescriptor out = MemoryOutput(&block);
        ASSERT_EQ(ReduceHtmlBody(&out, &in), c.rc) << c.part.substr(0, 60);
        if (c.rc == kMimeOk || c.rc == kMimeOutputFull) {
            EXPECT_EQ(Utf8Of(block, out.length), c.text);
        }
    }
}

}  // namespace
}  // namespace mime

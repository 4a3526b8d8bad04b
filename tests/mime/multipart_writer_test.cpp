/*
 * Checks that separate body parts are composed into one MIME message, and that the reader takes
 * such a message apart again. A test builds a tagged header descriptor and an array of part
 * descriptors, calls ComposeMultipart and compares the exact bytes or counts the parts with
 * CountParts. The generated boundary is shared state read through CurrentBoundary, so it is
 * fetched after the composing call it belongs to and before the next one. The part descriptor's
 * tag decides whether its data is converted and encoded or copied as it stands. ReplacePart runs
 * the same path over a message that already exists.
 */
#include "mime/multipart_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/boundary.h"
#include "mime/header_reader.h"
#include "mime/header_writer.h"
#include "mime/part_reader.h"
#include "mime/part_writer.h"
#include "tests/mime/stream_fixture.h"
#include "tests/mime/writer_fixture.h"

namespace mime {
namespace {

using test::BytesPart;
using test::Output;
using test::TextPart;

// It has no Content-Type, so the composer adds one, and no empty line at its end, because the
// composer still has fields to append.
constexpr char kHeader[] = "MIME-Version: 1.0\r\nFrom: a@example.com\r\nSubject: Hi\r\n";

// The tag is required: ComposeMultipart returns -7 for the same text without it.
DataDescriptor Header(const std::string& text) {
    DataDescriptor d = test::MemoryInput(text, kTagHeaderSection);
    return d;
}

// A JPEG-looking and a PNG-looking payload with every byte value in them.
std::string Payload(const char* magic, size_t n) {
    // The magic is taken up to its first 0 byte, so it must not contain one.
    std::string bytes(magic);
    bytes += test::RandomBytes(n, 17);
    return bytes;
}

TEST(ComposeMultipart, NoPartsIsAnEmptyTextMessage) {
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    Output out;
    // A null array is accepted with a count of 0; with a count of 2 it gives -9.
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, nullptr, 0), 1);
    EXPECT_EQ(out.Text(), header + "Content-Type: text/plain; charset=\"UTF-8\"\r\n\r\n");
    // The tag tells the outputs apart: 0x4001 for a composed message, 0x4002 for a header start
    // and 0x4004 for a single part.
    EXPECT_EQ(out.descriptor.tag, 0x4001u);
}

TEST(ComposeMultipart, OneTextPartHasNoMultipartBody) {
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    // CR and the tab are dropped, which leaves "Hello", LF, "world", LF: 12 bytes, so 16 base64
    // characters without padding.
    const std::u16string text = u"Hello\r\n\tworld\n";
    DataDescriptor part = TextPart(text);
    Output out;
    // With a single part its fields continue the message's own header, and no boundary is written.
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, &part, 1), 1);
    // Control characters other than LF are dropped.
    EXPECT_EQ(out.Text(), header +
                              "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n"
                              "SGVsbG8Kd29ybGQK");
}

TEST(ComposeMultipart, TwoPartsAreMultipartMixedWithAFreshBoundary) {
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    const std::u16string text = u"Hi";
    // Three bytes fill one base64 group exactly and give "/9j/".
    const std::string jpeg = "\xff\xd8\xff";
    DataDescriptor parts[] = {TextPart(text), BytesPart(jpeg, kPartSourceJpeg, u"a.jpg")};
    Output out;
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, parts, 2), 1);
    // Read only after the call, which makes the boundary it writes.
    const std::string b = CurrentBoundary();
    ASSERT_EQ(b.size(), 32u);
    // The CR LF after each encoded body belongs to the delimiter that follows it. The file name is
    // written twice, as `name` and as `filename`, each on a folded line that starts with a blank.
    EXPECT_EQ(out.Text(), header + "Content-Type: multipart/mixed; boundary=\"" + b +
                              "\"\r\n\r\n"
                              "--" +
                              b +
                              "\r\n"
                              "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n"
                              "SGk=\r\n"
                              "--" +
                              b +
                              "\r\n"
                              "Content-Type: image/jpeg;\r\n name=\"a.jpg\"\r\n"
                              "Content-Disposition: attachment;\r\n filename=\"a.jpg\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n"
                              "/9j/\r\n"
                              "--" +
                              b + "--\r\n");
}

TEST(ComposeMultipart, UsesTheBoundaryTheHeaderNames) {
    // A boundary of 70 characters: more than the generated ones take.
    const std::string own(70, 'b');
    const std::string header =
        std::string(kHeader) + "Content-Type: multipart/mixed; boundary=\"" + own + "\"\r\n";
    // A header that already names a multipart type and boundary is kept. A second Content-Type or
    // a generated boundary would leave the delimiters out of step with the header.
    DataDescriptor h = Header(header);
    const std::u16string one = u"1", two = u"2";
    DataDescriptor parts[] = {TextPart(one), TextPart(two)};
    Output out;
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, parts, 2), 1);
    const std::string text = out.Text();
    // The search starts behind the given header, so it finds only a field that the composer added.
    EXPECT_EQ(text.find("Content-Type: multipart/mixed;", header.size()), std::string::npos);
    EXPECT_NE(text.find("\r\n--" + own + "\r\nContent-Type: text/plain"), std::string::npos);
    // The closing line is "--", the boundary, "--" and CR LF, which makes 6 characters besides the
    // boundary.
    EXPECT_EQ(text.substr(text.size() - own.size() - 6), "--" + own + "--\r\n");
    // The boundary holds no dashes of its own, so four in a row would mean that a delimiter got
    // its "--" twice.
    EXPECT_EQ(text.find("----"), std::string::npos);
    uint32_t count = 0;
    DataDescriptor message = test::MemoryInput(text);
    // The attachment count is optional and may be null.
    EXPECT_EQ(CountParts(&count, nullptr, &message), 1);
    EXPECT_EQ(count, 2u);
}

TEST(ComposeMultipart, ChecksTheHeaderAndTheParts) {
    const std::u16string text = u"x";
    const std::string bytes = "abc";
    DataDescriptor two[] = {TextPart(text), TextPart(text)};
    Output out;

    // The header already has a type, but not a multipart one, so two parts can't be placed under
    // it.
    const std::string plain = std::string(kHeader) + "Content-Type: text/plain\r\n";
    DataDescriptor typed = Header(plain);
    EXPECT_EQ(ComposeMultipart(&out.descriptor, &typed, two, 2), -1);

    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    // The same bytes as `header`, refused for the missing tag alone.
    DataDescriptor untagged = test::MemoryInput(header);
    EXPECT_EQ(ComposeMultipart(&out.descriptor, &untagged, two, 2), -7);
    EXPECT_EQ(ComposeMultipart(&out.descriptor, nullptr, two, 2), -9);
    EXPECT_EQ(ComposeMultipart(&out.descriptor, &h, nullptr, 2), -9);
    EXPECT_EQ(ComposeMultipart(nullptr, &h, two, 2), -10);

    // An image part is written as an attachment and needs a name for its fields.
    DataDescriptor unnamed = BytesPart(bytes, kPartSourceJpeg, nullptr);
    EXPECT_EQ(ComposeMultipart(&out.descriptor, &h, &unnamed, 1), -7);
    // The name is present here, so it is the tag that has no way of being written.
    DataDescriptor unknown = BytesPart(bytes, 0x1002, u"a.html");
    EXPECT_EQ(ComposeMultipart(&out.descriptor, &h, &unknown, 1), -1);

    // More than 131,072 bytes once converted.
    const std::u16string huge(200000, u'a');
    DataDescriptor big = TextPart(huge);
    EXPECT_EQ(ComposeMultipart(&out.descriptor, &h, &big, 1), -1);

    // The header fits with 10 bytes to spare, so the output fills inside the first field that the
    // composer adds. The full length afterwards shows that the cut output is kept.
    Output small(header.size() + 10);
    DataDescriptor pair[] = {TextPart(text), BytesPart(bytes, kPartSourcePng, u"p.png")};
    EXPECT_EQ(ComposeMultipart(&small.descriptor, &h, pair, 2), -3);
    EXPECT_EQ(small.descriptor.length, header.size() + 10);
}

TEST(ComposeMultipart, ReadsExactlyTheTextsLength) {
    // The text sits in a heap block of exactly its size, with no 0 unit after
    // it: reading past it would be caught by the address sanitizer.
    const std::u16string source = u"exact length";
    std::unique_ptr<char16_t[]> block(new char16_t[source.size()]);
    std::copy(source.begin(), source.end(), block.get());
    DataDescriptor part{};
    part.kind = kDataMemory;
    part.tag = kPartSourceText;
    // The length is in bytes: 12 units are 24 bytes.
    part.length = static_cast<uint32_t>(source.size() * 2);
    part.data = block.get();
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    Output out;
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, &part, 1), 1);
    // The 12 characters become 12 bytes and so 16 base64 characters, with no padding at the end.
    EXPECT_NE(out.Text().find("ZXhhY3QgbGVuZ3Ro"), std::string::npos);
}

TEST(ComposeMultipart, EmptySourcesAndExistingParts) {
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    const std::string existing = "Content-Type: text/plain\r\n\r\nkept as it is";
    // Four kinds of source that have nothing to encode. The empty text gets no transfer encoding
    // field, while the empty image keeps its fields and has one CR LF as its body. A part tagged
    // as a body part is copied with its own header and without encoding. The empty place still
    // gets its delimiter, so the parts keep their numbers.
    DataDescriptor parts[4] = {};
    const std::u16string none;
    parts[0] = TextPart(none);  // a memory text of length 0
    parts[1] = BytesPart("", kPartSourcePng, u"empty.png");
    parts[2] = test::MemoryInput(existing, kTagBodyPart);
    parts[3] = DataDescriptor{};  // kind 0: an empty place
    Output out;
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, parts, 4), 1);
    const std::string b = CurrentBoundary();
    const std::string text = out.Text();
    // Cuts off the header, so the comparison starts at the first delimiter line.
    const std::string body = text.substr(text.find("--" + b));
    EXPECT_EQ(body, "--" + b +
                        "\r\n"
                        "Content-Type: text/plain; charset=\"UTF-8\"\r\n\r\n\r\n"
                        "--" +
                        b +
                        "\r\n"
                        "Content-Type: image/png;\r\n name=\"empty.png\"\r\n"
                        "Content-Disposition: attachment;\r\n filename=\"empty.png\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\n\r\n\r\n"
                        "--" +
                        b + "\r\n" + existing +
                        "\r\n"
                        "--" +
                        b +
                        "\r\n\r\n"
                        "--" +
                        b + "--\r\n");
}

TEST(ComposeMultipart, WritesPartsTaggedWithAMediaType) {
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    const std::string png = "\x89PNG";
    const std::u16string text = u"t";
    // These tags are media type ids in place of the kPartSource values, and both kinds are
    // accepted. The reader reports the same 0x1005 for a PNG attachment.
    DataDescriptor parts[] = {TextPart(text, 0x1001), BytesPart(png, 0x1005, u"p.png")};
    Output out;
    ASSERT_EQ(ComposeMultipart(&out.descriptor, &h, parts, 2), 1);
    const std::string composed = out.Text();
    DataDescriptor message = test::MemoryInput(composed);
    uint32_t count = 0, attachments = 0;
    ASSERT_EQ(CountParts(&count, &attachments, &message), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(attachments, 1u);
    EXPECT_NE(composed.find("iVBORw=="), std::string::npos);
}

TEST(WritePartTo, WritesOneBase64PartTaggedAsABodyPart) {
    const std::u16string text = u"abc";
    DataDescriptor part = TextPart(text);
    Output out;
    // No CR LF ends the output, since a part's last line break belongs to the delimiter that would
    // follow.
    ASSERT_EQ(WritePartTo(&out.descriptor, &part), 1);
    EXPECT_EQ(out.Text(),
              "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
              "Content-Transfer-Encoding: base64\r\n\r\nYWJj");
    EXPECT_EQ(out.descriptor.tag, 0x4004u);
    DataDescriptor unnamed = BytesPart("x", kPartSourceGif, nullptr);
    // The codes differ from ComposeMultipart, which answers -7 for a part without a name and -10
    // for a null output.
    EXPECT_EQ(WritePartTo(&out.descriptor, &unnamed), -1);
    EXPECT_EQ(WritePartTo(nullptr, &part), -1);
}

// What the writer composes, the reader takes apart again: the same parts,
// names and bytes, from memory and from files.
TEST(ComposeMultipart, RoundTripsThroughTheReader) {
    // The subject has no ASCII characters, so it can pass through the header only as encoded
    // words.
    const std::u16string subject = u"\u4f1a\u8b70\u306e\u8cc7\u6599\u3092\u9001\u308a\u307e\u3059";
    Output subjectLine(1024);
    ASSERT_EQ(WriteHeaderLine(&subjectLine.descriptor, "Subject", subject.c_str()), 1);
    const std::string subjectText = subjectLine.Text();
    // WriteHeaderLine leaves off the line break, which is what WriteMimeHeaderStart needs: it
    // refuses a trailing break and adds its own.
    const char* lines[] = {"From: a@example.com", subjectText.c_str()};
    Output headerOut(2048);
    ASSERT_EQ(WriteMimeHeaderStart(&headerOut.descriptor, lines, 2), 1);

    // The lines end in LF alone because the composer drops CR; with CR LF the decoded text could
    // not equal the source. Each line is 10 units and 15 bytes of UTF-8, so the body is 6,000
    // bytes, far below the 131,072-byte limit.
    std::u16string body;
    for (int i = 0; i < 400; ++i)
        body += u"\u672c\u6587 line \u00e9\n";
    const std::string jpeg = Payload("\xff\xd8\xff\xe0", 50000);
    const std::string png = Payload("\x89PNG\r\n\x1a\n", 3001);
    const std::string jpegPath = test::DevicePath("photo.jpg");
    test::WriteHostFile(jpegPath, jpeg);
    // For a file source `data` holds the path and `name` the attachment's name. The length stays
    // 0, and the file is still read whole.
    DataDescriptor jpegFile{};
    jpegFile.kind = kDataFile;
    jpegFile.tag = kPartSourceJpeg;
    jpegFile.name = u"\u5199\u771f.jpg";
    jpegFile.data = const_cast<char*>(jpegPath.c_str());
    DataDescriptor parts[] = {TextPart(body), jpegFile,
                              BytesPart(png, kPartSourcePng, u"icon.png")};

    const std::string outPath = test::DevicePath("composed.eml");
    DataDescriptor fileOut{};
    fileOut.kind = kDataFile;
    fileOut.data = const_cast<char*>(outPath.c_str());
    ASSERT_EQ(ComposeMultipart(&fileOut, &headerOut.descriptor, parts, 3), 1);
    const std::string composed = test::ReadHostFile(outPath);
    // For a file output too, the length reports the bytes written.
    ASSERT_EQ(fileOut.length, composed.size());

    // The same bytes are read through both kinds of input, so that neither path can differ
    // unnoticed.
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        DataDescriptor message = fromFile ? test::FileInput(outPath) : test::MemoryInput(composed);
        uint32_t count = 0, attachments = 0;
        ASSERT_EQ(CountParts(&count, &attachments, &message), 1);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(attachments, 2u);

        // Attachments have their own numbering: the text part is not one, so the JPEG is
        // attachment 0 although it is part 1.
        const std::u16string names[] = {u"\u5199\u771f.jpg", u"icon.png"};
        const std::string* contents[] = {&jpeg, &png};
        const uint32_t types[] = {0x1003, 0x1005};
        for (uint32_t i = 0; i < 2; ++i) {
            std::vector<char16_t> name(256);
            DataDescriptor nameOut{};
            nameOut.kind = kDataMemory;
            // Capacity is in bytes, two for each of the 256 units; the returned length is halved
            // below for the same reason.
            nameOut.capacity = 512;
            nameOut.data = name.data();
            ASSERT_EQ(GetAttachmentName(&nameOut, &message, i), 1);
            EXPECT_EQ(std::u16string(name.data(), nameOut.length / 2), names[i]);
            // The tag comes back as the media type found in the message, not as the kPartSource
            // value it was written with.
            EXPECT_EQ(nameOut.tag, types[i]);
            Output content(200000);
            ASSERT_EQ(ExtractAttachment(&content.descriptor, &message, i), 1);
            EXPECT_EQ(content.Text(), *contents[i]);
        }

        DataDescriptor textPart{};
        Output partCopy(1 << 20);
        ASSERT_EQ(FindMultipartPart(&partCopy.descriptor, &message, 0), 1);
        // The output descriptor of the copy becomes the input of the next call: it already points
        // at the part's bytes, and its length says how many there are.
        textPart = partCopy.descriptor;
        textPart.kind = kDataMemory;
        textPart.length = partCopy.descriptor.length;
        std::vector<char16_t> decoded(body.size() + 16);
        DataDescriptor textOut{};
        textOut.kind = kDataMemory;
        textOut.capacity = static_cast<uint32_t>(decoded.size() * 2);
        textOut.data = decoded.data();
        ASSERT_EQ(DecodePartBody(&textOut, &textPart), 1);
        EXPECT_EQ(std::u16string(decoded.data(), textOut.length / 2), body);

        Output field(2048);
        // The split is tried with two outputs, a copy of the message's descriptor and a separate
        // block. The field is then read from the block, so that lookup works on memory even when
        // the message is a file.
        DataDescriptor section = message;
        ASSERT_EQ(SplitHeaderSection(&section, &message), 1);
        Output sectionCopy(4096);
        DataDescriptor sectionMem = sectionCopy.descriptor;
        ASSERT_EQ(SplitHeaderSection(&sectionMem, &message), 1);
        ASSERT_EQ(GetHeaderField(&field.descriptor, &sectionMem, "Subject", 0), 1);
        // The field comes back as it stands in the header, still in encoded words, and has to be
        // decoded before it can be compared.
        EXPECT_EQ(test::DecodeWords(field.Text()), subject);
    }
}

TEST(ReplacePart, RecomposesWithOnePartReplaced) {
    const std::string header = kHeader;
    DataDescriptor h = Header(header);
    const std::u16string a = u"first", b = u"second", c = u"third", d = u"replaced";
    DataDescriptor parts[] = {TextPart(a), TextPart(b), TextPart(c)};
    Output original;
    ASSERT_EQ(ComposeMultipart(&original.descriptor, &h, parts, 3), 1);
    // Taken before ReplacePart runs, so that the check below compares with the first message's
    // boundary.
    const std::string boundary = CurrentBoundary();
    const std::string message = original.Text();
    DataDescriptor m = test::MemoryInput(message);

    DataDescriptor replacement = TextPart(d);
    Output out;
    // The index counts from 0, so 1 replaces "second". The source message is only read; the result
    // goes to a separate output.
    ASSERT_EQ(ReplacePart(&out.descriptor, &m, &replacement, 1), 1);
    const std::string text = out.Text();
    // The message's header and boundary stay; only part 1 changed.
    EXPECT_EQ(text.substr(0, header.size()), header);
    EXPECT_NE(text.find("boundary=\"" + boundary + "\""), std::string::npos);
    DataDescriptor again = test::MemoryInput(text);
    uint32_t count = 0;
    ASSERT_EQ(CountParts(&count, nullptr, &again), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_NE(text.find("Zmlyc3Q="), std::string::npos);      // first
    EXPECT_EQ(text.find("c2Vjb25k"), std::string::npos);      // second
    EXPECT_NE(text.find("cmVwbGFjZWQ="), std::string::npos);  // replaced
    EXPECT_NE(text.find("dGhpcmQ="), std::string::npos);      // third

    // The message has parts 0 to 2, so 3 is one past the last.
    EXPECT_EQ(ReplacePart(&out.descriptor, &m, &replacement, 3), -1);
    EXPECT_EQ(ReplacePart(&out.descriptor, &m, nullptr, 0), -9);
    EXPECT_EQ(ReplacePart(&out.descriptor, nullptr, &replacement, 0), -9);
    EXPECT_EQ(ReplacePart(nullptr, &m, &replacement, 0), -10);

    // Nine parts can be composed but are too many for ReplacePart, which fails even though index 0
    // exists.
    std::vector<DataDescriptor> nine(9, TextPart(a));
    Output large;
    ASSERT_EQ(ComposeMultipart(&large.descriptor, &h, nine.data(), 9), 1);
    const std::string nineText = large.Text();
    DataDescriptor n = test::MemoryInput(nineText);
    EXPECT_EQ(ReplacePart(&out.descriptor, &n, &replacement, 0), -1);
}

}  // namespace
}  // namespace mime

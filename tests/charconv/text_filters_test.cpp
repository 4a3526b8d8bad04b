// The 16-bit line-end and control-character filters.
#include "charconv/text_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/charconv/front_fixture.h"
#include "tests/mime/stream_fixture.h"

namespace charconv {
namespace {

using test::Le;
using FilterFn = int32_t (*)(mime::DataDescriptor*, const mime::DataDescriptor*);

struct FilterRun {
    int32_t rc;
    uint32_t length;
    std::string bytes;
};

// Runs one filter from memory to memory. A capacity of 0 selects a default of twice the input plus
// 16 bytes, which is enough even when each LF grows into CR LF; a test therefore cannot ask for an
// output without room this way.
FilterRun RunFilter(FilterFn filter, const std::string& input, uint32_t capacity = 0) {
    std::vector<uint8_t> block(capacity != 0 ? capacity : 2 * input.size() + 16, 0xAA);
    mime::DataDescriptor in = test::MemoryText(input, 1);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    // A wrong length on entry shows that the filter sets the field itself and does not add to it.
    out.length = 0x12345;
    FilterRun r;
    r.rc = filter(&out, &in);
    r.length = out.length;
    // The smaller of the two sizes keeps the copy inside the block even if the filter reports a
    // length beyond it.
    r.bytes.assign(block.begin(), block.begin() + std::min<size_t>(out.length, block.size()));
    return r;
}

struct FilterCase {
    const char* what;
    FilterFn filter;
    std::u16string input;
    std::u16string output;
};

TEST(TextFilters, Table) {
    // CrLfToLf16 drops every CR, whether or not an LF follows, so CR CR LF becomes one LF.
    // LfToCrLf16 adds a CR just where the unit before the LF is not already one.
    // StripControlChars16 removes units below 0x20 except LF and leaves 0x7F in place.
    const FilterCase cases[] = {
        {"crlf to lf", CrLfToLf16, u"a\r\nb\r\n", u"a\nb\n"},
        {"cr then other unit", CrLfToLf16, u"a\rb", u"ab"},
        {"final cr dropped", CrLfToLf16, u"ab\r", u"ab"},
        {"cr cr lf", CrLfToLf16, u"a\r\r\nb", u"a\nb"},
        {"cr cr x", CrLfToLf16, u"\r\rx\r", u"x"},
        {"lone lf kept", CrLfToLf16, u"\n\n", u"\n\n"},
        {"lf to crlf", LfToCrLf16, u"a\nb\n", u"a\r\nb\r\n"},
        {"crlf kept", LfToCrLf16, u"a\r\nb", u"a\r\nb"},
        {"leading lf", LfToCrLf16, u"\n\n", u"\r\n\r\n"},
        {"cr alone kept", LfToCrLf16, u"a\rb", u"a\rb"},
        {"strip keeps lf", StripControlChars16, u"a\r\n\tb\x01\x1f \x7f\u3042", u"a\nb \x7f\u3042"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FilterRun r = RunFilter(c.filter, Le(c.input));
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.bytes, Le(c.output));
        EXPECT_EQ(r.length, 2 * c.output.size());
    }
}

TEST(TextFilters, EmptyAndMissing) {
    for (FilterFn f : {LfToCrLf16, CrLfToLf16, StripControlChars16}) {
        const FilterRun r = RunFilter(f, "");
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.length, 0u);
        mime::DataDescriptor out{};
        const std::string text = Le(u"a");
        mime::DataDescriptor in = test::MemoryText(text, 1);
        // A missing input and a missing output have codes of their own, -9 and -10.
        EXPECT_EQ(f(&out, nullptr), -9);
        EXPECT_EQ(f(nullptr, &in), -10);
        // A counting output takes everything.
        EXPECT_EQ(f(&out, &in), 1);
        EXPECT_EQ(out.length, 2u);
    }
}

TEST(TextFilters, ShortOutputAndOddByte) {
    // Four bytes hold "a" and the added CR; the LF would need six. What fitted stays in the
    // output, so a CR can be left there without its LF.
    FilterRun r = RunFilter(LfToCrLf16, Le(u"a\nb"), 4);
    EXPECT_EQ(r.rc, -3);
    EXPECT_EQ(r.length, 4u);
    EXPECT_EQ(r.bytes, Le(u"a\r"));
    r = RunFilter(StripControlChars16, Le(u"abc"), 3);
    EXPECT_EQ(r.rc, -3);
    // A final odd byte is not a unit: it is copied as it is.
    r = RunFilter(CrLfToLf16, Le(u"a\r\n") + "z");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.bytes, Le(u"a\n") + "z");
}

// The filters read 16,384-byte chunks: a CR LF pair split across two chunks is still a pair.
TEST(TextFilters, PairAcrossTheChunkEdge) {
    constexpr size_t kUnitsPerChunk = 16384 / 2;
    std::u16string text(kUnitsPerChunk - 1, u'x');
    // After 8,191 units of x the CR is the last unit of the first chunk and the LF opens the
    // second.
    text += u"\r\nyy\n";
    std::u16string lf(kUnitsPerChunk - 1, u'x');
    lf += u"\nyy\n";
    std::u16string crlf(kUnitsPerChunk - 1, u'x');
    crlf += u"\r\nyy\r\n";

    FilterRun r = RunFilter(CrLfToLf16, Le(text));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.bytes, Le(lf));
    // The filter has to remember the last unit of the previous chunk; otherwise it would put a
    // second CR before this LF.
    r = RunFilter(LfToCrLf16, Le(text));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.bytes, Le(crlf));

    // A final CR at the chunk's last unit, then the LF as the next chunk's first.
    std::u16string crAtEnd(kUnitsPerChunk - 1, u'x');
    crAtEnd += u'\r';
    r = RunFilter(CrLfToLf16, Le(crAtEnd + u"\n"));
    EXPECT_EQ(r.bytes, Le(std::u16string(kUnitsPerChunk - 1, u'x') + u"\n"));
    r = RunFilter(CrLfToLf16, Le(crAtEnd + u"\r\nz"));
    EXPECT_EQ(r.bytes, Le(std::u16string(kUnitsPerChunk - 1, u'x') + u"\nz"));

    // An odd byte offset pushes every unit across the edge.
    std::string odd = "?" + Le(text);
    mime::DataDescriptor in = test::MemoryText(odd, 1);
    in.offset = 1;
    // The length shrinks with the offset so that the input still ends at the last byte of the
    // text.
    in.length -= 1;
    std::vector<uint8_t> block(odd.size() + 16);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    ASSERT_EQ(StripControlChars16(&out, &in), 1);
    std::u16string stripped(kUnitsPerChunk - 1, u'x');
    stripped += u"\nyy\n";
    EXPECT_EQ(std::string(block.begin(), block.begin() + out.length), Le(stripped));
}

// One buffer behind both descriptors: the output never overtakes the input.
TEST(TextFilters, InPlace) {
    std::u16string text;
    std::u16string expected;
    // Each round adds 10 units and expects 6, so the input is 100,000 bytes, more than six chunks,
    // and later chunks are read after the block's start has been overwritten. Only filters that
    // never lengthen the text are run in place.
    for (int i = 0; i < 5000; ++i) {
        text += u"ab\r\n\r\r\ncd\r";
        expected += u"ab\n\ncd";
    }
    std::string block = Le(text);
    mime::DataDescriptor in = test::MemoryText(block, 1);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    ASSERT_EQ(CrLfToLf16(&out, &in), 1);
    ASSERT_EQ(out.length, 2 * expected.size());
    EXPECT_EQ(block.substr(0, out.length), Le(expected));

    std::string again = Le(u"\ta\r\nb\x01");
    mime::DataDescriptor in2 = test::MemoryText(again, 1);
    // The copy carries over the length of the first run, which the filter must replace.
    mime::DataDescriptor out2 = out;
    out2.capacity = static_cast<uint32_t>(again.size());
    out2.data = again.data();
    ASSERT_EQ(StripControlChars16(&out2, &in2), 1);
    EXPECT_EQ(again.substr(0, out2.length), Le(u"a\nb"));
}

TEST(TextFilters, FileInputs) {
    const std::string path = mime::test::DevicePath("lines.txt");
    // 20,003 units are 40,006 bytes, so the file takes three chunks to read.
    std::u16string text(20000, u'x');
    text += u"\n\r\n";
    mime::test::WriteHostFile(path, Le(text));
    mime::DataDescriptor in = mime::test::FileInput(path);
    std::vector<uint8_t> block(2 * text.size() + 16);
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    ASSERT_EQ(LfToCrLf16(&out, &in), 1);
    EXPECT_EQ(std::string(block.begin(), block.begin() + out.length),
              Le(std::u16string(20000, u'x') + u"\r\n\r\n"));
    // The same input descriptor is used a second time, so a run has to begin at the start of the
    // file again.
    ASSERT_EQ(StripControlChars16(&out, &in), 1);
    EXPECT_EQ(std::string(block.begin(), block.begin() + out.length),
              Le(std::u16string(20000, u'x') + u"\n\n"));
    // CrLfToLf16 answers a file input with the code for a missing one, while the other two filters
    // read it.
    EXPECT_EQ(CrLfToLf16(&out, &in), -9);

    // The filters write through the stream into a file output as well.
    const std::string target = mime::test::DevicePath("crlf.txt");
    mime::DataDescriptor fileOut = mime::test::FileOutput(target);
    const std::string small = Le(u"a\nb");
    mime::DataDescriptor smallIn = test::MemoryText(small, 1);
    ASSERT_EQ(LfToCrLf16(&fileOut, &smallIn), 1);
    EXPECT_EQ(mime::test::ReadHostFile(target), Le(u"a\r\nb"));
}

}  // namespace
}  // namespace charconv

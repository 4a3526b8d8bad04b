/*
 * Runs the header encoder and the encoded-word decoder over memory descriptors and checks the line
 * rules of folded text. EncodeValue produces the raw header text, which FoldingProblems inspects
 * and DecodeWords turns back into 16-bit text for comparison with the original value. TextPart,
 * BytesPart and Output build descriptors that point into storage held elsewhere, so that storage
 * must stay alive and in place while they are used.
 */
#include "tests/mime/writer_fixture.h"

#include <gtest/gtest.h>

#include "mime/data_stream.h"
#include "mime/encoded_words.h"
#include "mime/header_encoder.h"

namespace mime::test {

Encoded EncodeValue(const std::u16string& value, uint32_t startColumn, bool quote,
                    uint32_t capacity) {
    std::vector<uint8_t> block(capacity);
    DataDescriptor out{};
    out.kind = kDataMemory;
    out.capacity = capacity;
    out.data = block.data();
    DataStream stream;
    Encoded result;
    EXPECT_EQ(StreamOpen(&stream, &out, nullptr), 1);
    result.rc = EncodeHeaderValue(&stream, &result.column, value.c_str(), startColumn, quote);
    // stream.written, not the capacity, bounds the text, so a run that failed part way still shows
    // what it wrote.
    result.text.assign(reinterpret_cast<const char*>(block.data()), stream.written);
    StreamClose(&stream);
    return result;
}

std::u16string DecodeWords(const std::string& raw) {
    if (raw.empty())
        return u"";
    DataDescriptor in{};
    in.kind = kDataMemory;
    in.length = static_cast<uint32_t>(raw.size());
    in.data = const_cast<char*>(raw.data());
    // Room for one unit per raw byte and 16 more. The descriptor counts in bytes, hence the factor
    // 2 here and the division by 2 below.
    std::vector<char16_t> units(raw.size() + 16);
    DataDescriptor out{};
    out.kind = kDataMemory;
    out.capacity = static_cast<uint32_t>(units.size() * 2);
    out.data = units.data();
    EXPECT_EQ(DecodeEncodedWords(&out, &in), 1) << raw;
    std::u16string text(units.data(), out.length / 2);
    // A value that starts on a folded line: header parsers drop the leading
    // white space (RFC 5322 section 3.2.2).
    const size_t first = text.find_first_not_of(u' ');
    // The value's own leading spaces go as well, so a comparison can't tell whether they were
    // kept; a text of nothing but spaces becomes empty.
    return first == std::u16string::npos ? u"" : text.substr(first);
}

std::string FoldingProblems(const std::string& text, uint32_t startColumn) {
    std::string problems;
    size_t lineStart = 0;
    // The first line shares its row with what stands before it: from column 9 a body of 67
    // characters ends at 76 and passes, one of 68 is reported. Later lines count from 0, the tab
    // as one column.
    uint32_t column = startColumn;
    for (int line = 0;; ++line) {
        size_t end = text.find("\r\n", lineStart);
        const std::string body =
            text.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
        // A text that ends in CR LF has an empty last line, which is reported here too.
        if (line > 0 && (body.empty() || body[0] != '\t')) {
            problems += "line " + std::to_string(line) + " doesn't begin with a tab; ";
        }
        if (column + body.size() > 76) {
            problems += "line " + std::to_string(line) + " ends at column " +
                        std::to_string(column + body.size()) + "; ";
        }
        // An encoded word: "=?" charset "?" letter "?" text "?=".
        for (size_t p = body.find("=?"); p != std::string::npos; p = body.find("=?", p + 2)) {
            const size_t charsetEnd = body.find('?', p + 2);
            if (charsetEnd == std::string::npos || charsetEnd + 3 > body.size())
                break;
            // Starting behind "?Q?" matters when the text begins with "=": in =?utf-8?Q?=41?= the
            // "?=" at 9 is skipped and the one at 13 closes the word, 15 characters long.
            const size_t close = body.find("?=", charsetEnd + 3);
            if (close == std::string::npos)
                break;
            if (close + 2 - p > 75)
                problems += "word of " + std::to_string(close + 2 - p) + " chars; ";
            // The loop steps on by 2, past the closing "?=", so a word's end isn't taken for the
            // start of another.
            p = close;
        }
        if (end == std::string::npos)
            break;
        lineStart = end + 2;
        column = 0;
    }
    return problems;
}

DataDescriptor TextPart(const std::u16string& text, uint32_t tag) {
    DataDescriptor d{};
    d.kind = kDataMemory;
    d.tag = tag;
    d.length = static_cast<uint32_t>(text.size() * 2);
    d.data = const_cast<char16_t*>(text.data());
    return d;
}

DataDescriptor BytesPart(const std::string& bytes, uint32_t tag, const char16_t* name) {
    DataDescriptor d{};
    d.kind = kDataMemory;
    d.tag = tag;
    d.length = static_cast<uint32_t>(bytes.size());
    d.data = const_cast<char*>(bytes.data());
    d.name = name;
    return d;
}

// The descriptor points into this object's own block. A copy would still point at the original's
// block, and resizing the block would leave the pointer stale.
Output::Output(uint32_t capacity) : block(capacity), descriptor{} {
    descriptor.kind = kDataMemory;
    descriptor.capacity = capacity;
    descriptor.data = block.data();
}

// Takes the length the writer stored in the descriptor, so it is empty before a write; that length
// must not exceed the block.
std::string Output::Text() const {
    return std::string(reinterpret_cast<const char*>(block.data()), descriptor.length);
}

}  // namespace mime::test

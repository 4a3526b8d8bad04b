// Helpers shared by the writer tests: runs of the header encoder into memory,
// the reader's decoding of what was written, and the line rules every folded
// header must keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime/data_descriptor.h"

namespace mime::test {

struct Encoded {
    int32_t rc = 0;
    uint32_t column = 0;
    std::string text;
};

// EncodeHeaderValue into a memory block of `capacity` bytes.
Encoded EncodeValue(const std::u16string& value, uint32_t startColumn, bool quote = false,
                    uint32_t capacity = 65536);

// The reader's decoding of raw header text (encoded words, folds), without
// the blanks a leading fold leaves.
std::u16string DecodeWords(const std::string& raw);

// Problems of a folded field whose first line starts at `startColumn`: a line
// past column 76, a continuation line that doesn't begin with a tab, an
// encoded word longer than 75 characters. Empty when there are none.
std::string FoldingProblems(const std::string& text, uint32_t startColumn);

// Descriptor over 16-bit text in memory (the text must outlive it); the length
// is the text's bytes without a terminating 0.
DataDescriptor TextPart(const std::u16string& text, uint32_t tag = 0x8001);
DataDescriptor BytesPart(const std::string& bytes, uint32_t tag, const char16_t* name);


// A memory output block and its descriptor.
struct Output {
    explicit Output(uint32_t capacity = 1 << 20);
    std::vector<uint8_t> block;
    DataDescriptor descriptor;
    std::string Text() const;
};

}  // namespace mime::test

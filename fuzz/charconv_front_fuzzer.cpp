// The mail charset front end over random id pairs, output kinds and capacities, and the 16-bit
// filters over the same bytes. Every result must be one of the front end's codes, no output
// may pass its capacity, a counting run must give what a writing run with room writes (also
// the readable prefix of a text that stops at a bad character), and a mailbox name read back
// must be the text it was written from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "charconv/mail_front_end.h"
#include "charconv/text_filters.h"

namespace {

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// The ids worth drawing: every supported one, some unsupported ones.
constexpr uint32_t kIds[] = {1,  2,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 19,
                             20, 21, 23, 24, 30, 31, 33, 34, 35, 0,  3,  22, 36};

bool IsFrontCode(int32_t rc) {
    return rc == 1 || rc == -1 || rc == -2 || rc == -21 || rc == -22 || rc == -100;
}

mime::DataDescriptor Memory(void* data, uint32_t length, uint32_t capacity, uint32_t charset) {
    mime::DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.charset = charset;
    d.length = length;
    d.capacity = capacity;
    d.data = data;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 8192)
        return 0;
    const uint32_t from = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
    const uint32_t to = kIds[data[1] % (sizeof kIds / sizeof kIds[0])];
    const uint32_t capacity = data[2];
    data += 3;
    size -= 3;
    // No terminator behind the text: the front end must stop at its length.
    std::vector<uint8_t> text(data, data + size);
    const auto length = static_cast<uint32_t>(size);

    mime::DataDescriptor in = Memory(text.data(), length, 0, from);
    mime::DataDescriptor counting{};
    counting.charset = to;
    const int32_t counted = charconv::ConvertText(&counting, &in);

    const uint32_t ample = 8 * length + 16;
    std::vector<uint8_t> big(ample + 64, 0xA5);
    mime::DataDescriptor out = Memory(big.data(), 0, ample, to);
    const int32_t full = charconv::ConvertText(&out, &in);
    Check(IsFrontCode(full));
    Check(out.length <= ample);
    for (uint32_t i = ample; i < big.size(); ++i)
        Check(big[i] == 0xA5);
    if (full == 1 || full == -21) {
        // A text that stops at a character it can't convert counts and writes its prefix.
        Check(counted == full && counting.length == out.length);
    }
    if (counted == 1)
        Check(full == 1);

    std::vector<uint8_t> small(capacity + 64, 0xA5);
    mime::DataDescriptor tight = Memory(small.data(), 0, capacity, to);
    const int32_t cut = charconv::ConvertText(&tight, &in);
    Check(IsFrontCode(cut));
    Check(tight.length <= capacity);
    for (uint32_t i = capacity; i < small.size(); ++i)
        Check(small[i] == 0xA5);
    if (full == 1 || full == -21) {
        // What fits is the start of the whole text (or of its readable prefix).
        Check(std::memcmp(small.data(), big.data(), tight.length) == 0);
        Check(cut == full ? tight.length == out.length : cut == -22);
    }

    if (from == 1 && to == 6 && full == 1) {
        // A mailbox name reads back as the text it came from, up to its NUL.
        std::vector<char16_t> back(length + 2);
        mime::DataDescriptor name = Memory(big.data(), out.length, 0, 6);
        mime::DataDescriptor text16 = Memory(back.data(), 0, length + 2, 1);
        Check(charconv::ConvertText(&text16, &name) == 1);
        size_t units = 0;
        while (units < length / 2 && (text[2 * units] | text[2 * units + 1]) != 0)
            ++units;
        Check(text16.length == 2 * units);
        Check(std::memcmp(back.data(), text.data(), text16.length) == 0);
    }

    // The filters on the same bytes, into a block of the random capacity and in place.
    mime::DataDescriptor source = Memory(text.data(), length, 0, 1);
    mime::DataDescriptor filtered = Memory(small.data(), 0, capacity == 0 ? 1 : capacity, 1);
    for (auto filter :
         {charconv::LfToCrLf16, charconv::CrLfToLf16, charconv::StripControlChars16}) {
        const int32_t rc = filter(&filtered, &source);
        Check(rc == 1 || rc == -3);
        Check(filtered.length <= filtered.capacity);
    }
    mime::DataDescriptor inPlace = Memory(text.data(), 0, length == 0 ? 1 : length, 1);
    if (length != 0) {
        Check(charconv::CrLfToLf16(&inPlace, &source) == 1);
        Check(inPlace.length <= length);
    }
    return 0;
}

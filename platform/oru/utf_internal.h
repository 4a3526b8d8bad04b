// Code-point helpers shared by the converters and the formatters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelplatform {

inline constexpr uint32_t kReplacementCodePoint = 0xFFFD;

// Units of a text passed as (pointer, length): `length`, or up to the NUL
// when it is negative; 0 for a null text.
template <class Char>
size_t TextLength(const Char* text, int32_t length) {
    if (text == nullptr) {
        return 0;
    }
    return length < 0 ? std::char_traits<Char>::length(text) : static_cast<size_t>(length);
}

// Decodes one character at s[*i] (i < n) and advances *i; ill-formed input
// yields U+FFFD per maximal subpart.
uint32_t DecodeUtf8(const unsigned char* s, size_t n, size_t* i);
// Decodes one character at s[*i]; lone surrogates yield U+FFFD.
uint32_t DecodeUtf16(const char16_t* s, size_t n, size_t* i);
// Write one code point; return the units written (out has room for 2 / 4).
size_t AppendUtf16(uint32_t cp, char16_t* out);
size_t AppendUtf8(uint32_t cp, char* out);

}  // namespace qelplatform

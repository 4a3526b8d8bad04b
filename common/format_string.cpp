#include "common/format_string.h"

#include <cstring>

#include "common/framework_object.h"

namespace common {

namespace {

// The narrow or the wide framework formatter.
template <class Char>
using Formatter = int32_t (*)(Char* buffer, size_t size, const Char* format, va_list args);

// Measures the text, formats it into a zeroed block of exactly that many
// units and a terminator, and copies it out. A null format, a negative
// measured length (an encoding error) or a failed allocation gives the empty
// text, so nothing is ever written past the block.
template <class Text, class Char>
Text FormatWith(Formatter<Char> formatter, const Char* format, va_list args) {
    Text result;
    if (format == nullptr) {
        return result;
    }
    va_list measure;
    va_copy(measure, args);
    const int32_t length = formatter(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return result;
    }
    const size_t size = static_cast<size_t>(length) + 1;
    Char* buffer = static_cast<Char*>(AllocateObject(size * sizeof(Char)));
    if (buffer == nullptr) {
        return result;
    }
    std::memset(buffer, 0, size * sizeof(Char));
    va_list write;
    va_copy(write, args);
    const int32_t written = formatter(buffer, size, format, write);
    va_end(write);
    if (written >= 0) {
        int32_t units = 0;
        while (static_cast<size_t>(units) < size && buffer[units] != 0) {
            ++units;
        }
        (void)result.Set(buffer, units);
    }
    FreeObject(buffer);
    return result;
}

}  // namespace

OruString FormatStringV(const char* format, va_list args) {
    return FormatWith<OruString, char>(&Oru_vsnprintf, format, args);
}

OruString FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OruString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

OruWString FormatWideStringV(const char16_t* format, va_list args) {
    return FormatWith<OruWString, char16_t>(&Oru_vswprintf, format, args);
}

OruWString FormatWideString(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    OruWString result = FormatWideStringV(format, args);
    va_end(args);
    return result;
}

}  // namespace common

#include "common/format_string.h"

#include <cstring>

#include "common/framework_object.h"

namespace common {

OruString FormatStringV(const char* format, va_list args) {
    OruString result;
    if (format == nullptr) {
        return result;
    }
    va_list measure;
    va_copy(measure, args);
    const int32_t length = Oru_vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return result;
    }
    const size_t size = static_cast<size_t>(length) + 1;
    char* buffer = static_cast<char*>(AllocateObject(size));
    if (buffer == nullptr) {
        return result;
    }
    std::memset(buffer, 0, size);
    va_list write;
    va_copy(write, args);
    const int32_t written = Oru_vsnprintf(buffer, size, format, write);
    va_end(write);
    if (written >= 0) {
        (void)result.Set(buffer, static_cast<int32_t>(std::strlen(buffer)));
    }
    FreeObject(buffer);
    return result;
}

OruString FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OruString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

OruWString FormatWideStringV(const char16_t* format, va_list args) {
    OruWString result;
    if (format == nullptr) {
        return result;
    }
    va_list measure;
    va_copy(measure, args);
    const int32_t length = Oru_vswprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        return result;
    }
    const size_t size = static_cast<size_t>(length) + 1;
    char16_t* buffer = static_cast<char16_t*>(AllocateObject(size * sizeof(char16_t)));
    if (buffer == nullptr) {
        return result;
    }
    std::memset(buffer, 0, size * sizeof(char16_t));
    va_list write;
    va_copy(write, args);
    const int32_t written = Oru_vswprintf(buffer, size, format, write);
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

OruWString FormatWideString(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    OruWString result = FormatWideStringV(format, args);
    va_end(args);
    return result;
}

}  // namespace common

// printf-style formatting into the framework's strings. The text is measured
// first, then formatted into a buffer of exactly that size, so a result of
// any length comes back whole.
#pragma once

#include <cstdarg>

#include "platform/oru/oru.h"

namespace common {

// The formatted text; empty when the format is null or malformed (the
// formatter measures a negative length) or when memory runs out.
OruString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
OruString FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The same over UTF-16 formats (the framework's wide formatter: %s takes a
// char16_t text).
OruWString FormatWideString(const char16_t* format, ...);
OruWString FormatWideStringV(const char16_t* format, va_list args);

}  // namespace common

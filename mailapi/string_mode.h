// The library's string mode: the conversion mode in which texts are handed
// out, and the argument-copy mode in which posted operations copy their text
// arguments. Both are 0 (UTF-16) after a start and change together.
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>

namespace mailapi {

[[nodiscard]] int32_t GetConversionMode();
[[nodiscard]] int32_t GetArgumentCopyMode();
// Sets both modes; -8 (nothing changes) for a mode other than 0, 1 and 2.
[[nodiscard]] int32_t SetStringModes(int32_t mode);

// CharsetId of a string mode: 1 UTF-16, 2 UTF-8, 8 Shift_JIS; 0 for any other.
[[nodiscard]] uint32_t CharsetOfStringMode(int32_t mode);

}  // namespace mailapi

// Loader of compiled program binaries ("ZQB\0" format, described in
// platform/oru/oru_graphics.h). Not part of the module face; the shader
// system and its fuzz target use it.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

namespace qelplatform {

// Entry classes of a binary.
inline constexpr uint8_t kProgramEntryInput = 1;
inline constexpr uint8_t kProgramEntryUniform = 2;
inline constexpr uint8_t kProgramEntrySampler = 3;

// Reads a binary of `size` bytes into *out (type and entries). 0, or
// kOruErrorInvalidArgument when the magic, the type, an entry (class, count
// 1 to 16 for uniforms and inputs, unit 0 to 15 for samplers, name length 1 to
// 63 of printable ASCII), a duplicate name, more than 32 entries, a record
// running past the end or non-zero padding is wrong.
int32_t ParseProgramBinary(const uint8_t* binary, uint32_t size, OruProgramDescriptor* out);

}  // namespace qelplatform

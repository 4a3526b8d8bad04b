// The multipart boundary the writer generates (RFC 2046 section 5.1.1): 32
// characters from a fixed alphabet, in one process-wide buffer that the next
// boundary overwrites.
#pragma once

#include <cstdint>

namespace mime {

inline constexpr uint32_t kBoundaryLength = 32;
// Letters, then the digits 1 to 9 and 0: 62 characters.
inline constexpr char kBoundaryAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";

// Makes a boundary of 32 characters: the prefix (when given), then characters
// drawn from kBoundaryAlphabet with the framework's pseudo-random generator,
// seeded with the clock's tick, mixed with a fresh kernel random word per
// character. 1; -1 for a prefix longer than 32 bytes (the buffer is then left
// as it was).
[[nodiscard]] int32_t MakeBoundary(const char* prefix);

// The buffer MakeBoundary fills: 32 characters and a NUL once a boundary was
// made, empty before. Read and written without a lock.
const char* CurrentBoundary();

}  // namespace mime

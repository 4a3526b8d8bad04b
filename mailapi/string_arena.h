// The 32 KB string arena in which the mail API hands back its texts. Texts are
// stored back to back, each followed by two zero bytes (a terminator for
// narrow and UTF-16 text alike); nothing is freed except by a reset. None of
// these take a lock: the arena's owner (a session, a message, a builder)
// serialises its use.
#pragma once

#include <cstdint>

namespace mailapi {

inline constexpr uint32_t kArenaSize = 32768;

struct StringArena {
    alignas(8) uint8_t buffer[kArenaSize];
    uint32_t freeBytes;  // bytes left behind the cursor
    uint8_t* cursor;     // first free byte
};

// Free count 32,768, cursor at the buffer's start.
void ArenaReset(StringArena* arena);

// Keeps n bytes written at the cursor: 0, or -16 (nothing changes) when n
// and the two terminator bytes do not fit the free space. The two bytes
// after the n bytes become zero.
[[nodiscard]] int32_t ArenaCommit(uint32_t n, StringArena* arena);

// Moves the cursor to an even address (using one pad byte when needed), so
// that UTF-16 text written there can be read as char16_t. False when the pad
// byte does not fit.
[[nodiscard]] bool ArenaAlignForUtf16(StringArena* arena);

// Copies the 8-bit text and its terminator pair into the arena: 0 with *out
// at the copy, or -16 before anything is written when it does not fit.
[[nodiscard]] int32_t ArenaCopyNarrow(const char** out, const char* text, StringArena* arena);

// Copies a text of one string mode (0 UTF-16, 1 UTF-8, 2 Shift_JIS) into
// the arena in another, converting with the charset front end:
// - null or empty text: *out null, 0;
// - same modes: a text already inside this arena is handed back as it is
//   (*out = text, result its byte length); else it is copied (length + 2);
// - modes 1 and 2 pass through UTF-16 in the arena first (both texts stay);
// - else the converted text: *out at it, result its byte length + 2.
// Errors: -16 when the arena cannot take it (also the converter's -3 and
// -22), -1 for a mode that cannot be converted or any other converter
// failure; *out is left unchanged on every error.
[[nodiscard]] int32_t ArenaCopyConverted(const void** out, int32_t targetMode, const void* text,
                                         int32_t sourceMode, StringArena* arena);

// Bytes of a NUL-terminated UTF-16 text: 2 x its unit count (0 for null).
[[nodiscard]] uint32_t Utf16ByteLength(const char16_t* text);
// Bytes of a text in a string mode, without its terminator (0 for null).
[[nodiscard]] uint32_t TextByteLength(const void* text, int32_t mode);
// 1 when the text is empty in the mode: in mode 0 its first two bytes are
// zero, in the others its first byte. A null text counts as empty.
[[nodiscard]] int32_t IsEmptyText(const void* text, int32_t mode);

}  // namespace mailapi

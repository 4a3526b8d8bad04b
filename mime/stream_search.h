// Searching and scanning the input side of an open stream. Offsets are
// relative to the input region's start. The searches read 32,768-byte windows
// (or the input's length when smaller) and put the input position back where
// they began, found or not.
#pragma once

#include <cstdint>

#include "mime/data_stream.h"

namespace mime {

// Finds the NUL-terminated byte string from the current position. 1 found
// (offset stored), -1 not found or a text that is empty or longer than the
// window, -5 for a null offset pointer, -100 no memory.
[[nodiscard]] int32_t StreamFind(uint32_t* offset, DataStream* stream, const char* text);
// The same, ignoring ASCII case.
[[nodiscard]] int32_t StreamFindNoCase(uint32_t* offset, DataStream* stream, const char* text);
// Finds "\r\n".
[[nodiscard]] int32_t StreamFindCrLf(uint32_t* offset, DataStream* stream);

// Finds the text at the current position or right after a CR LF and stores the
// offset of the text (the start of its line). 1, -1, -5 or -100 as above.
[[nodiscard]] int32_t StreamFindLine(uint32_t* offset, DataStream* stream, const char* text);
[[nodiscard]] int32_t StreamFindLineNoCase(uint32_t* offset, DataStream* stream, const char* text);

// Moves the position just past the next CR LF: 1. When the data ends before
// one the position is restored and the result is -1; -100 without memory.
[[nodiscard]] int32_t StreamSkipLine(DataStream* stream);
// Skips spaces and tabs; returns how many, stopping before the first other
// byte; -1 when the data ends first.
[[nodiscard]] int32_t StreamSkipBlanks(DataStream* stream);
// Counts the bytes before the first byte of the NUL-terminated set and stops
// before it; -1 at the end of the data or for a null or empty set.
[[nodiscard]] int32_t StreamSpanUntil(DataStream* stream, const char* set);
// Counts the bytes that belong to the set and stops before the first that
// doesn't; -1 at the end of the data or for a null or empty set.
[[nodiscard]] int32_t StreamSpanWhile(DataStream* stream, const char* set);
// Like StreamSpanUntil, but a byte of the set stops the scan only outside a
// stretch quoted by the quote character; a backslash keeps the byte after it
// from opening or closing one (both are counted).
[[nodiscard]] int32_t StreamSpanToDelimiter(DataStream* stream, const char* set, char quote);

}  // namespace mime

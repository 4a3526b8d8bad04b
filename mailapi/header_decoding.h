// Header values of a received message turned into caller texts in a string
// arena: the subject with its encoded words decoded, and the addresses of an
// address-list field split into the bare address and the display name. The
// MIME reader does the parsing; these map its results and convert into the
// string mode.
// Results: 0, -16 when the arena is full (the reader's "output full"), -60
// for any other reader failure, or the failure of the conversion into the
// string mode (its out pointer then keeps the unconverted UTF-16 text).
#pragma once

#include "mailapi/string_arena.h"

#include <cstdint>

namespace mailapi {

// The value (8-bit header text) with RFC 2047 words decoded, in the current
// string mode; *subject null for an empty value.
[[nodiscard]] int32_t DecodeSubject(const void** subject, const char* value, StringArena* arena);

// One address: *address the bare address (8-bit, printable ASCII), *name its
// display name in the current string mode, or null when it has none.
[[nodiscard]] int32_t DecodeAddress(const char* text, const char** address, const void** name,
                                    StringArena* arena);

// The index-th address (from 0) of an address list, decoded as above; -60
// when there is none.
[[nodiscard]] int32_t DecodeNthAddress(const char* list, uint32_t index, const char** address,
                                       const void** name, StringArena* arena);

// The number of addresses in the list, or -60.
[[nodiscard]] int32_t CountListAddresses(const char* list);

}  // namespace mailapi

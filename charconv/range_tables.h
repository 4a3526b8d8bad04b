// Searches over the sorted 16-bit pair tables of the Chinese and Korean charsets.
#pragma once

#include <cstdint>

#include "charconv/generated/code_pair.h"

namespace charconv {

using generated::CodePair;

// Linear ranges: the entry with the largest key not above `code` covers the codes up to the
// next entry's key (exclusive; the last entry up to `end`, exclusive). Its value is the first
// code point of the run, 0 meaning the run is unmapped. Returns the code point or 0.
uint32_t FindInRangeTable(const CodePair* first, const CodePair* last, uint32_t code,
                          uint32_t end = 0x10000);
// Reverse linear ranges: the key of `codePoint` in the run whose values contain it, or -1.
int32_t FindInRangeTableReverse(const CodePair* first, const CodePair* last, uint32_t codePoint,
                                uint32_t end = 0x10000);
// Compressed pairs: {key, value} maps one key; an entry {0, v} after {k, w} extends it to the
// keys k to k + (v - w) onto w onward. Returns the value or 0.
uint32_t FindInCompressedPairs(const CodePair* first, const CodePair* last, uint32_t code);
// The same, with the end of a run computed in 16 bits (a run whose end wraps covers nothing).
uint32_t FindInCompressedPairs16(const CodePair* first, const CodePair* last, uint32_t code);
// Scans `table[first..last]` from each index of `hints` (a list ended by 0) along the run of
// entries that share the high byte of the entry at the hint, for `codePoint`; its index, or -1.
int32_t FindCodeByHints(const uint16_t* table, uint32_t first, uint32_t last,
                        const uint16_t* hints, uint32_t codePoint);
// The value of the pair whose key equals `key` in a table sorted by key, or 0.
uint32_t FindPairValue(const CodePair* first, const CodePair* last, uint32_t key);

}  // namespace charconv

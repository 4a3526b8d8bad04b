// EUC-KR: KS X 1001:2002 in its EUC form, with the byte layout of the unified hangul code (trail
// bytes 0x41-0x5A, 0x61-0x7A and 0x81-0xFE are read) but none of its extra characters.
#pragma once

#include <cstdint>

#include "charconv/charset_descriptor.h"
#include "charconv/single_byte.h"

namespace charconv {

struct EucKrCharsetDescriptor;

// A symbol-row lookup: code (lead << 8 | trail) to code point.
using KsSymbolHandler = ConversionError (*)(const EucKrCharsetDescriptor* descriptor, uint32_t code,
                                            uint32_t* codePoint);
// A row handler for codes the built descriptor leaves unmapped.
using KsRowHandler = ConversionError (*)(const EucKrCharsetDescriptor* descriptor, uint32_t lead,
                                         uint32_t trail, uint32_t* codePoint);

inline constexpr uint32_t kEucKrTag = 0x2480;

struct EucKrCharsetDescriptor : CharsetDescriptor {
    const SingleByteCharsetDescriptor* base;
    KsSymbolHandler symbols;     // leads 0xA1-0xAF
    KsRowHandler unifiedLeads;   // leads 0x81-0xA0: none
    KsRowHandler unifiedTrails;  // trails below 0xA1 with leads from 0xA1: none
    uint32_t (*fromUnicode)(const EucKrCharsetDescriptor* descriptor, uint32_t codePoint);
    uint32_t (*extraHangul)(const EucKrCharsetDescriptor* descriptor, uint32_t codePoint);  // none
};

// Fills the descriptor (tag 0x2480, options 0x10000) and returns it.
EucKrCharsetDescriptor* BuildEucKrDescriptor(EucKrCharsetDescriptor* storage);

// One character. A descriptor whose tag is not 0x2480 counts as none (NoDescriptor). Below
// 0x80 the base table, except SO (InvalidInput). A byte 0x81-0xA0 followed by a trail of the
// unified hangul code is a two-byte code of that code's extension: InvalidInput, 2 bytes. Any
// other 0x80-0x9F is one C1 control, its own code point, except 0x8E and 0x8F (InvalidInput);
// 0xA0 and 0xFF InvalidInput. Leads 0xA1-0xFE take a trail 0x41-0x5A, 0x61-0x7A or 0x81-0xFE
// (else InvalidInput, length 1 for a NUL trail); a lone lead is Truncated; a code without a
// character Unmappable.
[[nodiscard]] ConversionError DecodeEucKrChar(const CharsetDescriptor* descriptor,
                                              const uint8_t* bytes, uint32_t available,
                                              uint32_t* consumed, uint32_t* codePoint);
[[nodiscard]] ConversionError DecodeEucKrToUcs2(const CharsetDescriptor* descriptor,
                                                const uint8_t* bytes, uint32_t available,
                                                uint32_t* consumed, char16_t* unit);
// With an EUC-KR descriptor whose option word is below 0x20000: U+000E, U+008E and U+008F
// Unmappable, U+0080-U+009F single bytes, then the range checks, the base table and
// UnicodeToEucKr (two bytes, lead first; written 2 also when it does not fit). Otherwise the
// range checks, then NoDescriptor.
[[nodiscard]] ConversionError EncodeEucKrChar(uint32_t codePoint,
                                              const CharsetDescriptor* descriptor,
                                              uint8_t* destination, uint32_t room,
                                              uint32_t* written);
[[nodiscard]] ConversionError EncodeEucKrChar16(uint32_t value, const CharsetDescriptor* descriptor,
                                                uint8_t* destination, uint32_t room,
                                                uint32_t* written);
// The two-byte code of a code point, or 0.
uint32_t UnicodeToEucKr(const EucKrCharsetDescriptor* descriptor, uint32_t codePoint);

// The symbol rows: KS X 1001:2002, and the two earlier editions (1998 without 0xA2E8-0xA2FE,
// before 1998 without 0xA2E6-0xA2FE).
ConversionError DecodeKsSymbols(const EucKrCharsetDescriptor* descriptor, uint32_t code,
                                uint32_t* codePoint);
ConversionError DecodeKsSymbols1998(const EucKrCharsetDescriptor* descriptor, uint32_t code,
                                    uint32_t* codePoint);
ConversionError DecodeKsSymbols1992(const EucKrCharsetDescriptor* descriptor, uint32_t code,
                                    uint32_t* codePoint);

}  // namespace charconv

// The ISO 2022 (ECMA-35) engine: G0-G3 designations, locking and single shifts, 7- and 8-bit
// forms and escape-sequence parsing, configured by a constant configuration record, and the
// ISO-2022-JP converters built on it. The engine's state lives in the context (iso2022,
// iso2022Config); a call that does not continue the previous one starts from the
// configuration's initial state.
#pragma once

#include <cstdint>

#include "charconv/conversion_context.h"
#include "charconv/jis.h"

namespace charconv {

// A character set the engine can designate (constant).
struct Iso2022Set {
    uint32_t identity;     // class << 24 (4 94-set, 8 94x94 set, 0/1 control sets) | final << 16
    uint8_t flags;         // 0x02: a 96-character set
    uint8_t reg;           // the G register the designation loads
    uint8_t bytesPerChar;  // 1 or 2
    uint8_t escapeLength;  // 0 for a set reached by a shift
    const uint8_t* escape;
    uint32_t reserved;
};

struct Iso2022Config {
    Iso2022State initial;
    uint32_t options;                   // bit 0: drop unrecognised escape sequences
    const Iso2022Set* const* decoding;  // the sets recognised when decoding, null-terminated
    uint32_t c1AsEscape;                // C1 controls may be written as ESC 0x40-0x5F
    const Iso2022Set* singleByte;
    const Iso2022Set* katakana;
    const Iso2022Set* plane1;
    const Iso2022Set* plane2;
    const Iso2022Set* plane0TwoByte;
};

inline constexpr uint16_t kIso2022EightBit = 0x0008;  // state flag: bytes with the high bit

// The sets.
const Iso2022Set* GetIso2022SetAscii();
const Iso2022Set* GetIso2022SetJisRoman();
const Iso2022Set* GetIso2022SetKatakana();        // ESC ( I
const Iso2022Set* GetIso2022SetKatakanaShift();   // G1, invoked by SO
const Iso2022Set* GetIso2022SetJis1978();         // ESC $ @
const Iso2022Set* GetIso2022SetJis1983();         // ESC $ B
const Iso2022Set* GetIso2022SetJisX0212();        // ESC $ ( D
const Iso2022Set* GetIso2022SetJisX0213Plane1();  // ESC $ ( Q
const Iso2022Set* GetIso2022SetJisX0213Plane2();  // ESC $ ( P
// Configurations 1 to 5; null for another number. The ISO-2022-JP descriptor uses 1.
const Iso2022Config* GetIso2022Config(uint32_t number);

// Fills the ISO-2022-JP descriptor (tag 0x2000, options 0x20107, configuration 1). Its generic
// decode and encode words are empty: the converters below carry the escape-sequence state.
JapaneseCharsetDescriptor* BuildIso2022JpDescriptor(JapaneseCharsetDescriptor* storage);

// InitCharsetContext, then NoDescriptor when the descriptor has no configuration; else the
// state cleared, the configuration set and the escape flag taken from its option bit 0.
[[nodiscard]] ConversionError InitIso2022Context(ConversionContext* context,
                                                 const JapaneseCharsetDescriptor* descriptor);
[[nodiscard]] ConversionError CopyIso2022Context(ConversionContext* destination,
                                                 const ConversionContext* source);
// Clears a state (GR and the last reserved byte 0xFF).
void InitIso2022State(Iso2022State* state);
void SaveIso2022State(const Iso2022State* state, Iso2022State* save);
void RestoreIso2022State(Iso2022State* state, const Iso2022State* save);

// Unit codes of the readers: 1 a byte, 2 a 16-bit unit in the machine's order, 3 a swapped
// 16-bit unit, 4 a 32-bit unit, 5 a swapped 32-bit unit.
enum Iso2022Unit : uint32_t {
    kIso2022Byte = 1,
    kIso2022Unit16 = 2,
    kIso2022Unit16Swapped = 3,
    kIso2022Unit32 = 4,
    kIso2022Unit32Swapped = 5,
};

// What DecodeIso2022 read.
enum class Iso2022ItemKind : uint8_t {
    Nothing,    // shifts or designations only, then the end of the text or its NUL
    Character,  // *set (null for SPACE and DEL) and *code (two bytes first byte high)
    Escape,     // an escape sequence for the output: *code ESC, *escapeLength its units
};

// Reads one item from `length` units (0: up to a NUL) in the context's state, applying shifts
// and designations on the way. Truncated when the input ends inside an escape sequence or a
// character; *consumed counts every unit of the item including the designations before it.
[[nodiscard]] ConversionError DecodeIso2022(ConversionContext* context, const void* source,
                                            uint32_t length, uint32_t unitCode, uint32_t* consumed,
                                            const Iso2022Set** set, uint32_t* code,
                                            uint32_t* escapeLength,
                                            Iso2022ItemKind* kind = nullptr);
// For Unicode input that holds an escape sequence: DecodeIso2022 and, when the escape flag is
// 0, the escape's units copied to the output as bytes.
[[nodiscard]] ConversionError ReadIso2022EscapeItem(ConversionContext* context, const void* source,
                                                    uint32_t length, uint32_t unitCode,
                                                    uint32_t* consumed, uint8_t* destination,
                                                    uint32_t room, uint32_t* written);
// One decoded item: a character through DecodeIso2022Set, or an escape item written in the unit
// form (1 byte, 2 16-bit, 3 16-bit shifted left by 8, 4 32-bit, 5 32-bit shifted left by 24)
// unless the escape flag is set; room and written in units.
[[nodiscard]] ConversionError DecodeIso2022Item(ConversionContext* context, const uint8_t* source,
                                                uint32_t length, uint32_t* consumed,
                                                uint32_t* codePoint, void* destination,
                                                uint32_t room, uint32_t unitCode,
                                                uint32_t* written);
// The ISO-2022-JP set decoder: a code of the set named by its identity to a code point.
[[nodiscard]] ConversionError DecodeIso2022Set(const ConversionContext* context,
                                               uint32_t setIdentity, uint32_t code,
                                               uint32_t* codePoint);
// UnicodeToJis, then WriteIso2022Designation on the context's state.
[[nodiscard]] ConversionError EncodeIso2022Jp(uint32_t codePoint, ConversionContext* context,
                                              uint8_t* destination, uint32_t room,
                                              uint32_t* written);
// The shift, designation and bytes of one JIS code in the state, with 3 bytes reserved for
// the later return to the single-byte set (and 1 for SI when GL stays off G0). Without a
// destination NoOutputBuffer; room below the total OutputTooSmall; written is the total less
// the reserve in every case, and the state follows the code either way. SO and SI (0x0E,
// 0x0F), C1 controls and codes without a set are OutOfRange with written 0.
[[nodiscard]] ConversionError WriteIso2022Designation(Iso2022State* state,
                                                      const Iso2022Config* config, uint32_t jisCode,
                                                      uint8_t* destination, uint32_t room,
                                                      uint32_t* written);

// UCS-2 to ISO-2022 bytes. A NUL ends the text, U+FEFF is dropped, an ESC starts an escape
// sequence of the input that is applied and copied (dropped when the escape flag is set). At
// the end the return to the single-byte set is written (unless the caller set continuation
// bit 1 and the whole length was consumed) and counted in written / needed; when only the
// return fits, no NUL follows it.
[[nodiscard]] ConversionError MeasureUcs2ToIso2022(ConversionContext* context,
                                                   const char16_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertUcs2ToIso2022String(ConversionContext* context,
                                                         const char16_t* source, uint32_t length,
                                                         uint32_t* consumed, uint8_t* destination,
                                                         uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertUcs2ToIso2022Counted(ConversionContext* context,
                                                          const char16_t* source, uint32_t length,
                                                          uint32_t* consumed, uint8_t* destination,
                                                          uint32_t size, uint32_t* written);
// ISO-2022 bytes to UCS-2. A NUL byte ends the text; escape items are written as their bytes,
// one unit each, unless the escape flag is set. On overflow or Truncated the state is left as
// it was before the first item that did not fit, so a later continued call resumes there.
[[nodiscard]] ConversionError MeasureIso2022ToUcs2(ConversionContext* context,
                                                   const uint8_t* source, uint32_t length,
                                                   uint32_t* consumed, uint32_t* needed);
[[nodiscard]] ConversionError ConvertIso2022ToUcs2String(ConversionContext* context,
                                                         const uint8_t* source, uint32_t length,
                                                         uint32_t* consumed, char16_t* destination,
                                                         uint32_t size, uint32_t* written);
[[nodiscard]] ConversionError ConvertIso2022ToUcs2Counted(ConversionContext* context,
                                                          const uint8_t* source, uint32_t length,
                                                          uint32_t* consumed, char16_t* destination,
                                                          uint32_t size, uint32_t* written);

// Value checks: above 0x7FFFFFFF InvalidInput, a surrogate IllegalSequence; the unit forms give
// OutOfRange above U+FFFF and NoOutputBuffer without an out pointer.
[[nodiscard]] ConversionError CheckCodePoint31(uint32_t value);
[[nodiscard]] ConversionError CheckUnit16(uint32_t value);
[[nodiscard]] ConversionError CodePointToUcs2Unit(uint32_t value, char16_t* unit);
[[nodiscard]] ConversionError CheckUcs2Value(uint32_t value, char16_t* unit);

}  // namespace charconv

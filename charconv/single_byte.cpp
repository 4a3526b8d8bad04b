/*
 * Converts between one byte and one Unicode code point, driven by constant tables. A descriptor
 * pairs the decode and encode entry points with a table; DecodeSingleByte and EncodeSingleByte
 * handle buffers and counts, and below them SingleByteToUnicodeStored and UnicodeToSingleByte do
 * the two lookups. Both lookups follow the same order: null table, then values under `first`, then
 * the table's function, then its array. The lookups keep no state between calls, and the getters
 * need no set-up before use.
 */
#include "charconv/single_byte.h"

#include "charconv/generated/single_byte_tables.h"
#include "charconv/utf16_codec.h"

namespace charconv {
namespace {

using E = ConversionError;
namespace g = generated;

// The -1 becomes InvalidInput in SingleByteToUnicodeStored, where 0 would have meant Unmappable.
int32_t AsciiToUnicode(const SingleByteTable*, uint32_t byte) {
    return byte < 0x80 ? static_cast<int32_t>(byte) : -1;
}
// Returning 0 means no byte. It does not collide with U+0000 because kAscii has `first` 0x20, so
// UnicodeToSingleByte passes code points below that through without calling here.
uint32_t AsciiFromUnicode(const SingleByteTable*, uint32_t cp) {
    return cp < 0x80 ? cp : 0;
}

// ISO-8859-5 is Cyrillic U+0401-U+045F shifted by 0x360, with four bytes of its own.
int32_t Iso8859_5ToUnicode(const SingleByteTable*, uint32_t byte) {
    switch (byte) {
        case 0xA0:
            return 0x00A0;
        case 0xAD:
            return 0x00AD;
        case 0xF0:
            return 0x2116;
        case 0xFD:
            return 0x00A7;
        default:
            // Byte 0xA1 gives U+0401, 0xB0 gives U+0410 and 0xFF gives U+045F. Bytes below 0xA0 do
            // not get here through the lookup, which returns them unchanged.
            return static_cast<int32_t>(byte + 0x360);
    }
}
uint32_t Iso8859_5FromUnicode(const SingleByteTable*, uint32_t cp) {
    switch (cp) {
        case 0x00A0:
            return 0xA0;
        case 0x00AD:
            return 0xAD;
        case 0x2116:
            return 0xF0;
        case 0x00A7:
            return 0xFD;
        default:
            break;
    }
    if (cp >= 0x0401 && cp <= 0x045F) {
        const uint32_t b = cp - 0x360;
        // These bytes belong to the characters in the switch above. U+0450 minus 0x360 is 0xF0,
        // which decodes as U+2116, so without this test U+0450 would come back as another
        // character; U+040D (0xAD) and U+045D (0xFD) are refused the same way.
        if (b != 0xA0 && b != 0xAD && b != 0xF0 && b != 0xFD) {
            return b;
        }
    }
    return 0;
}

int32_t NothingToUnicode(const SingleByteTable*, uint32_t) {
    return 0;
}
uint32_t NothingFromUnicode(const SingleByteTable*, uint32_t) {
    return 0;
}

constexpr SingleByteTable kAscii = {AsciiToUnicode, AsciiFromUnicode, 0x20, 0, nullptr};
constexpr SingleByteTable kIso8859_5 = {Iso8859_5ToUnicode, Iso8859_5FromUnicode, 0xA0, 0, nullptr};
// The three placeholders share functions that refuse whatever reaches them. `first` alone sets
// them apart, since the lookups pass smaller values through before calling a function.
constexpr SingleByteTable kNone = {NothingToUnicode, NothingFromUnicode, 0, 0, nullptr};
constexpr SingleByteTable kNul = {NothingToUnicode, NothingFromUnicode, 1, 0, nullptr};
constexpr SingleByteTable kControls = {NothingToUnicode, NothingFromUnicode, 0x20, 0, nullptr};

// The two null function pointers send both lookups to the generated array. The initialisers are
// positional and must follow SingleByteTable.
#define CHARCONV_TABLE(Name) \
    { nullptr, nullptr, g::k##Name##First, g::k##Name##Count, g::k##Name##ToUnicode }

const SingleByteTable kIso8859_2 = CHARCONV_TABLE(Iso8859_2);
const SingleByteTable kIso8859_3 = CHARCONV_TABLE(Iso8859_3);
const SingleByteTable kIso8859_4 = CHARCONV_TABLE(Iso8859_4);
const SingleByteTable kIso8859_6 = CHARCONV_TABLE(Iso8859_6);
const SingleByteTable kIso8859_7 = CHARCONV_TABLE(Iso8859_7);
const SingleByteTable kIso8859_8 = CHARCONV_TABLE(Iso8859_8);
const SingleByteTable kIso8859_9 = CHARCONV_TABLE(Iso8859_9);
const SingleByteTable kIso8859_10 = CHARCONV_TABLE(Iso8859_10);
const SingleByteTable kWindows1251 = CHARCONV_TABLE(Windows1251);
const SingleByteTable kWindows1252 = CHARCONV_TABLE(Windows1252);

#undef CHARCONV_TABLE

// The cast is unchecked: the descriptor must really be a SingleByteCharsetDescriptor. A null
// result is a valid answer and selects the identity mapping.
const SingleByteTable* TableOf(const CharsetDescriptor* descriptor) {
    return static_cast<const SingleByteCharsetDescriptor*>(descriptor)->table;
}

}  // namespace

// The table is stored by pointer, not copied, so it must outlive the descriptor. A null descriptor
// is ignored.
void InitSingleByteDescriptor(SingleByteCharsetDescriptor* descriptor, uint32_t identity,
                              uint32_t options, const SingleByteTable* table) {
    if (descriptor == nullptr) {
        return;
    }
    descriptor->identity = identity;
    descriptor->options = options;
    descriptor->decode = DecodeSingleByte;
    descriptor->encode = EncodeSingleByte;
    descriptor->table = table;
}

// Constant-initialised: no code runs to build a descriptor.
#define CHARCONV_GETTER(Getter, Identity, Table)                   \
    namespace {                                                    \
    constinit const SingleByteCharsetDescriptor k##Getter = {      \
        {Identity, 0, DecodeSingleByte, EncodeSingleByte}, Table}; \
    }                                                              \
    const SingleByteCharsetDescriptor* Getter() {                  \
        return &k##Getter;                                         \
    }

// In the identity words 0x04420000 is class 4 with final byte 0x42, and 0x070004E3 is class 7 with
// code page 0x4E3, which is 1251.
CHARCONV_GETTER(GetCharsetUsAscii, 0x04420000, &kAscii)
CHARCONV_GETTER(GetCharsetIso8859_1, 0x06410000, nullptr)
CHARCONV_GETTER(GetCharsetIso8859_2, 0x06420000, &kIso8859_2)
CHARCONV_GETTER(GetCharsetIso8859_3, 0x06430000, &kIso8859_3)
CHARCONV_GETTER(GetCharsetIso8859_4, 0x06440000, &kIso8859_4)
CHARCONV_GETTER(GetCharsetIso8859_5, 0x064C0000, &kIso8859_5)
CHARCONV_GETTER(GetCharsetIso8859_6, 0x06470000, &kIso8859_6)
CHARCONV_GETTER(GetCharsetIso8859_7, 0x06690000, &kIso8859_7)
CHARCONV_GETTER(GetCharsetIso8859_8, 0x065E0000, &kIso8859_8)
CHARCONV_GETTER(GetCharsetIso8859_9, 0x064D0000, &kIso8859_9)
CHARCONV_GETTER(GetCharsetIso8859_10, 0x06560000, &kIso8859_10)
CHARCONV_GETTER(GetCharsetWindows1251, 0x070004E3, &kWindows1251)
CHARCONV_GETTER(GetCharsetWindows1252, 0x070004E4, &kWindows1252)
CHARCONV_GETTER(GetPlaceholderNone, 0x000F0000, &kNone)
CHARCONV_GETTER(GetPlaceholderNul, 0x000F0001, &kNul)
CHARCONV_GETTER(GetPlaceholderControls, 0x00400000, &kControls)

#undef CHARCONV_GETTER

ConversionError SingleByteToUnicodeStored(const CharsetDescriptor* descriptor, uint32_t byte,
                                          uint32_t* codePoint) {
    // Stays 0 on each failure path, which is how the stored value comes out as 0 with an error.
    uint32_t value = 0;
    ConversionError s = E::Ok;
    if (descriptor == nullptr) {
        s = E::NoDescriptor;
    } else {
        const SingleByteTable* t = TableOf(descriptor);
        if (t == nullptr || byte < t->first) {
            value = byte;
        } else {
            int32_t v = 0;
            if (t->toUnicode != nullptr) {
                v = t->toUnicode(t, byte);
            } else if (byte >= static_cast<uint32_t>(t->first) + t->count) {
                v = -1;
            } else {
                v = t->codePoints[byte - t->first];
            }
            if (v < 0) {
                s = E::InvalidInput;
            } else if (v == 0) {
                // A mapping to U+0000 cannot be expressed at or above `first`, because 0 marks a
                // hole there.
                s = E::Unmappable;
            } else {
                value = static_cast<uint32_t>(v);
            }
        }
    }
    if (codePoint != nullptr) {
        *codePoint = value;
    }
    return s;
}

ConversionError SingleByteToUnicode(const CharsetDescriptor* descriptor, uint32_t byte,
                                    uint32_t* codePoint) {
    ConversionError s = SingleByteToUnicodeStored(descriptor, byte, codePoint);
    return s == E::Ok && codePoint == nullptr ? E::NoOutputBuffer : s;
}

ConversionError SingleByteToUcs2(const CharsetDescriptor* descriptor, uint32_t byte,
                                 char16_t* unit) {
    uint32_t cp = 0;
    ConversionError s = SingleByteToUnicodeStored(descriptor, byte, &cp);
    if (unit == nullptr) {
        return s == E::Ok ? E::NoOutputBuffer : s;
    }
    *unit = static_cast<char16_t>(cp);
    return s;
}

ConversionError UnicodeToSingleByte(uint32_t codePoint, const CharsetDescriptor* descriptor,
                                    uint8_t* byte) {
    if (descriptor == nullptr) {
        return E::NoDescriptor;
    }
    const SingleByteTable* t = TableOf(descriptor);
    uint32_t b = 0;
    ConversionError s = E::Ok;
    if (t == nullptr) {
        if (codePoint < 0x100) {
            b = codePoint;
        } else {
            s = E::Unmappable;
        }
    } else if (codePoint < t->first) {
        b = codePoint;
    } else if (t->fromUnicode != nullptr) {
        b = t->fromUnicode(t, codePoint);
        // U+0000 ends up here when `first` is 0, as in kNone, and is Unmappable like the rest.
        if (b == 0) {
            s = E::Unmappable;
        }
    } else {
        s = E::Unmappable;
        // A linear search in which the lowest byte wins if an entry occurs twice. A match at index
        // 5 with `first` 0xA0 gives byte 0xA5. Code points above 0xFFFF match nothing, as the
        // entries are 16 bits wide.
        for (uint32_t i = 0; i < t->count; ++i) {
            if (t->codePoints[i] == codePoint) {
                b = t->first + i;
                s = E::Ok;
                break;
            }
        }
    }
    if (s != E::Ok) {
        return s;
    }
    if (byte == nullptr) {
        return E::NoOutputBuffer;
    }
    *byte = static_cast<uint8_t>(b);
    return E::Ok;
}

ConversionError UnicodeToSingleByteChecked(uint32_t codePoint, const CharsetDescriptor* descriptor,
                                           uint8_t* byte) {
    if (codePoint > 0x7FFFFFFF) {
        return E::InvalidInput;
    }
    // Tested before the descriptor, so a surrogate with a null descriptor reports IllegalSequence
    // rather than NoDescriptor.
    if (IsSurrogate(codePoint)) {
        if (byte != nullptr) {
            *byte = 0;
        }
        return E::IllegalSequence;
    }
    return UnicodeToSingleByte(codePoint, descriptor, byte);
}

ConversionError UnicodeToSingleByteChecked16(uint32_t value, const CharsetDescriptor* descriptor,
                                             uint8_t* byte) {
    // Higher bits are dropped, not rejected: 0x10041 is encoded as U+0041.
    value &= 0xFFFF;
    if (IsSurrogate(value)) {
        if (byte != nullptr) {
            *byte = 0;
        }
        return E::IllegalSequence;
    }
    return UnicodeToSingleByte(value, descriptor, byte);
}

ConversionError DecodeSingleByte(const CharsetDescriptor* descriptor, const uint8_t* bytes,
                                 uint32_t available, uint32_t* consumed, uint32_t* codePoint) {
    if (descriptor == nullptr) {
        if (consumed != nullptr) {
            *consumed = 0;
        }
        return E::NoDescriptor;
    }
    if (bytes == nullptr || available == 0) {
        if (consumed != nullptr) {
            *consumed = 0;
        }
        return E::NullSource;
    }
    // Set before the lookup, so a caller can step over a byte that turns out invalid or unmapped.
    if (consumed != nullptr) {
        *consumed = 1;
    }
    return SingleByteToUnicodeStored(descriptor, bytes[0], codePoint);
}

ConversionError EncodeSingleByte(uint32_t codePoint, const CharsetDescriptor* descriptor,
                                 uint8_t* destination, uint32_t room, uint32_t* written) {
    // The byte is built in a local so that the destination changes only on full success.
    uint8_t b = 0;
    ConversionError s = UnicodeToSingleByteChecked(codePoint, descriptor, &b);
    if (s != E::Ok) {
        if (written != nullptr) {
            *written = 0;
        }
        return s;
    }
    // Stored before the destination is examined: with NoOutputBuffer or OutputTooSmall it still
    // tells the space needed.
    if (written != nullptr) {
        *written = 1;
    }
    if (destination == nullptr) {
        return E::NoOutputBuffer;
    }
    if (room == 0) {
        return E::OutputTooSmall;
    }
    *destination = b;
    return E::Ok;
}

}  // namespace charconv

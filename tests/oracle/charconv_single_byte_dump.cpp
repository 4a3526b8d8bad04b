// Prints what the library's single-byte charsets do with every byte and every BMP code point,
// for charconv_single_byte.py to compare with Python's codecs:
//   charset NAME
//   D BYTE STATUS CODEPOINT     one line per byte 0-255
//   E CODEPOINT BYTE            one line per code point below U+10000 that encodes
#include <cstdio>

#include "charconv/single_byte.h"

int main() {
    using namespace charconv;
    const struct {
        const char* name;
        const SingleByteCharsetDescriptor* d;
    } charsets[] = {
        {"US-ASCII", GetCharsetUsAscii()},         {"ISO-8859-1", GetCharsetIso8859_1()},
        {"ISO-8859-2", GetCharsetIso8859_2()},     {"ISO-8859-3", GetCharsetIso8859_3()},
        {"ISO-8859-4", GetCharsetIso8859_4()},     {"ISO-8859-5", GetCharsetIso8859_5()},
        {"ISO-8859-6", GetCharsetIso8859_6()},     {"ISO-8859-7", GetCharsetIso8859_7()},
        {"ISO-8859-8", GetCharsetIso8859_8()},     {"ISO-8859-9", GetCharsetIso8859_9()},
        {"ISO-8859-10", GetCharsetIso8859_10()},   {"Windows-1251", GetCharsetWindows1251()},
        {"Windows-1252", GetCharsetWindows1252()},
    };
    for (const auto& c : charsets) {
        std::printf("charset %s\n", c.name);
        for (uint32_t b = 0; b < 256; ++b) {
            const uint8_t byte = static_cast<uint8_t>(b);
            uint32_t consumed = 0;
            uint32_t cp = 0;
            const ConversionError s = DecodeSingleByte(c.d, &byte, 1, &consumed, &cp);
            std::printf("D %u %s %u\n", b, ConversionErrorName(s), cp);
        }
        for (uint32_t cp = 0; cp < 0x10000; ++cp) {
            uint8_t byte = 0;
            uint32_t written = 0;
            if (EncodeSingleByte(cp, c.d, &byte, 1, &written) == ConversionError::Ok) {
                std::printf("E %u %u\n", cp, byte);
            }
        }
    }
    return 0;
}

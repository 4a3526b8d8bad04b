// Probes the one-character decode and encode calls of a multibyte charset for the oracle
// comparisons: each input line "d HEX" (bytes) or "e HEX" (a code point) gives one output line
// "STATUS LENGTH VALUE", VALUE being the decoded code point or the encoded bytes in hex. For
// ISO-2022-JP a "d" line is decoded as a whole text by the stream converter and VALUE is its
// first unit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charconv/big5.h"
#include "charconv/charset_descriptor.h"
#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/iso2022.h"
#include "charconv/shift_jis.h"

namespace {

using charconv::ConversionError;

// Builds the descriptor for an exact, case-sensitive charset name, or returns null. ISO-2022-JP
// isn't found here, because main needs its concrete type to set up a conversion context.
const charconv::CharsetDescriptor* Find(const char* name) {
    // Static, because the returned pointer is used after this function ends.
    static charconv::JapaneseCharsetDescriptor shiftJis;
    static charconv::Big5CharsetDescriptor big5;
    static charconv::GbCharsetDescriptor gb18030;
    static charconv::GbCharsetDescriptor gb2312;
    static charconv::EucKrCharsetDescriptor eucKr;
    if (std::strcmp(name, "Shift_JIS") == 0) {
        return charconv::BuildShiftJisDescriptor(&shiftJis);
    }
    if (std::strcmp(name, "Big5") == 0) {
        return charconv::BuildBig5Descriptor(&big5);
    }
    if (std::strcmp(name, "GB18030") == 0) {
        return charconv::BuildGbDescriptor(&gb18030);
    }
    if (std::strcmp(name, "GB2312") == 0) {
        // Both GB charsets come from the same builder and differ in the options set afterwards.
        // Separate objects keep that change out of the GB18030 descriptor.
        charconv::BuildGbDescriptor(&gb2312)->options = charconv::kGb2312Options;
        return &gb2312;
    }
    if (std::strcmp(name, "EUC-KR") == 0) {
        return charconv::BuildEucKrDescriptor(&eucKr);
    }
    return nullptr;
}

}  // namespace

// Exits with 2 for a wrong argument count or an unknown charset, and with 0 at the end of the
// input. A conversion error is a result like any other: it is printed and the next line is read.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: charconv_cjk_probe CHARSET < lines\n");
        return 2;
    }
    static charconv::JapaneseCharsetDescriptor iso2022jp;
    const bool iso2022 = std::strcmp(argv[1], "ISO-2022-JP") == 0;
    const charconv::CharsetDescriptor* d =
        iso2022 ? charconv::BuildIso2022JpDescriptor(&iso2022jp) : Find(argv[1]);
    if (d == nullptr) {
        std::fprintf(stderr, "unknown charset %s\n", argv[1]);
        return 2;
    }
    char line[256];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        // The hex digits start behind the letter and one space; cutting at CR or LF accepts both
        // kinds of line end.
        const std::string hex(line + 2, std::strcspn(line + 2, "\r\n"));
        if (line[0] == 'd') {
            uint8_t bytes[8] = {};
            uint32_t n = 0;
            // Takes two digits at a time, so 8140 becomes the bytes 81 and 40. A single digit left
            // at the end is ignored, and so is everything beyond eight bytes.
            for (size_t i = 0; i + 1 < hex.size() && n < 8; i += 2) {
                bytes[n++] =
                    static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
            }
            uint32_t consumed = 0;
            uint32_t cp = 0;
            ConversionError s = ConversionError::Ok;
            if (iso2022) {
                // A new context for each line: the charset switches its state with escape
                // sequences, and a state left by one line would change how the next is decoded.
                charconv::ConversionContext ctx;
                (void)charconv::InitIso2022Context(&ctx, &iso2022jp);
                char16_t out[8] = {};
                uint32_t written = 0;
                s = charconv::ConvertIso2022ToUcs2Counted(&ctx, bytes, n, &consumed, out, 8,
                                                          &written);
                // Input that yields no unit, such as an escape sequence alone, gives 0. `consumed`
                // covers the whole text, not just the first unit.
                cp = written != 0 ? out[0] : 0;
            } else {
                s = charconv::DecodeWithDescriptor(d, bytes, n, &consumed, &cp);
            }
            // VALUE is 0 on any error, so a leftover code point can't make two outputs differ.
            std::printf("%s %u %X\n", charconv::ConversionErrorName(s), consumed,
                        s == ConversionError::Ok ? cp : 0);
        } else {
            // Reached for any first letter other than d. The digits are one number here, not a
            // list of bytes.
            const uint32_t cp = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
            uint8_t out[8] = {};
            uint32_t written = 0;
            const ConversionError s =
                charconv::EncodeWithDescriptor(cp, d, out, sizeof out, &written);
            std::printf("%s %u ", charconv::ConversionErrorName(s), written);
            // After an error no bytes are printed, and the line ends behind the length and its
            // space. On success each byte takes two digits, so leading zeros are kept.
            for (uint32_t i = 0; s == ConversionError::Ok && i < written; ++i) {
                std::printf("%02X", out[i]);
            }
            std::printf("\n");
        }
    }
    return 0;
}

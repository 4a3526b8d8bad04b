// Reads lines "8 <hex bytes>" or "16 <hex UTF-16LE bytes>" from stdin and
// prints the conversion of each as hex ("16 ->" UTF-16LE, "8 ->" UTF-8), one
// line per input line, for the comparison with Python's codecs.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/oru/oru.h"

namespace {

// Takes two digits for each byte and leaves out a single digit at the end, so "c3a" gives one
// byte, C3. The digits must be hexadecimal, because std::stoi throws when it finds none.
std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    }
    return out;
}

}  // namespace

int main() {
    char line[1 << 16];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        size_t space = text.find(' ');
        std::string kind = text.substr(0, space);
        // A line without a space counts as empty input and still gets its own output line, which
        // keeps input and output lines in step.
        std::vector<unsigned char> bytes =
            FromHex(space == std::string::npos ? std::string() : text.substr(space + 1));
        if (kind == "8") {
            OruWString out = Oru_Utf8ToWString(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<int32_t>(bytes.size()));
            for (int32_t k = 0; k < out.GetLength(); ++k) {
                unsigned u = out.GetText()[k];
                // Prints the low byte first, so U+20AC comes out as ac20.
                std::printf("%02x%02x", u & 0xFF, u >> 8);
            }
        } else {
            std::u16string units;
            for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
                // Joins two bytes with the low one first: ac 20 becomes 0x20AC. A single byte left
                // at the end is not converted.
                units.push_back(static_cast<char16_t>(bytes[k] | (bytes[k + 1] << 8)));
            }
            OruString out = Oru_WStringToUtf8(units.data(), static_cast<int32_t>(units.size()));
            for (int32_t k = 0; k < out.GetLength(); ++k) {
                // Without the cast, a byte such as C3 could be sign-extended and printed as
                // ffffffc3.
                std::printf("%02x", static_cast<unsigned char>(out.GetText()[k]));
            }
        }
        std::printf("\n");
    }
    return 0;
}

/*
 * Prepares text for the reader tests and converts results between UTF-8 and 16-bit units. Utf8Of
 * and Utf16Of undo each other for well-formed text, surrogate pairs included, and neither reports
 * malformed input.
 */
#include "tests/mime/reader_fixture.h"

#include <cstring>

#include "tests/mime/stream_fixture.h"

namespace mime::test {

// Every "\n" gains a "\r", even one that already follows a "\r", so the text should hold bare line
// feeds.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(MIME_TEST_DATA) + "/" + name);
}

std::string Utf8Of(const std::vector<uint8_t>& block, uint32_t bytes) {
    std::string out;
    // Stops at the smaller of the two sizes, and an odd last byte is dropped.
    for (uint32_t i = 0; i + 2 <= bytes && i + 2 <= block.size(); i += 2) {
        char16_t u;
        // Copied because a byte block promises no alignment for char16_t; the units are in host
        // byte order.
        std::memcpy(&u, block.data() + i, 2);
        uint32_t c = u;
        if (c >= 0xD800 && c < 0xDC00 && i + 4 <= bytes) {
            char16_t low;
            std::memcpy(&low, block.data() + i + 2, 2);
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00u);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Utf16Of(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<uint8_t>(utf8[i]);
        uint32_t cp = c;
        size_t k = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            k = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            k = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            k = 2;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. A sequence cut
        // off by the end of the string keeps the bits read so far.
        for (size_t j = 1; j < k && i + j < utf8.size(); ++j)
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + j]) & 0x3F);
        i += k;
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace mime::test

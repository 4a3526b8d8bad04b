/*
 * Vets command-line input with three independent checks that share no state: one turns text into a
 * tick and reports success by its return value, the other two answer with the wording of a
 * problem, where empty text means no objection.
 */
#include "tools/mailstore/arguments.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "charconv/utf8_codec.h"
#include "platform/rtc/rtc.h"

namespace mailstore {

bool ParseTickOrDate(const std::string& text, uint64_t* tick) {
    if (!text.empty() && text[0] != '-' && text.find_first_not_of("0123456789") == std::string::npos) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        // A number past 64 bits, such as 18446744073709551616, sets errno and is refused outright:
        // it isn't tried as a date, and *tick stays as it was.
        if (errno != 0 || *end != '\0') {
            return false;
        }
        *tick = value;
        return true;
    }
    return Rtc_ParseDateText(tick, text.c_str()) == 0;
}

std::string TextProblem(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto size = static_cast<uint32_t>(text.size());
    bool wide = false;
    for (uint32_t at = 0; at < size;) {
        uint32_t length = 0;
        uint32_t codePoint = 0;
        // RFC 3629: at most U+10FFFF, in the shortest form, no surrogate.
        if (charconv::DecodeUtf8Char(bytes + at, size - at, &length, &codePoint) !=
                charconv::ConversionError::Ok ||
            codePoint > 0x10FFFF) {
            return "is not valid UTF-8";
        }
        // Only noted here: the loop goes on, so malformed bytes later in the text are reported in
        // preference to a wide character.
        wide = wide || codePoint > 0xFFFF;
        at += length;
    }
    if (wide) {
        return "holds a character above U+FFFF, which the 16-bit text of mail can't hold";
    }
    return "";
}

std::string FolderProblem(const std::string& directory) {
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return "";
    }
    return S_ISREG(st.st_mode) ? "is a file, not a folder" : "is not a folder";
}

}  // namespace mailstore

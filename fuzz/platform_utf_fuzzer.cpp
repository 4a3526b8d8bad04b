// UTF-8 -> UTF-16 -> UTF-8 on arbitrary bytes: a second round changes
// nothing, and input without replacements comes back unchanged. The formatters get
// the bytes as a wide and a narrow text argument.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/oru/oru.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const char* bytes = reinterpret_cast<const char*>(data);
    int32_t n = static_cast<int32_t>(size);
    OruWString wide = Oru_Utf8ToWString(bytes, n);
    OruString back = Oru_WStringToUtf8(wide);
    OruWString again = Oru_Utf8ToWString(back.GetText(), back.GetLength());
    if (again != wide) {
        std::abort();
    }
    bool hadReplacement = false;
    for (int32_t k = 0; k < wide.GetLength(); ++k) {
        hadReplacement |= wide.GetText()[k] == 0xFFFD;
    }
    if (!hadReplacement && (back.GetLength() != n || std::memcmp(back.GetText(), bytes, size) != 0)) {
        std::abort();
    }
    char narrow[64];
    char16_t units[64];
    int32_t total = Oru_FormatText(units, 64, u"[%s|%hs]", wide.GetText(), back.GetText());
    if (total < 0 || Oru_snprintf(narrow, sizeof(narrow), "%s", back.GetText()) !=
                          static_cast<int32_t>(std::strlen(back.GetText()))) {
        std::abort();
    }
    return 0;
}

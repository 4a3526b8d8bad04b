// UTF-8 <-> UTF-16 conversion of the framework.
#include "platform/oru/oru.h"

#include "platform/oru/utf_internal.h"

namespace qelplatform {

// Unicode 15 section 3.9, table 3-7: the well-formed byte sequences. An
// ill-formed sequence is replaced by one U+FFFD per maximal subpart: the
// longest prefix of a well-formed sequence, or one byte when none.
uint32_t DecodeUtf8(const unsigned char* s, size_t n, size_t* i) {
    unsigned char b = s[*i];
    if (b < 0x80) {
        ++*i;
        return b;
    }
    size_t need;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;  // U+D800..U+DFFF are not characters
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        ++*i;
        return kReplacementCodePoint;
    }
    size_t j = *i + 1;
    for (size_t k = 0; k < need; ++k, ++j) {
        unsigned char c = j < n ? s[j] : 0;
        unsigned char first = k == 0 ? lo : 0x80;
        unsigned char last = k == 0 ? hi : 0xBF;
        if (j >= n || c < first || c > last) {
            *i = j;
            return kReplacementCodePoint;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    *i = j;
    return cp;
}

size_t AppendUtf16(uint32_t cp, char16_t* out) {
    if (cp < 0x10000) {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

uint32_t DecodeUtf16(const char16_t* s, size_t n, size_t* i) {
    char16_t u = s[*i];
    ++*i;
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (*i < n && s[*i] >= 0xDC00 && s[*i] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (uint32_t(s[*i]) - 0xDC00);
            ++*i;
            return cp;
        }
        return kReplacementCodePoint;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
        return kReplacementCodePoint;
    }
    return u;
}

size_t AppendUtf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace qelplatform

namespace {

// Decodes the n input units one character at a time and encodes each into a
// temporary buffer of `capacity` output units, which the caller sized for the
// worst case; the result is copied into an Oru string. Out of memory gives an
// empty string.
template <class String, class In, class Out>
String Convert(const In* input, size_t n, size_t capacity,
               uint32_t (*decode)(const In*, size_t, size_t*), size_t (*encode)(uint32_t, Out*)) {
    String result;
    auto* output = static_cast<Out*>(Oru_AllocTemp(capacity * sizeof(Out)));
    if (output == nullptr) {
        return result;
    }
    size_t i = 0;
    size_t out = 0;
    while (i < n) {
        out += encode(decode(input, n, &i), output + out);
    }
    result.Set(output, static_cast<int32_t>(out));
    Oru_FreeTemp(output);
    return result;
}

}  // namespace

OruWString Oru_Utf8ToWString(const char* utf8, int32_t length) {
    size_t n = qelplatform::TextLength(utf8, length);
    if (n == 0 || n > static_cast<size_t>(INT32_MAX) - 1) {
        return OruWString();
    }
    // One byte never yields more than one unit; four bytes yield two.
    return Convert<OruWString>(reinterpret_cast<const unsigned char*>(utf8), n, n + 1,
                               &qelplatform::DecodeUtf8, &qelplatform::AppendUtf16);
}

OruString Oru_WStringToUtf8(const char16_t* text, int32_t length) {
    size_t n = qelplatform::TextLength(text, length);
    if (n == 0 || n > static_cast<size_t>(INT32_MAX) / 3 - 1) {
        return OruString();
    }
    // One unit yields at most three bytes; a pair yields four.
    return Convert<OruString>(text, n, n * 3 + 1, &qelplatform::DecodeUtf16,
                              &qelplatform::AppendUtf8);
}

OruString Oru_WStringToUtf8(const OruWString& text) {
    return Oru_WStringToUtf8(text.GetText(), text.GetLength());
}

OruUtfConverter::OruUtfConverter() = default;
OruUtfConverter::~OruUtfConverter() = default;

bool OruUtfConverter::InitFromWString(const char16_t* text, int32_t length) {
    utf8_ = Oru_WStringToUtf8(text, length);
    return qelplatform::TextLength(text, length) == 0 || !utf8_.IsEmpty();
}

const char* OruUtfConverter::GetUtf8() const { return utf8_.GetText(); }

int32_t OruUtfConverter::GetUtf8Length() const { return utf8_.GetLength(); }

// The framework's printf-style formatters, over 8-bit and 16-bit text. One
// engine serves both: the format is walked unit by unit, each conversion is
// rendered into a small narrow scratch area (or streamed, for texts), and the
// sink counts every unit while storing only what fits.
#include "platform/oru/oru.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/oru/utf_internal.h"

namespace {

template <class Char>
class Sink {
public:
    // A null buffer is treated as size 0, so a caller can measure a text without storing it.
    Sink(Char* buffer, size_t size) : buffer_(buffer), size_(buffer == nullptr ? 0 : size) {}

    void Put(Char c) {
        // The + 1 keeps the last slot free for the terminator: size 4 stores units 0 to 2, and
        // later units only raise the count.
        if (count_ + 1 < size_) {
            buffer_[count_] = c;
        }
        ++count_;
    }
    void PutRepeated(Char c, size_t n) {
        for (size_t k = 0; k < n; ++k) {
            Put(c);
        }
    }
    // Terminates right after the text if it fit, otherwise in the last slot: 10 units into size 4
    // put the zero at index 3. With size 0 nothing is written.
    void Finish() {
        if (size_ > 0) {
            buffer_[count_ < size_ ? count_ : size_ - 1] = Char(0);
        }
    }
    size_t Count() const { return count_; }

private:
    Char* buffer_;
    size_t size_;
    size_t count_ = 0;
};

// One parsed % specification. Precision -1 means none was given, which is not the same as 0: a
// precision of 0 prints nothing for a text and no digits for the integer 0.
struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    enum Length { kNone, kChar, kShort, kLong, kLongLong, kIntMax, kSize, kPtrDiff, kLongDouble };
    Length length = kNone;
};

// Lays a field out as spaces, prefix, zeros, body, with the spaces last when left-aligned. Width 8
// with prefix "-", two zeros and body "42" has total 5, so three spaces precede "-0042". Only
// spaces are added here; zero filling has to arrive in zeros.
template <class Char>
void PadAndEmit(Sink<Char>& sink, const Conversion& conv, const char* prefix, size_t prefixLen,
                size_t zeros, const char* body, size_t bodyLen) {
    size_t total = prefixLen + zeros + bodyLen;
    size_t pad = conv.width > 0 && static_cast<size_t>(conv.width) > total
                     ? static_cast<size_t>(conv.width) - total
                     : 0;
    if (!conv.left) {
        sink.PutRepeated(Char(' '), pad);
    }
    for (size_t k = 0; k < prefixLen; ++k) {
        sink.Put(Char(static_cast<unsigned char>(prefix[k])));
    }
    sink.PutRepeated(Char('0'), zeros);
    for (size_t k = 0; k < bodyLen; ++k) {
        sink.Put(Char(static_cast<unsigned char>(body[k])));
    }
    if (conv.left) {
        sink.PutRepeated(Char(' '), pad);
    }
}

// Renders the magnitude in the chosen base, then works out precision zeros, sign or base prefix,
// and zero fill, in that order because each step needs the lengths before it. For %#06x and 255
// the digits are "ff", the prefix "0x", and 6 - 4 = 2 zeros give "0x00ff".
template <class Char>
void EmitInteger(Sink<Char>& sink, Conversion conv, unsigned long long magnitude, bool negative,
                 char conversion) {
    char digits[72];
    size_t n = 0;
    unsigned base = 10;
    const char* alphabet = "0123456789abcdef";
    if (conversion == 'x' || conversion == 'p') {
        base = 16;
    } else if (conversion == 'X') {
        base = 16;
        alphabet = "0123456789ABCDEF";
    } else if (conversion == 'o') {
        base = 8;
    }
    unsigned long long v = magnitude;
    // Digits come out lowest first, so they are reversed into body below. Octal needs the most
    // room, 22 digits for a 64-bit value, well within the arrays.
    while (v != 0) {
        digits[n++] = alphabet[v % base];
        v /= base;
    }
    // Precision 0 with value 0 prints no digits (C11 7.21.6.1).
    if (n == 0 && conv.precision != 0) {
        digits[n++] = '0';
    }
    char body[72];
    for (size_t k = 0; k < n; ++k) {
        body[k] = digits[n - 1 - k];
    }
    size_t zeros = conv.precision > 0 && static_cast<size_t>(conv.precision) > n
                       ? static_cast<size_t>(conv.precision) - n
                       : 0;
    char prefix[3];
    size_t prefixLen = 0;
    if (negative) {
        prefix[prefixLen++] = '-';
    } else if (conv.plus && (conversion == 'd' || conversion == 'i')) {
        prefix[prefixLen++] = '+';
    } else if (conv.space && (conversion == 'd' || conversion == 'i')) {
        prefix[prefixLen++] = ' ';
    }
    // The # flag on octal promises a leading zero but adds one only if none is there: 8 prints
    // "010", 0 stays "0", and 0 with precision 0, which has no digits, becomes "0".
    if (conv.alt && conversion == 'o' && zeros == 0 && (n == 0 || body[0] != '0')) {
        zeros = 1;
    }
    // A pointer gets its 0x regardless of flags, while x and X need # and a nonzero value.
    if ((conv.alt && magnitude != 0 && (conversion == 'x' || conversion == 'X')) ||
        conversion == 'p') {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = conversion == 'X' ? 'X' : 'x';
    }
    // The 0 flag gives way to left alignment and to an explicit precision. The fill goes into
    // zeros rather than padding so that it lands after the sign: %05d with -42 uses 3 units, adds
    // 2 zeros and prints "-0042".
    if (conv.zero && !conv.left && conv.precision < 0 && conv.width > 0) {
        size_t used = prefixLen + zeros + n;
        if (static_cast<size_t>(conv.width) > used) {
            zeros += static_cast<size_t>(conv.width) - used;
        }
    }
    PadAndEmit(sink, conv, prefix, prefixLen, zeros, body, n);
}

// Floating-point conversions are rendered by the C library into scratch text
// (their digits are not ours to reinvent), then padded like everything else.
template <class Char>
bool EmitFloat(Sink<Char>& sink, const Conversion& conv, long double value, char conversion) {
    // The C library renders width and precision into one scratch text, so
    // both are kept to what a display text can use.
    constexpr int kMaxFloatField = 4096;
    // Returning false here makes the whole format call end with -1.
    if (conv.width > kMaxFloatField || conv.precision > kMaxFloatField) {
        return false;
    }
    // The longest format is %, five flags, *.*L, the conversion letter and the terminator, 12
    // bytes in all.
    char format[32];
    size_t f = 0;
    format[f++] = '%';
    if (conv.left) format[f++] = '-';
    if (conv.plus) format[f++] = '+';
    if (conv.space) format[f++] = ' ';
    if (conv.alt) format[f++] = '#';
    if (conv.zero) format[f++] = '0';
    format[f++] = '*';
    format[f++] = '.';
    format[f++] = '*';
    format[f++] = 'L';
    format[f++] = conversion;
    format[f] = '\0';
    int precision = conv.precision;
    int width = conv.width;
    // The first call only measures, so the right buffer can be chosen before rendering. A negative
    // precision passed through * counts as omitted, so -1 selects the C library's default.
    int needed = std::snprintf(nullptr, 0, format, width, precision, value);
    if (needed < 0) {
        return false;
    }
    char small[128];
    char* text = small;
    // The terminator needs a byte as well: 127 characters still fit in small, 128 go to a
    // temporary allocation.
    if (static_cast<size_t>(needed) >= sizeof(small)) {
        text = static_cast<char*>(Oru_AllocTemp(static_cast<size_t>(needed) + 1));
        if (text == nullptr) {
            return false;
        }
    }
    std::snprintf(text, static_cast<size_t>(needed) + 1, format, width, precision, value);
    for (int k = 0; k < needed; ++k) {
        sink.Put(Char(static_cast<unsigned char>(text[k])));
    }
    if (text != small) {
        Oru_FreeTemp(text);
    }
    return true;
}

// Width is a minimum, so a text already as long as the field gets no padding and is never cut.
template <class Char>
void EmitPadding(Sink<Char>& sink, const Conversion& conv, size_t used) {
    if (conv.width > 0 && static_cast<size_t>(conv.width) > used) {
        sink.PutRepeated(Char(' '), static_cast<size_t>(conv.width) - used);
    }
}

// A text of the sink's own width (narrow into narrow, UTF-16 into wide).
template <class Char>
void EmitSameText(Sink<Char>& sink, const Conversion& conv, const Char* text) {
    static const char kNull[] = "(null)";
    size_t limit = conv.precision < 0 ? SIZE_MAX : static_cast<size_t>(conv.precision);
    size_t n = 0;
    if (text == nullptr) {
        n = std::min(limit, sizeof(kNull) - 1);
    } else {
        // The limit is tested before the unit is read, so a text with a precision needs no
        // terminator: %.3s reads at most three units.
        while (n < limit && text[n] != Char(0)) {
            ++n;
        }
    }
    if (!conv.left) {
        EmitPadding(sink, conv, n);
    }
    for (size_t k = 0; k < n; ++k) {
        sink.Put(text == nullptr ? Char(kNull[k]) : text[k]);
    }
    if (conv.left) {
        EmitPadding(sink, conv, n);
    }
}

// A narrow UTF-8 text into a wide sink; precision counts UTF-16 units.
void EmitNarrowIntoWide(Sink<char16_t>& sink, const Conversion& conv, const char* text) {
    if (text == nullptr) {
        text = "(null)";
    }
    size_t limit = conv.precision < 0 ? SIZE_MAX : static_cast<size_t>(conv.precision);
    size_t n = std::strlen(text);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // First pass: the units that fit the precision.
    size_t units = 0;
    // Byte offset just past the last code point that fit. The units must be counted before any
    // output because left padding is written first.
    size_t end = 0;
    for (size_t i = 0; i < n;) {
        size_t next = i;
        uint32_t cp = qelplatform::DecodeUtf8(s, n, &next);
        // Code points from 0x10000 up take a surrogate pair. The loop stops before a pair that
        // would pass the limit, so a pair is never split: with precision 1, a text starting with
        // U+1F600 prints nothing.
        size_t w = cp >= 0x10000 ? 2 : 1;
        if (units + w > limit) {
            break;
        }
        units += w;
        i = next;
        end = i;
    }
    if (!conv.left) {
        EmitPadding(sink, conv, units);
    }
    for (size_t i = 0; i < end;) {
        char16_t pair[2];
        size_t w = qelplatform::AppendUtf16(qelplatform::DecodeUtf8(s, end, &i), pair);
        for (size_t k = 0; k < w; ++k) {
            sink.Put(pair[k]);
        }
    }
    if (conv.left) {
        EmitPadding(sink, conv, units);
    }
}

// Parses each specification in the order flags, width, precision, length, conversion, and reads
// arguments as it meets them. The result is the full length without the terminator, even when the
// buffer was too small, so a result of size or more means the text was cut. On failure it returns
// -1, but what was stored up to then is still terminated.
template <class Char>
int32_t FormatEngine(Char* buffer, size_t size, const Char* format, va_list args) {
    Sink<Char> sink(buffer, size);
    if (format == nullptr) {
        sink.Finish();
        return -1;
    }
    va_list ap;
    // Arguments are read from a copy, so the caller's va_list isn't advanced.
    va_copy(ap, args);
    bool ok = true;
    for (const Char* p = format; *p != Char(0) && ok; ++p) {
        if (*p != Char('%')) {
            sink.Put(*p);
            continue;
        }
        ++p;
        Conversion conv;
        for (;; ++p) {
            if (*p == Char('-')) conv.left = true;
            else if (*p == Char('+')) conv.plus = true;
            else if (*p == Char(' ')) conv.space = true;
            else if (*p == Char('#')) conv.alt = true;
            else if (*p == Char('0')) conv.zero = true;
            else break;
        }
        if (*p == Char('*')) {
            int w = va_arg(ap, int);
            // A negative * width means left alignment with its absolute value. INT32_MIN has no
            // positive counterpart in int, so it becomes INT32_MAX.
            if (w < 0) {
                conv.left = true;
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            conv.width = w;
            ++p;
        } else {
            while (*p >= Char('0') && *p <= Char('9')) {
                // Testing before the multiplication keeps the value in int: the largest that
                // passes is 100000000, and one more digit gives at most 1000000009.
                if (conv.width > 100000000) {
                    ok = false;
                    break;
                }
                conv.width = conv.width * 10 + static_cast<int>(*p - Char('0'));
                ++p;
            }
        }
        if (*p == Char('.')) {
            ++p;
            // A dot without digits means precision 0, so %.s prints no text.
            conv.precision = 0;
            if (*p == Char('*')) {
                int pr = va_arg(ap, int);
                // A negative * precision counts as not given.
                conv.precision = pr < 0 ? -1 : pr;
                ++p;
            } else {
                while (*p >= Char('0') && *p <= Char('9')) {
                    if (conv.precision > 100000000) {
                        ok = false;
                        break;
                    }
                    conv.precision = conv.precision * 10 + static_cast<int>(*p - Char('0'));
                    ++p;
                }
            }
        }
        // The breaks above leave only the digit loops; this one ends the walk before a conversion
        // takes an argument.
        if (!ok) {
            break;
        }
        // The length decides which type va_arg reads, so it must match what the caller passed. In
        // the wide formatter h also selects a narrow text for %s.
        if (*p == Char('h')) {
            ++p;
            conv.length = Conversion::kShort;
            if (*p == Char('h')) {
                conv.length = Conversion::kChar;
                ++p;
            }
        } else if (*p == Char('l')) {
            ++p;
            conv.length = Conversion::kLong;
            if (*p == Char('l')) {
                conv.length = Conversion::kLongLong;
                ++p;
            }
        } else if (*p == Char('j')) {
            conv.length = Conversion::kIntMax;
            ++p;
        } else if (*p == Char('z')) {
            conv.length = Conversion::kSize;
            ++p;
        } else if (*p == Char('t')) {
            conv.length = Conversion::kPtrDiff;
            ++p;
        } else if (*p == Char('L')) {
            conv.length = Conversion::kLongDouble;
            ++p;
        }
        Char c = *p;
        switch (c) {
            // Takes no argument and ignores any flags, width or precision before it.
            case Char('%'):
                sink.Put(Char('%'));
                break;
            case Char('d'):
            case Char('i'): {
                long long v;
                switch (conv.length) {
                    // Variadic calls promote char and short to int, so they are read as int and
                    // then narrowed: %hhd with 300 prints 44.
                    case Conversion::kChar: v = static_cast<signed char>(va_arg(ap, int)); break;
                    case Conversion::kShort: v = static_cast<short>(va_arg(ap, int)); break;
                    case Conversion::kLong: v = va_arg(ap, long); break;
                    case Conversion::kLongLong: v = va_arg(ap, long long); break;
                    case Conversion::kIntMax: v = va_arg(ap, intmax_t); break;
                    case Conversion::kSize: v = va_arg(ap, ssize_t); break;
                    case Conversion::kPtrDiff: v = va_arg(ap, ptrdiff_t); break;
                    default: v = va_arg(ap, int); break;
                }
                // Negating in unsigned arithmetic avoids signed overflow for the lowest long long,
                // whose magnitude comes out as 2 to the 63rd.
                unsigned long long magnitude =
                    v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
                EmitInteger(sink, conv, magnitude, v < 0, 'd');
                break;
            }
            case Char('u'):
            case Char('o'):
            case Char('x'):
            case Char('X'): {
                unsigned long long v;
                switch (conv.length) {
                    case Conversion::kChar: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
                    case Conversion::kShort: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
                    case Conversion::kLong: v = va_arg(ap, unsigned long); break;
                    case Conversion::kLongLong: v = va_arg(ap, unsigned long long); break;
                    case Conversion::kIntMax: v = va_arg(ap, uintmax_t); break;
                    case Conversion::kSize: v = va_arg(ap, size_t); break;
                    case Conversion::kPtrDiff: v = static_cast<size_t>(va_arg(ap, ptrdiff_t)); break;
                    default: v = va_arg(ap, unsigned); break;
                }
                EmitInteger(sink, conv, v, false, static_cast<char>(c));
                break;
            }
            case Char('p'): {
                void* v = va_arg(ap, void*);
                // A null pointer prints as the text "(nil)", padded to the width. The precision is
                // dropped so that it can't shorten the text, and the array is spelled out by unit
                // because it must be of type Char.
                if (v == nullptr) {
                    Conversion text = conv;
                    text.precision = -1;
                    static const Char kNil[] = {Char('('), Char('n'), Char('i'), Char('l'),
                                                Char(')'), Char(0)};
                    EmitSameText(sink, text, kNil);
                } else {
                    EmitInteger(sink, conv, reinterpret_cast<uintptr_t>(v), false, 'p');
                }
                break;
            }
            case Char('c'): {
                int v = va_arg(ap, int);
                Conversion text = conv;
                // Without this, %.0c would print nothing, since EmitSameText treats the precision
                // as a length limit.
                text.precision = -1;
                Char one[2] = {static_cast<Char>(v), Char(0)};
                // EmitSameText would stop at a NUL and print nothing, so this character is put
                // into the sink directly.
                if (one[0] == Char(0)) {
                    // A NUL character still counts as one unit.
                    if (!conv.left) EmitPadding(sink, conv, 1);
                    sink.Put(Char(0));
                    if (conv.left) EmitPadding(sink, conv, 1);
                } else {
                    EmitSameText(sink, text, one);
                }
                break;
            }
            case Char('s'): {
                // The choice is made at compile time because EmitNarrowIntoWide accepts only a
                // char16_t sink and would not compile for char. In a wide format, %hs takes UTF-8
                // and other %s forms take UTF-16.
                if constexpr (sizeof(Char) == 1) {
                    EmitSameText(sink, conv, va_arg(ap, const char*));
                } else {
                    if (conv.length == Conversion::kShort) {
                        EmitNarrowIntoWide(sink, conv, va_arg(ap, const char*));
                    } else {
                        EmitSameText(sink, conv, va_arg(ap, const char16_t*));
                    }
                }
                break;
            }
            // The pointer is still taken from the list, so later conversions read their own
            // arguments.
            case Char('n'):
                // Writing through a caller pointer from a format is never done.
                (void)va_arg(ap, void*);
                break;
            case Char('e'):
            case Char('E'):
            case Char('f'):
            case Char('F'):
            case Char('g'):
            case Char('G'):
            case Char('a'):
            case Char('A'): {
                // A float arrives promoted to double; widening to long double lets EmitFloat use
                // the single L format for both.
                long double v = conv.length == Conversion::kLongDouble ? va_arg(ap, long double)
                                                                 : va_arg(ap, double);
                ok = EmitFloat(sink, conv, v, static_cast<char>(c));
                break;
            }
            // An unknown letter fails the call, as does a format that ends inside a specification,
            // such as a lone %.
            default:
                ok = false;
                break;
        }
        // Here p already stands on the terminator, and the loop's ++p would step past the end of
        // the format.
        if (*p == Char(0)) {
            break;
        }
    }
    va_end(ap);
    sink.Finish();
    // A count above INT32_MAX can't be returned as int32_t, so it is reported as a failure
    // although the stored text is terminated.
    if (!ok || sink.Count() > static_cast<size_t>(INT32_MAX)) {
        return -1;
    }
    return static_cast<int32_t>(sink.Count());
}

}  // namespace

int32_t Oru_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    return FormatEngine<char>(buffer, size, format, args);
}

int32_t Oru_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = FormatEngine<char>(buffer, size, format, args);
    va_end(args);
    return n;
}

// Size and result count char16_t units, not bytes, so a character outside the BMP takes two.
int32_t Oru_vswprintf(char16_t* buffer, size_t size, const char16_t* format, va_list args) {
    return FormatEngine<char16_t>(buffer, size, format, args);
}

int32_t Oru_FormatText(char16_t* buffer, size_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = FormatEngine<char16_t>(buffer, size, format, args);
    va_end(args);
    return n;
}

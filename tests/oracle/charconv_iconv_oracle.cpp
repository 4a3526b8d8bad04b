// Compares the library's Unicode converters with glibc iconv in this process:
// - UTF-8 to UCS-2 against iconv "UTF-8" -> "UCS-2LE" on a mixed corpus and on many short
//   random byte strings without NUL: the same units and the same offset of the first failure;
// - UCS-2 to UTF-8 against "UCS-2LE" -> "UTF-8" on random unit strings (surrogates included);
// - ConvertUtf8's acceptance against "UTF-8" -> "UTF-8", which accepts the same 31-bit forms.
// Exit 0 when everything agrees, 1 on a difference, 77 when iconv lacks a converter.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charconv/unicode_streams.h"
#include "charconv/utf8_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using charconv::ConversionError;

// The common form of one conversion's outcome, so that Compare can match the library and iconv
// field by field. The output is kept as raw bytes, even for UCS-2, where each unit is stored low
// byte first.
struct Result {
    bool ok;
    Bytes output;
    size_t failure;  // input offset of the first failing character (the input size on success)
};

bool Open(const char* to, const char* from, iconv_t* cd) {
    *cd = iconv_open(to, from);
    // iconv_open reports failure as the value -1 cast to iconv_t, not as a null pointer.
    return *cd != reinterpret_cast<iconv_t>(-1);
}

Result RunIconv(iconv_t cd, const Bytes& in) {
    // A call with null buffers returns the descriptor to its initial state. The same descriptor
    // serves many inputs, so what a failed or truncated one left behind must not reach the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Six output bytes per input byte is more than these three conversions need: UCS-2 to UTF-8
    // makes at most 3 bytes from 2. An error therefore comes from the input and not from a full
    // buffer. The failure offset starts at the input size, which is what success reports.
    Result r{true, Bytes(in.size() * 6 + 16), in.size()};
    char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
    size_t left = in.size();
    char* dst = reinterpret_cast<char*>(r.output.data());
    size_t room = r.output.size();
    // iconv moves src and lowers left only past characters it has converted. With 5 bytes of input
    // and 2 left, the first failing character starts at offset 3. Invalid and truncated sequences
    // both return -1 and are treated alike.
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) {
        r.ok = false;
        r.failure = in.size() - left;
    }
    // At this point room is the unused tail of the buffer; cutting it leaves just the bytes
    // written, also after a failure.
    r.output.resize(r.output.size() - room);
    return r;
}

Result LibraryUtf8ToUcs2(const Bytes& in) {
    Bytes src = in;
    // The zero lies behind the counted length, so it is not part of the text being converted.
    src.push_back(0);
    // Every unit comes from at least one input byte, so one unit per byte is enough.
    std::vector<char16_t> out(in.size() + 1);
    charconv::ConversionContext ctx;
    (void)charconv::InitConversionContext(&ctx);
    uint32_t consumed = 0;
    uint32_t written = 0;
    const ConversionError s = charconv::ConvertUtf8ToUcs2Counted(
        &ctx, src.data(), static_cast<uint32_t>(in.size()), &consumed, out.data(),
        static_cast<uint32_t>(out.size()), &written);
    Result r{s == ConversionError::Ok, {}, consumed};
    // Splitting each unit by shifts gives UCS-2LE order on any host: U+00FC becomes FC 00. Units
    // written before a failure are kept and compared too.
    for (uint32_t i = 0; i < written; ++i) {
        r.output.push_back(static_cast<uint8_t>(out[i]));
        r.output.push_back(static_cast<uint8_t>(out[i] >> 8));
    }
    return r;
}

Result LibraryUcs2ToUtf8(const Bytes& in) {
    // One unit more than the text needs, left at zero behind the counted length.
    std::vector<char16_t> units(in.size() / 2 + 1, 0);
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        units[i / 2] = static_cast<char16_t>(in[i] | (in[i + 1] << 8));
    }
    // Two bytes per input byte is four per unit, above the three that a 16-bit value takes in
    // UTF-8.
    Bytes out(in.size() * 2 + 4);
    charconv::ConversionContext ctx;
    (void)charconv::InitConversionContext(&ctx);
    uint32_t consumed = 0;
    uint32_t written = 0;
    const ConversionError s = charconv::ConvertUcs2ToUtf8Counted(
        &ctx, units.data(), static_cast<uint32_t>(in.size() / 2), &consumed, out.data(),
        static_cast<uint32_t>(out.size()), &written);
    out.resize(written);
    // The library counts consumed units while iconv's offset is in bytes, hence the doubling: a
    // failure at unit 3 is reported as offset 6.
    return {s == ConversionError::Ok, out, consumed * 2u};
}

// Calls ConvertUtf8 without an output buffer, so only its verdict and the consumed length are
// used; the needed size is not compared.
Result LibraryValidate(const Bytes& in) {
    Bytes src = in;
    src.push_back(0);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    charconv::ConversionContext ctx;
    (void)charconv::InitConversionContext(&ctx);
    const ConversionError s = charconv::ConvertUtf8(
        &ctx, src.data(), static_cast<uint32_t>(in.size()), &consumed, &needed);
    // Output: what a writing call would copy, i.e. the accepted prefix.
    return {s == ConversionError::Ok, Bytes(in.begin(), in.begin() + consumed), consumed};
}

std::string Hex(const Bytes& b) {
    std::string s;
    // Room for two hex digits, the space and the terminating zero.
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    return s;
}

// Counts every difference, including those Compare no longer prints; main derives the exit status
// from it.
int failures = 0;

// Silent when both sides agree on success, failure offset and, unless compareOutput is false, the
// bytes produced. On failing input this also checks the output made before the failure.
void Compare(const char* what, const Bytes& in, const Result& lib, const Result& ref,
             bool compareOutput = true) {
    if (lib.ok == ref.ok && lib.failure == ref.failure &&
        (!compareOutput || lib.output == ref.output)) {
        return;
    }
    // The counter is raised before the test, so the first ten differences are printed and later
    // ones are only counted.
    if (++failures <= 10) {
        std::printf(
            "%s differs on [%s]: library ok=%d at %zu out [%s]; iconv ok=%d at %zu out "
            "[%s]\n",
            what, Hex(in).c_str(), lib.ok, lib.failure, Hex(lib.output).c_str(), ref.ok,
            ref.failure, Hex(ref.output).c_str());
    }
}

void Append(Bytes* b, const char* s) {
    b->insert(b->end(), s, s + std::strlen(s));
}

Bytes MixedCorpus() {
    Bytes b;
    for (int i = 0; i < 200; ++i) {
        Append(&b, "Mail from a friend: ");
        // The literal is split because a hex escape takes in every hex digit that follows: joined,
        // the "e" would become part of \x9F.
        Append(&b,
               "Gr\xC3\xBC\xC3\x9F"
               "e, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ");
        Append(&b, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82 ");
        Append(&b, "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C ");
        Append(&b, "\xEC\x95\x88\xEB\x85\x95 \xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x82\xAC 100\n");
    }
    return b;
}

// Short strings from bytes that make every class of UTF-8 sequence likely.
Bytes RandomBytes(std::mt19937& rng) {
    static const uint8_t kInteresting[] = {0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                           0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFC,
                                           0xFD, 0xFE, 0xFF, 0xA0, 0x9F, 0x8F, 0x90, 0xBB, 0xBE};
    Bytes b(1 + rng() % 12);
    for (uint8_t& c : b) {
        const uint32_t r = rng() % 4;
        // A quarter of the bytes are any non-zero value, a quarter are continuation bytes 80 to
        // BF, and half come from the table, which holds edge values of the lead and continuation
        // ranges.
        c = r == 0   ? static_cast<uint8_t>(1 + rng() % 255)
            : r == 1 ? static_cast<uint8_t>(0x80 + rng() % 0x40)
                     : kInteresting[rng() % sizeof kInteresting];
    }
    return b;
}

// Strings of well-formed sequences of every length (31-bit forms, surrogates and code points
// above U+FFFF included), some of them then cut or corrupted in one byte.
Bytes RandomText(std::mt19937& rng) {
    Bytes b;
    const int n = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
        // The largest values that fit in one to six bytes of the 31-bit UTF-8 scheme.
        static const uint32_t kTop[] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
        const uint32_t r = rng() % 20;
        // Of 20 draws, 6 give ASCII, 3 two-byte and 6 three-byte values, 1 a surrogate, and 4 a
        // value below a randomly chosen limit, which reaches the longer forms. Zero is not
        // produced.
        uint32_t cp = r < 6    ? 1 + rng() % 0x7F
                      : r < 9  ? 0x80 + rng() % 0x780
                      : r < 15 ? 0x800 + rng() % 0xF800
                      : r < 16 ? 0xD800 + rng() % 0x800
                               : 1 + rng() % kTop[rng() % 6];
        uint8_t buf[6];
        uint32_t len = 0;
        (void)charconv::EncodeUtf8Char(cp, buf, 6, &len);
        b.insert(b.end(), buf, buf + len);
    }
    const uint32_t r = rng() % 10;
    // A cut leaves at least one byte: a string of 5 keeps 1 to 4. A one-byte string cannot be cut
    // and falls through to the corrupting branch instead.
    if (r < 2 && b.size() > 1) {
        b.resize(b.size() - 1 - rng() % (b.size() - 1));
    } else if (r < 4) {
        b[rng() % b.size()] = static_cast<uint8_t>(1 + rng() % 255);
    }
    return b;
}

}  // namespace

int main() {
    iconv_t toUcs2;
    iconv_t toUtf8;
    iconv_t utf8ToUtf8;
    if (!Open("UCS-2LE", "UTF-8", &toUcs2) || !Open("UTF-8", "UCS-2LE", &toUtf8) ||
        !Open("UTF-8", "UTF-8", &utf8ToUtf8)) {
        std::printf("iconv lacks UTF-8 or UCS-2LE\n");
        return 77;
    }
    const Bytes corpus = MixedCorpus();
    Compare("UTF-8 to UCS-2 (corpus)", corpus, LibraryUtf8ToUcs2(corpus), RunIconv(toUcs2, corpus));
    // The reverse test starts from iconv's UCS-2 text, so an error in the library's first
    // direction cannot spoil its input.
    const Result corpusUcs2 = RunIconv(toUcs2, corpus);
    Compare("UCS-2 to UTF-8 (corpus)", corpusUcs2.output, LibraryUcs2ToUtf8(corpusUcs2.output),
            RunIconv(toUtf8, corpusUcs2.output));

    // The fixed seed, with plain remainders instead of library distributions, lets a reported
    // difference be reproduced by running again.
    std::mt19937 rng(424242);
    int accepted = 0;
    const int rounds = 50000;
    for (int i = 0; i < rounds; ++i) {
        const Bytes in = i % 2 == 0 ? RandomBytes(rng) : RandomText(rng);
        const Result ref = RunIconv(toUcs2, in);
        // Counts iconv's verdict for UCS-2, not the library's. It only shows in the summary how
        // many random inputs were valid.
        accepted += ref.ok ? 1 : 0;
        Compare("UTF-8 to UCS-2", in, LibraryUtf8ToUcs2(in), ref);
        // The library's UTF-8 validation accepts what iconv's UTF-8 to UTF-8 accepts.
        Compare("ConvertUtf8", in, LibraryValidate(in), RunIconv(utf8ToUtf8, in), false);
    }
    for (int i = 0; i < 20000; ++i) {
        Bytes in(2 * (1 + rng() % 8));
        for (size_t k = 0; k < in.size(); k += 2) {
            const uint32_t r = rng() % 5;
            // One unit in five is a surrogate, one in five is ASCII, and the rest are spread over
            // 1 to FFFF.
            const uint16_t u = r == 0   ? static_cast<uint16_t>(0xD800 + rng() % 0x800)
                               : r == 1 ? static_cast<uint16_t>(1 + rng() % 0x7F)
                                        : static_cast<uint16_t>(1 + rng() % 0xFFFF);
            in[k] = static_cast<uint8_t>(u);
            in[k + 1] = static_cast<uint8_t>(u >> 8);
        }
        // A zero unit would end the text early.
        bool zeroUnit = false;
        for (size_t k = 0; k < in.size(); k += 2) {
            zeroUnit |= in[k] == 0 && in[k + 1] == 0;
        }
        if (zeroUnit) {
            continue;
        }
        Compare("UCS-2 to UTF-8", in, LibraryUcs2ToUtf8(in), RunIconv(toUtf8, in));
    }
    iconv_close(toUcs2);
    iconv_close(toUtf8);
    iconv_close(utf8ToUtf8);
    std::printf("%d random UTF-8 strings (%d valid), 20000 UCS-2 strings: %d differences\n", rounds,
                accepted, failures);
    return failures == 0 ? 0 : 1;
}

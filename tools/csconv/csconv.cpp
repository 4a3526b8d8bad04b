// csconv: runs one conversion of the charset library over standard input (csconv --help).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "charconv/big5.h"
#include "charconv/charset_streams.h"
#include "charconv/conversion_context.h"
#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/iso2022.h"
#include "charconv/shift_jis.h"
#include "charconv/single_byte.h"
#include "charconv/unicode_streams.h"
#include "tools/csconv/front_command.h"

namespace {

using charconv::ConversionContext;
using charconv::ConversionError;
using Bytes = std::vector<uint8_t>;

// Outcome of one conversion: the output written before any error and where the error is.
struct Outcome {
    ConversionError status = ConversionError::Ok;
    Bytes output;
    uint32_t errorOffset = 0;  // input bytes consumed: where the error is, or the text ended
};

// A charset csconv knows: a descriptor served by the dispatchers, or its own two directions.
struct Codec {
    const char* name;
    // Null marks a charset that brings its own decode and encode. main tests this field alone to
    // choose the route, so a row must fill either this or both functions below.
    const charconv::CharsetDescriptor* (*descriptor)();
    Outcome (*decode)(const Bytes& input);
    Outcome (*encode)(const Bytes& input);
};

// Input with four zero bytes after it, so that an empty text ends at once.
Bytes Terminated(const Bytes& input) {
    // Four bytes make a whole zero unit even for the 32-bit forms. Callers keep passing the length
    // of the original input, so the added zeros are never counted as text.
    Bytes b = input;
    b.insert(b.end(), 4, 0);
    return b;
}

bool IsSuccess(ConversionError s) {
    return s == ConversionError::Ok;
}

// ---- Unicode charsets, through the Unicode converters -------------------------------------

// The program's text: little-endian 16-bit units; a final odd byte is a partial unit.
std::vector<char16_t> Units(const Bytes& input) {
    // Two spare zero units stay after the text, so data() is valid even for empty input. The 5
    // bytes 41 00 42 00 43 give {0x0041, 0x0042, 0, 0}: the last byte is dropped here and left for
    // CheckPartialUnit to report.
    std::vector<char16_t> u(input.size() / 2 + 2, 0);
    for (size_t i = 0; i + 1 < input.size(); i += 2) {
        u[i / 2] = static_cast<char16_t>(input[i] | (input[i + 1] << 8));
    }
    return u;
}

// A partial unit after whole ones that all converted is Truncated, as in the dispatchers.
void CheckPartialUnit(const Bytes& input, uint32_t unitSize, uint32_t consumedUnits, Outcome* o) {
    // With 5 bytes in units of 2, consuming 2 units gives Truncated at offset 4. If the text ended
    // after 1 unit, 1 differs from 5 / 2 and the status stays Ok, because the odd byte was never
    // reached. An earlier error is never replaced.
    if (IsSuccess(o->status) && input.size() % unitSize != 0 &&
        consumedUnits == input.size() / unitSize) {
        o->status = ConversionError::Truncated;
        o->errorOffset = consumedUnits * unitSize;
    }
}

// The converters between a charset and the program's text share two shapes: a counting call
// and a counted one.
template <typename Source, typename Destination>
struct Converters {
    // Lengths and counts in both calls are in units, not bytes. The callers scale them by the unit
    // size when they size buffers or report offsets.
    ConversionError (*measure)(ConversionContext* context, const Source* source, uint32_t length,
                               uint32_t* consumed, uint32_t* needed);
    ConversionError (*convert)(ConversionContext* context, const Source* source, uint32_t length,
                               uint32_t* consumed, Destination* destination, uint32_t size,
                               uint32_t* written);
};

// Decodes `length` units of `inputUnit` bytes (a NUL after them) into the program's text:
// measured first, then converted into exactly the measured room. The status is the first
// failure, the error offset in input bytes.
Outcome ToProgramText(ConversionContext* ctx, const Bytes& src, uint32_t length, uint32_t inputUnit,
                      Converters<uint8_t, char16_t> c) {
    Outcome o;
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const ConversionError s = c.measure(ctx, src.data(), length, &consumed, &needed);
    // The extra unit keeps the vector from being empty when nothing is needed. It isn't offered to
    // the converter, which is told the room is `needed`.
    std::vector<char16_t> out(needed + 1);
    uint32_t written = 0;
    const ConversionError w =
        c.convert(ctx, src.data(), length, &consumed, out.data(), needed, &written);
    // The conversion runs even after measuring failed, so that the text before the error is still
    // produced. The measuring status then takes precedence over the one from converting.
    o.status = IsSuccess(s) ? w : s;
    // Splitting by shifts gives low byte first on any machine: 0x20AC becomes AC 20.
    for (uint32_t i = 0; i < written; ++i) {
        o.output.push_back(static_cast<uint8_t>(out[i]));
        o.output.push_back(static_cast<uint8_t>(out[i] >> 8));
    }
    // Both calls share `consumed`, and it is read only after the second one. For two-byte input, 3
    // units consumed give offset 6.
    o.errorOffset = consumed * inputUnit;
    return o;
}

// Encodes the program's text, measured first, then converted into exactly the measured room
// of `outputUnit`-byte units; an input without a whole unit converts nothing. A partial final
// unit is judged as in the dispatchers.
Outcome FromProgramText(ConversionContext* ctx, const Bytes& input, uint32_t outputUnit,
                        Converters<char16_t, uint8_t> c) {
    Outcome o;
    std::vector<char16_t> src = Units(input);
    const uint32_t length = static_cast<uint32_t>(input.size() / 2);
    if (length == 0) {
        // A single byte has no whole unit, so it ends here as Truncated at offset 0; an empty
        // input leaves the outcome Ok.
        CheckPartialUnit(input, 2, 0, &o);
        return o;
    }
    uint32_t consumed = 0;
    uint32_t needed = 0;
    const ConversionError s = c.measure(ctx, src.data(), length, &consumed, &needed);
    // With 2-byte units and 3 needed, the buffer gets 8 bytes while the converter is told 3 units;
    // writing all 3 trims it to 6. Widening to size_t before multiplying keeps a large count from
    // wrapping at 32 bits.
    o.output.resize(outputUnit * static_cast<size_t>(needed) + outputUnit);
    uint32_t written = 0;
    const ConversionError w =
        c.convert(ctx, src.data(), length, &consumed, o.output.data(), needed, &written);
    o.output.resize(outputUnit * static_cast<size_t>(written));
    o.status = IsSuccess(s) ? w : s;
    // The source is always 16-bit text, so the factor is 2 whatever outputUnit is.
    o.errorOffset = consumed * 2;
    CheckPartialUnit(input, 2, consumed, &o);
    return o;
}

// Each conversion sets up a context of its own, so no state passes from one to the next. The copy
// made by Terminated lives until the whole call expression ends, which covers both the measuring
// and the converting pass.
Outcome DecodeUtf8(const Bytes& input) {
    ConversionContext ctx;
    (void)charconv::InitConversionContext(&ctx);
    return ToProgramText(&ctx, Terminated(input), static_cast<uint32_t>(input.size()), 1,
                         {charconv::MeasureUtf8ToUcs2, charconv::ConvertUtf8ToUcs2Counted});
}

Outcome EncodeUtf8(const Bytes& input) {
    ConversionContext ctx;
    (void)charconv::InitConversionContext(&ctx);
    return FromProgramText(&ctx, input, 1,
                           {charconv::MeasureUcs2ToUtf8, charconv::ConvertUcs2ToUtf8Counted});
}

// `order` is 0 for the big-endian wrapper and 1 for the little-endian one. Decoding passes it as
// the first of the two order arguments, encoding as the second, so the two calls must not be made
// alike.
Outcome DecodeUtf16(const Bytes& input, uint32_t order) {
    const uint32_t length = static_cast<uint32_t>(input.size() / 2);
    Outcome o;
    if (length != 0) {
        ConversionContext ctx;
        (void)charconv::InitConversionContext(&ctx);
        (void)charconv::SetUtf16ByteOrder(&ctx, order, 3);
        (void)charconv::SetBomDetection(&ctx, 0);
        o = ToProgramText(&ctx, Terminated(input), length, 2,
                          {charconv::MeasureUtf16ToUcs2, charconv::ConvertUtf16ToUcs2Counted});
    }
    // The offset is in bytes and goes back to units for this check. It also runs when no converter
    // was called: one lone byte has length 0 and offset 0, and becomes Truncated at 0.
    CheckPartialUnit(input, 2, o.errorOffset / 2, &o);
    return o;
}

Outcome EncodeUtf16(const Bytes& input, uint32_t order) {
    ConversionContext ctx;
    (void)charconv::InitConversionContext(&ctx);
    (void)charconv::SetUtf16ByteOrder(&ctx, 3, order);
    return FromProgramText(&ctx, input, 2,
                           {charconv::MeasureUcs2ToUtf16, charconv::ConvertUcs2ToUtf16Counted});
}

Outcome DecodeUtf16Be(const Bytes& in) {
    return DecodeUtf16(in, 0);
}
Outcome DecodeUtf16Le(const Bytes& in) {
    return DecodeUtf16(in, 1);
}
Outcome EncodeUtf16Be(const Bytes& in) {
    return EncodeUtf16(in, 0);
}
Outcome EncodeUtf16Le(const Bytes& in) {
    return EncodeUtf16(in, 1);
}

// ---- ISO-2022-JP, through its own converters ---------------------------------------------

const charconv::JapaneseCharsetDescriptor* Iso2022Jp() {
    // Static storage is needed because the context is set up with this descriptor and used after
    // the function has returned.
    static charconv::JapaneseCharsetDescriptor d;
    return charconv::BuildIso2022JpDescriptor(&d);
}

Outcome DecodeIso2022Jp(const Bytes& input) {
    // Empty input never reaches the converters; the default outcome is Ok, no output, offset 0.
    if (input.empty()) {
        return Outcome{};
    }
    ConversionContext ctx;
    (void)charconv::InitIso2022Context(&ctx, Iso2022Jp());
    return ToProgramText(&ctx, Terminated(input), static_cast<uint32_t>(input.size()), 1,
                         {charconv::MeasureIso2022ToUcs2, charconv::ConvertIso2022ToUcs2Counted});
}

Outcome EncodeIso2022Jp(const Bytes& input) {
    ConversionContext ctx;
    (void)charconv::InitIso2022Context(&ctx, Iso2022Jp());
    return FromProgramText(&ctx, input, 1,
                           {charconv::MeasureUcs2ToIso2022, charconv::ConvertUcs2ToIso2022Counted});
}

// ---- charsets with a descriptor, through the dispatchers -----------------------------------

Outcome DecodeWithDescriptor(const charconv::CharsetDescriptor* d, uint32_t unitType,
                             const Bytes& input) {
    Outcome o;
    Bytes src = Terminated(input);
    const uint32_t length = static_cast<uint32_t>(input.size());
    // main has already refused a --unit value whose size is 0, so a unit type from the command
    // line has a real size here.
    const uint32_t unit = charconv::UnitSizeOf(unitType);
    ConversionContext ctx;
    (void)charconv::InitCharsetContext(&ctx, d);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    ConversionError s =
        charconv::MeasureDecode(&ctx, src.data(), length, &consumed, unitType, &needed);
    // The dispatchers count output in bytes, so `needed` sizes the buffer without a factor. Unlike
    // in ToProgramText, the spare unit is offered to the converter as well, and `written` alone
    // decides how much is kept.
    o.output.resize(needed + unit);
    uint32_t written = 0;
    ConversionError w = charconv::ConvertDecode(&ctx, src.data(), length, &consumed, unitType,
                                                o.output.data(), needed + unit, &written);
    o.output.resize(written);
    o.status = IsSuccess(s) ? w : s;
    // The length passed in was in bytes, so the consumed count needs no scaling.
    o.errorOffset = consumed;
    return o;
}

Outcome EncodeWithDescriptor(const charconv::CharsetDescriptor* d, uint32_t unitType,
                             const Bytes& input) {
    Outcome o;
    Bytes src = Terminated(input);
    const uint32_t length = static_cast<uint32_t>(input.size());
    ConversionContext ctx;
    (void)charconv::InitCharsetContext(&ctx, d);
    uint32_t consumed = 0;
    uint32_t needed = 0;
    // Returning before the buffer is sized leaves the output empty and the status Ok.
    if (length == 0) {
        return o;
    }
    ConversionError s =
        charconv::MeasureEncode(&ctx, unitType, src.data(), length, &consumed, &needed);
    o.output.resize(needed + 1);
    uint32_t written = 0;
    ConversionError w = charconv::ConvertEncode(&ctx, unitType, src.data(), length, &consumed,
                                                o.output.data(), needed + 1, &written);
    o.output.resize(written);
    o.status = IsSuccess(s) ? w : s;
    o.errorOffset = consumed;
    return o;
}

// These small functions give every descriptor charset the same signature, so a table row can hold
// a pointer to it and the descriptor is fetched or built only for the charset chosen.
const charconv::CharsetDescriptor* UsAscii() {
    return charconv::GetCharsetUsAscii();
}
const charconv::CharsetDescriptor* Latin1() {
    return charconv::GetCharsetIso8859_1();
}
const charconv::CharsetDescriptor* Latin2() {
    return charconv::GetCharsetIso8859_2();
}
const charconv::CharsetDescriptor* Latin3() {
    return charconv::GetCharsetIso8859_3();
}
const charconv::CharsetDescriptor* Latin4() {
    return charconv::GetCharsetIso8859_4();
}
const charconv::CharsetDescriptor* Cyrillic() {
    return charconv::GetCharsetIso8859_5();
}
const charconv::CharsetDescriptor* Arabic() {
    return charconv::GetCharsetIso8859_6();
}
const charconv::CharsetDescriptor* Greek() {
    return charconv::GetCharsetIso8859_7();
}
const charconv::CharsetDescriptor* Hebrew() {
    return charconv::GetCharsetIso8859_8();
}
const charconv::CharsetDescriptor* Latin5() {
    return charconv::GetCharsetIso8859_9();
}
const charconv::CharsetDescriptor* Latin6() {
    return charconv::GetCharsetIso8859_10();
}
const charconv::CharsetDescriptor* Cp1251() {
    return charconv::GetCharsetWindows1251();
}
const charconv::CharsetDescriptor* Cp1252() {
    return charconv::GetCharsetWindows1252();
}
const charconv::CharsetDescriptor* ShiftJis() {
    // The caller uses the descriptor after this returns, hence the static object; each call builds
    // it again in place.
    static charconv::JapaneseCharsetDescriptor d;
    return charconv::BuildShiftJisDescriptor(&d);
}
const charconv::CharsetDescriptor* Big5() {
    static charconv::Big5CharsetDescriptor d;
    return charconv::BuildBig5Descriptor(&d);
}
const charconv::CharsetDescriptor* Gb18030() {
    static charconv::GbCharsetDescriptor d;
    return charconv::BuildGbDescriptor(&d);
}
const charconv::CharsetDescriptor* Gb2312() {
    // A separate object from the one in Gb18030, so the changed options don't reach that charset.
    // They are set after the build, which therefore can't overwrite them.
    static charconv::GbCharsetDescriptor d;
    charconv::BuildGbDescriptor(&d)->options = charconv::kGb2312Options;
    return &d;
}
const charconv::CharsetDescriptor* EucKr() {
    static charconv::EucKrCharsetDescriptor d;
    return charconv::BuildEucKrDescriptor(&d);
}

// main matches names here without regard to case, and Help prints them in this order. A new row
// needs either a descriptor function or both conversion functions, since main calls them without a
// null check.
const Codec kCodecs[] = {
    {"UTF-8", nullptr, DecodeUtf8, EncodeUtf8},
    {"UTF-16BE", nullptr, DecodeUtf16Be, EncodeUtf16Be},
    {"UTF-16LE", nullptr, DecodeUtf16Le, EncodeUtf16Le},
    {"US-ASCII", UsAscii, nullptr, nullptr},
    {"ISO-8859-1", Latin1, nullptr, nullptr},
    {"ISO-8859-2", Latin2, nullptr, nullptr},
    {"ISO-8859-3", Latin3, nullptr, nullptr},
    {"ISO-8859-4", Latin4, nullptr, nullptr},
    {"ISO-8859-5", Cyrillic, nullptr, nullptr},
    {"ISO-8859-6", Arabic, nullptr, nullptr},
    {"ISO-8859-7", Greek, nullptr, nullptr},
    {"ISO-8859-8", Hebrew, nullptr, nullptr},
    {"ISO-8859-9", Latin5, nullptr, nullptr},
    {"ISO-8859-10", Latin6, nullptr, nullptr},
    {"Windows-1251", Cp1251, nullptr, nullptr},
    {"Windows-1252", Cp1252, nullptr, nullptr},
    {"Shift_JIS", ShiftJis, nullptr, nullptr},
    {"ISO-2022-JP", nullptr, DecodeIso2022Jp, EncodeIso2022Jp},
    {"Big5", Big5, nullptr, nullptr},
    {"GB18030", Gb18030, nullptr, nullptr},
    {"GB2312", Gb2312, nullptr, nullptr},
    {"EUC-KR", EucKr, nullptr, nullptr},
};

// Ends without a newline because Help continues the last line with the names from kCodecs. The
// --unit values listed here are repeated in main's error message, so the two must change together.
const char kHelp[] =
    "usage: csconv decode CHARSET [--unit N] < bytes > text\n"
    "       csconv encode CHARSET [--unit N] < text > bytes\n"
    "       csconv front FROM-ID TO-ID [--cap N] < in > out\n"
    "       csconv --help\n"
    "\n"
    "decode converts bytes in CHARSET to the program's 16-bit text, written as\n"
    "UCS-2LE: two bytes per character, low byte first; a character above U+FFFF\n"
    "can't be held and is an error. encode converts UCS-2LE text to bytes in\n"
    "CHARSET. Charset names match without regard to case.\n"
    "\n"
    "--unit N (charsets with a descriptor only) puts another form on the text side\n"
    "in place of UCS-2LE: 8 UTF-8, 16 UTF-16 (byte order from the context), 17\n"
    "UTF-16BE, 18 UTF-16LE, 19 UCS-2 in the machine's order (the default), 32\n"
    "UTF-32, 33 UTF-32BE, 34 UTF-32LE, 35 UCS-4 in the machine's order.\n"
    "\n"
    "front runs the mail charset front end (ConvertText) from CharsetId FROM-ID to\n"
    "TO-ID, one of which is 1 (the program's text, UCS-2LE): 2 UTF-8, 6 modified\n"
    "UTF-7 of mailbox names, 7 ISO-2022-JP, 8 and 35 Shift_JIS, 11 US-ASCII, 12-20\n"
    "ISO-8859-1 to -9, 21 ISO-8859-10, 23 Windows-1251, 24 Windows-1252, 30 and 31\n"
    "EUC-KR, 33 GB 18030, 34 Big5 (13 onward as sources only). --cap N gives the\n"
    "output N bytes (default: room for any result). It writes the output's bytes\n"
    "(the text before a character that can't be converted, when one stops it).\n"
    "\n"
    "A NUL ends the text, as it ends every converter of the library; csconv says so\n"
    "on standard error when bytes follow it. On a conversion error the output\n"
    "converted before it is written and csconv exits 1 with \"error NAME at OFFSET\"\n"
    "(OFFSET in input bytes; front: \"error CODE (NAME)\"); usage errors exit 2.\n"
    "\n"
    "charsets:";

int Help() {
    std::fputs(kHelp, stdout);
    for (const Codec& c : kCodecs) {
        std::printf(" %s", c.name);
    }
    std::printf("\n");
    return 0;
}

// Returns the exit status for usage errors, so that main can report and leave in one statement.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "csconv: %s (see csconv --help)\n", problem.c_str());
    return 2;
}

// A pipe may deliver less than a full buffer at a time, so only a read of 0 counts as the end. On
// failure errno is left for the caller's perror, and the bytes read so far stay in `out`.
bool ReadAll(Bytes* out) {
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            return false;
        }
        out->insert(out->end(), buffer, buffer + n);
    }
}

// write may accept only part of the data, so each round resumes at `done`: if 65536 of 100000
// bytes are taken, the next call offers the other 34464. Empty data succeeds without any write.
bool WriteAll(const Bytes& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(STDOUT_FILENO, data.data() + done, data.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The arguments are checked in full before standard input is read, so a usage error shows up
// without waiting for input. Exit status 0 means converted, 1 a conversion error, and 2 a usage,
// read, write or size problem.
int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return Help();
    }
    // Handled before the checks below because front takes two numeric ids and its own option,
    // which the decode and encode argument rules would refuse.
    if (argc >= 2 && std::strcmp(argv[1], "front") == 0) {
        return RunFrontCommand(argc, argv);
    }
    if (argc < 2) {
        return Usage("no command");
    }
    const std::string direction = argv[1];
    if (direction != "decode" && direction != "encode") {
        return Usage("unknown command \"" + direction + "\"");
    }
    // 3 is the program, the direction and CHARSET; 5 adds the option and its value.
    if (argc != 3 && argc != 5) {
        return Usage(direction + " takes CHARSET and an optional --unit N");
    }
    const Codec* codec = nullptr;
    // The loop runs on after a match, which changes nothing as long as the names differ by more
    // than case.
    for (const Codec& c : kCodecs) {
        if (strcasecmp(c.name, argv[2]) == 0) {
            codec = &c;
        }
    }
    if (codec == nullptr) {
        return Usage(std::string("unknown charset ") + argv[2]);
    }
    uint32_t unitType = charconv::kUnitUcs2;
    if (argc == 5) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(argv[4], &end, 10);
        // The empty string needs its own test: strtoul stops at once, so *end is '\0' there just
        // as after a full number. For "16x" the end stops at the x and the value is refused.
        if (std::strcmp(argv[3], "--unit") != 0 || *argv[4] == '\0' || *end != '\0' ||
            charconv::UnitSizeOf(static_cast<uint32_t>(n)) == 0) {
            return Usage("--unit takes one of 8 16 17 18 19 32 33 34 35");
        }
        // The conversion functions of these charsets take no unit type, so the option would
        // otherwise be ignored without a word.
        if (codec->descriptor == nullptr) {
            return Usage("--unit applies to charsets with a descriptor only, not " +
                         std::string(codec->name));
        }
        unitType = static_cast<uint32_t>(n);
    }
    Bytes input;
    if (!ReadAll(&input)) {
        std::perror("csconv: read");
        return 2;
    }
    // Lengths are passed on as 32-bit numbers. The largest input accepted is 0xFFFFFFEF bytes,
    // which still fits in 32 bits with the four zeros that Terminated adds.
    if (input.size() >= 0xFFFFFFF0u) {
        std::fprintf(stderr, "csconv: input too large\n");
        return 2;
    }
    Outcome o;
    if (codec->descriptor != nullptr) {
        o = direction == "decode" ? DecodeWithDescriptor(codec->descriptor(), unitType, input)
                                  : EncodeWithDescriptor(codec->descriptor(), unitType, input);
    } else {
        o = direction == "decode" ? codec->decode(input) : codec->encode(input);
    }
    // Written before the status is looked at, so the output converted ahead of an error reaches
    // standard output too.
    if (!WriteAll(o.output)) {
        std::perror("csconv: write");
        return 2;
    }
    if (o.status != ConversionError::Ok) {
        std::fprintf(stderr, "error %s at %u\n", charconv::ConversionErrorName(o.status),
                     o.errorOffset);
        return 1;
    }
    // On success the offset is where the text ended. With 10 input bytes and an offset of 4, the
    // note reports 6 bytes left unconverted, yet the exit status stays 0.
    NoteEarlyNul(o.errorOffset, input.size());
    return 0;
}

// Shift_JIS, GB 18030 and EUC-KR to the program's 16-bit text and back: this library against
// glibc iconv (in process, "UCS-2LE" on the Unicode side) and ICU's converter API, in one run,
// on a few MB of text of each charset. Each result reports MB/s of charset bytes and its ratio
// to iconv in the same direction (iconv runs first).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "charconv/charset_streams.h"
#include "charconv/euc_kr.h"
#include "charconv/gb18030.h"
#include "charconv/shift_jis.h"

namespace {

// Times decoding and encoding of three legacy charsets with three engines. MakeText generates
// charset bytes directly, and Units turns them into 16-bit text through iconv to serve as the
// input for encoding. Decode and Encode set up the chosen engine outside the timed span and pass
// Measure a closure that returns 0 on failure. Texts, decoded units and iconv rates are cached in
// function-local maps, and the rates are keyed by direction and charset, so the iconv case has to
// run before the others with the same key.
constexpr size_t kCorpusBytes = 4 << 20;

struct Charset {
    // Also the key of the text caches and the string that MakeText and Descriptor compare, so a
    // new or renamed entry needs matching branches there; both treat an unknown name as EUC-KR.
    const char* name;       // benchmark label
    const char* iconvName;  // glibc
    const char* icuName;
};

// The shift_jis row names the Windows variant for both iconv and ICU, so the two reference engines
// work from the same flavour of the charset.
const Charset kCharsets[] = {
    {"shift_jis", "CP932", "windows-31j"},
    {"gb18030", "GB18030", "gb18030"},
    {"euc_kr", "EUC-KR", "EUC-KR"},
};

void Word(std::mt19937& rng, std::string* s) {
    static const char* kWords[] = {"mail", "2024", "OK", "ID", "game", "v1.2", "URL"};
    *s += kWords[rng() % 7];
    *s += ' ';
}

// Deterministic prose in each charset: mostly two-byte characters with some ASCII.
std::string MakeText(const std::string& name) {
    // A fixed seed makes the text repeatable; the sequence of draws is part of that, so reordering
    // them alters the input.
    std::mt19937 rng(20240602);
    std::string s;
    s.reserve(kCorpusBytes + 16);
    // An append adds at most 5 bytes, as with "mail" and its space, so the result passes the
    // target by no more than 4 bytes and fits the reservation.
    while (s.size() < kCorpusBytes) {
        const uint32_t r = rng() % 100;
        // The first 8 of 100 values produce ASCII and skip the pair logic: 6 give a word and 2 a
        // newline. The remaining 92 append one two-byte character.
        if (r < 6) {
            Word(rng, &s);
            continue;
        }
        if (r < 8) {
            s += '\n';
            continue;
        }
        uint32_t lead = 0;
        uint32_t trail = 0;
        if (name == "shift_jis") {
            if (r < 60) {  // hiragana, row 4
                lead = 0x82;
                // Trails run from 0x9F to 0xF1, the 83 hiragana of the row. r is 8 to 59 here, so
                // they make up about 52% of the draws.
                trail = 0x9F + rng() % 83;
            } else {  // level-1 kanji, rows 16-46
                const uint32_t row = 16 + rng() % 31;
                const uint32_t cell = 1 + rng() % 94;
                // Two rows share one lead byte: rows 17 and 18 both give 0x89, while row 16 gives
                // 0x88 and row 46 gives 0x97.
                lead = (row - 1) / 2 + 0x81;
                // Odd rows take the lower trails and even rows the upper ones. In an odd row cell
                // 63 gives 0x7E and cell 64 gives 0x80, stepping over 0x7F, which is not a trail
                // byte. In an even row cells 1 to 94 give 0x9F to 0xFC.
                trail = row % 2 ? (cell < 64 ? cell + 0x3F : cell + 0x40) : cell + 0x9E;
            }
        } else if (name == "gb18030") {
            if (r < 12) {
                lead = 0xA1;
                trail = 0xA2 + rng() % 2;  // 、。
            } else {
                // Leads stop at 0xD6 because the next row, 0xD7, is not fully assigned in GB 2312;
                // with this range any trail from 0xA1 to 0xFE is a real character.
                lead = 0xB0 + rng() % 39;  // GB 2312 level-1 hanzi
                trail = 0xA1 + rng() % 94;
            }
        } else {
            // Leads 0xB0 to 0xC8 are the 25 rows of precomposed hangul, all 94 cells of which are
            // assigned.
            lead = 0xB0 + rng() % 25;  // hangul
            trail = 0xA1 + rng() % 94;
        }
        s += static_cast<char>(lead);
        s += static_cast<char>(trail);
    }
    return s;
}

const std::string& Text(const std::string& name) {
    static std::map<std::string, std::string> texts;
    auto it = texts.find(name);
    if (it == texts.end()) {
        it = texts.emplace(name, MakeText(name)).first;
    }
    return it->second;
}

// The same text as the program's 16-bit text, through iconv.
const std::u16string& Units(const Charset& c) {
    static std::map<std::string, std::u16string> units;
    auto it = units.find(c.name);
    if (it == units.end()) {
        const std::string& text = Text(c.name);
        // No character here takes less than one byte per 16-bit unit, so the text's byte count is
        // enough room in units.
        std::u16string out(text.size() + 16, u'\0');
        iconv_t cd = iconv_open("UCS-2LE", c.iconvName);
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * 2;
        // The handle is tested first, so iconv is not called with the failed-open value.
        if (cd == reinterpret_cast<iconv_t>(-1) ||
            iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            out.clear();
        } else {
            // The unused bytes are halved to units before being taken off; with 10 units of room
            // and 6 bytes left, 7 units remain.
            out.resize(out.size() - outLeft / 2);
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
        // A failure is cached as an empty string, so it is not retried, and Encode reports it by
        // testing for empty.
        it = units.emplace(c.name, out).first;
    }
    return it->second;
}

std::map<std::string, double>& IconvRate() {
    static std::map<std::string, double> rates;
    return rates;
}

// Runs `convert` (returning 0 on failure) and reports MB/s of charset bytes and the ratio to
// iconv's rate for the same key.
template <typename Convert>
void Measure(benchmark::State& state, const std::string& key, size_t charsetBytes, bool isIconv,
             Convert convert) {
    size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Engines return bytes or units depending on the closure, so the value is compared with 0
        // and not used as a size.
        const size_t n = convert();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(n);
        if (n == 0) {
            state.SkipWithError("conversion failed");
            return;
        }
        // Both directions count charset bytes, so an encode rate measures the bytes of the
        // original text and not the 16-bit input.
        bytes += charsetBytes;
    }
    const double rate = seconds > 0 ? bytes / seconds / 1e6 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = rate;
    if (isIconv) {
        IconvRate()[key] = rate;
    }
    const double base = IconvRate()[key];
    state.counters["x_iconv"] = base > 0 ? rate / base : 0;
}

// Returns the number of bytes written, or 0 on failure. The pointers that iconv advances are local
// copies, so the caller can pass the same buffers on each iteration.
size_t RunIconv(iconv_t cd, const char* src, size_t n, char* dst, size_t room) {
    char* in = const_cast<char*>(src);
    size_t inLeft = n;
    size_t outLeft = room;
    // Drops any conversion state kept from the previous run on this descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
        return 0;
    }
    return room - outLeft;
}

const charconv::CharsetDescriptor* Descriptor(const std::string& name) {
    // Static storage lets the descriptors outlive this call. The builder runs again each time
    // Descriptor is called, which the callers do before timing starts.
    static charconv::JapaneseCharsetDescriptor sjis;
    static charconv::GbCharsetDescriptor gb;
    static charconv::EucKrCharsetDescriptor kr;
    if (name == "shift_jis") {
        return charconv::BuildShiftJisDescriptor(&sjis);
    }
    if (name == "gb18030") {
        return charconv::BuildGbDescriptor(&gb);
    }
    return charconv::BuildEucKrDescriptor(&kr);
}

enum class Engine { Iconv, Library, Icu };

void Decode(benchmark::State& state, Charset c, Engine engine) {
    const std::string& text = Text(c.name);
    const std::string key = std::string("decode/") + c.name;
    std::vector<char16_t> out(text.size() + 16);
    if (engine == Engine::Iconv) {
        iconv_t cd = iconv_open("UCS-2LE", c.iconvName);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            state.SkipWithError("iconv_open failed");
            return;
        }
        Measure(state, key, text.size(), true, [&] {
            return RunIconv(cd, text.data(), text.size(), reinterpret_cast<char*>(out.data()),
                            out.size() * 2);
        });
        iconv_close(cd);
    } else if (engine == Engine::Library) {
        const charconv::CharsetDescriptor* d = Descriptor(c.name);
        Measure(state, key, text.size(), false, [&] {
            // A fresh context is bound to the prepared descriptor in each iteration, so the figure
            // includes context setup but not building the descriptor.
            charconv::ConversionContext ctx;
            (void)charconv::InitCharsetContext(&ctx, d);
            uint32_t consumed = 0;
            uint32_t written = 0;
            const charconv::ConversionError s = charconv::ConvertCharsetToUcs2Counted(
                &ctx, reinterpret_cast<const uint8_t*>(text.data()),
                static_cast<uint32_t>(text.size()), &consumed, out.data(),
                static_cast<uint32_t>(out.size()), &written);
            return s == charconv::ConversionError::Ok ? size_t{written} : size_t{0};
        });
    } else {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* conv = ucnv_open(c.icuName, &err);
        if (U_FAILURE(err)) {
            state.SkipWithError("ucnv_open failed");
            return;
        }
        Measure(state, key, text.size(), false, [&] {
            UErrorCode e = U_ZERO_ERROR;
            ucnv_resetToUnicode(conv);
            const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()),
                                            static_cast<int32_t>(out.size()), text.data(),
                                            static_cast<int32_t>(text.size()), &e);
            return U_FAILURE(e) ? size_t{0} : static_cast<size_t>(n);
        });
        ucnv_close(conv);
    }
}

void Encode(benchmark::State& state, Charset c, Engine engine) {
    const std::u16string& units = Units(c);
    const size_t charsetBytes = Text(c.name).size();
    const std::string key = std::string("encode/") + c.name;
    // Sized from the original text with 64 bytes of slack. If iconv or ICU produced more than
    // that, the call would fail and the case would be reported as an error.
    std::vector<char> out(charsetBytes + 64);
    if (units.empty()) {
        state.SkipWithError("no text");
        return;
    }
    if (engine == Engine::Iconv) {
        // The arguments are target then source, so they are swapped relative to Decode.
        iconv_t cd = iconv_open(c.iconvName, "UCS-2LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            state.SkipWithError("iconv_open failed");
            return;
        }
        Measure(state, key, charsetBytes, true, [&] {
            return RunIconv(cd, reinterpret_cast<const char*>(units.data()), units.size() * 2,
                            out.data(), out.size());
        });
        iconv_close(cd);
    } else if (engine == Engine::Library) {
        const charconv::CharsetDescriptor* d = Descriptor(c.name);
        Measure(state, key, charsetBytes, false, [&] {
            charconv::ConversionContext ctx;
            (void)charconv::InitCharsetContext(&ctx, d);
            uint32_t consumed = 0;
            uint32_t written = 0;
            const charconv::ConversionError s = charconv::ConvertUcs2ToCharsetCounted(
                &ctx, units.data(), static_cast<uint32_t>(units.size()), &consumed,
                reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(out.size()),
                &written);
            return s == charconv::ConversionError::Ok ? size_t{written} : size_t{0};
        });
    } else {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* conv = ucnv_open(c.icuName, &err);
        if (U_FAILURE(err)) {
            state.SkipWithError("ucnv_open failed");
            return;
        }
        Measure(state, key, charsetBytes, false, [&] {
            UErrorCode e = U_ZERO_ERROR;
            // Resets the encoding half of the converter, where Decode resets the decoding half.
            ucnv_resetFromUnicode(conv);
            const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                              reinterpret_cast<const UChar*>(units.data()),
                                              static_cast<int32_t>(units.size()), &e);
            return U_FAILURE(e) ? size_t{0} : static_cast<size_t>(n);
        });
        ucnv_close(conv);
    }
}

void Register() {
    // Order matters: iconv leads so that its rate is stored before the other two engines look it
    // up.
    static const std::pair<const char*, Engine> kEngines[] = {
        {"iconv", Engine::Iconv}, {"charconv", Engine::Library}, {"icu", Engine::Icu}};
    for (const Charset& c : kCharsets) {
        for (const auto& [label, engine] : kEngines) {
            // The Charset is passed by value, and its members point to string literals, so the
            // copy stays usable when the benchmark runs later.
            benchmark::RegisterBenchmark((std::string("Decode/") + c.name + "/" + label).c_str(),
                                         Decode, c, engine)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        for (const auto& [label, engine] : kEngines) {
            benchmark::RegisterBenchmark((std::string("Encode/") + c.name + "/" + label).c_str(),
                                         Encode, c, engine)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

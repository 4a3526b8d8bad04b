// UTF-8 to the program's 16-bit text: this library against glibc iconv (in process, target
// "UCS-2LE", the same meaning) and ICU's converter API, on the same few MB of ASCII, Japanese and
// Chinese text. Each result reports MB/s of UTF-8 input and its ratio to iconv on that corpus
// (iconv runs first for every corpus).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "charconv/unicode_streams.h"

namespace {

// Builds a fixed text for each kind and times four converters over it. Register queues the iconv,
// one-pass, two-pass and ICU cases of a kind, and Measure runs the one it is given: it fetches the
// cached text, times the passed converter and publishes the rate. A converter hands back the
// number of 16-bit units it wrote, with 0 standing for failure. The cases share two function-local
// maps, the texts and the iconv rates, so a ratio depends on the iconv case of the same kind
// having run earlier in the process.
constexpr size_t kCorpusBytes = 4 << 20;

// Handles code points up to 0xFFFF, which covers the ranges MakeCorpus draws from; there is no
// four-byte branch. For example, 0x3042 takes the last branch and gives E3 81 82.
void AppendUtf8(std::string* s, uint32_t cp) {
    if (cp < 0x80) {
        s->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Deterministic text with the character mix of each kind of prose.
std::string MakeCorpus(const std::string& kind) {
    // The fixed seed and the order of the draws decide the text, so adding, removing or moving an
    // rng() call changes the corpus and makes earlier figures incomparable.
    std::mt19937 rng(20240601);
    std::string s;
    s.reserve(kCorpusBytes + 16);
    static const char* kWords[] = {"the",  "message", "of",         "a",   "friend",
                                   "sent", "today",   "invitation", "to",  "play",
                                   "and",  "data",    "with",       "game"};
    // The last append may overshoot the target. The longest is "invitation" plus a full stop and
    // newline, 12 bytes, so the text ends at most 11 bytes over and stays within the 16 spare
    // bytes reserved.
    while (s.size() < kCorpusBytes) {
        const uint32_t r = rng() % 100;
        if (kind == "ascii") {
            s += kWords[rng() % 14];
            s += r < 8 ? ".\n" : r < 15 ? ", " : " ";
        } else if (kind == "japanese") {
            if (r < 58) {
                AppendUtf8(&s, 0x3041 + rng() % 83);  // hiragana
            } else if (r < 83) {
                AppendUtf8(&s, 0x4E00 + rng() % 6000);  // kanji
            } else if (r < 91) {
                AppendUtf8(&s, 0x30A1 + rng() % 89);  // katakana
            } else if (r < 96) {
                // r is 91 to 95 here, so the three odd values give U+3001 and the two even ones
                // U+3002.
                AppendUtf8(&s, r & 1 ? 0x3001 : 0x3002);  // 、。
            } else if (r < 98) {
                s.push_back(static_cast<char>('0' + rng() % 10));
            } else {
                s.push_back('\n');
            }
        } else {
            if (r < 86) {
                // Covers U+4E00 to U+9FA5, three bytes of UTF-8 and one 16-bit unit per character.
                AppendUtf8(&s, 0x4E00 + rng() % 20902);  // hanzi
            } else if (r < 95) {
                static const uint32_t kPunct[] = {0xFF0C, 0x3002, 0x3001, 0x201C, 0x201D, 0xFF1A};
                AppendUtf8(&s, kPunct[rng() % 6]);
            } else if (r < 98) {
                s.push_back(static_cast<char>('0' + rng() % 10));
            } else {
                s.push_back('\n');
            }
        }
    }
    return s;
}

const std::string& Corpus(const std::string& kind) {
    // References into a std::map stay valid while other kinds are added, so a caller can hold the
    // returned text across later calls.
    static std::map<std::string, std::string> corpora;
    auto it = corpora.find(kind);
    if (it == corpora.end()) {
        it = corpora.emplace(kind, MakeCorpus(kind)).first;
    }
    return it->second;
}

std::map<std::string, double>& IconvRate() {
    static std::map<std::string, double> rates;
    return rates;
}

// Runs `convert` in the benchmark loop and reports MB/s and the ratio to iconv's rate.
template <typename Convert>
void Measure(benchmark::State& state, const std::string& kind, bool isIconv, Convert convert) {
    const std::string& text = Corpus(kind);
    // A UTF-8 byte yields at most one 16-bit unit, so any result fits, with 16 units to spare.
    // Allocating here keeps the cost out of the timed span.
    std::vector<char16_t> out(text.size() + 16);
    size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const size_t units = convert(text, out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(units);
        // Returning from here skips the reporting below, so a failed iconv run does not overwrite
        // the stored base rate.
        if (units == 0) {
            state.SkipWithError("conversion failed");
            return;
        }
        bytes += text.size();
    }
    // Decimal megabytes: 4,194,304 bytes converted in 2 ms give about 2097 MB/s.
    const double rate = seconds > 0 ? bytes / seconds / 1e6 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = rate;
    if (isIconv) {
        IconvRate()[kind] = rate;
    }
    // operator[] inserts 0 for a kind that iconv has not measured, for example when a filter left
    // it out; the ratio is then reported as 0 instead of dividing by zero.
    const double base = IconvRate()[kind];
    state.counters["x_iconv"] = base > 0 ? rate / base : 0;
}

void Iconv(benchmark::State& state, std::string kind) {
    iconv_t cd = iconv_open("UCS-2LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    Measure(state, kind, true, [&](const std::string& text, std::vector<char16_t>& out) {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * 2;
        // The descriptor is reused across iterations, and this call with null buffers puts it back
        // in its initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            return size_t{0};
        }
        // outLeft counts bytes, so the bytes used are halved to give units.
        return (out.size() * 2 - outLeft) / 2;
    });
    iconv_close(cd);
}

void Library(benchmark::State& state, std::string kind) {
    Measure(state, kind, false, [](const std::string& text, std::vector<char16_t>& out) {
        // The context is set up inside the timed call, so that cost is part of the library's
        // figure.
        charconv::ConversionContext ctx;
        (void)charconv::InitConversionContext(&ctx);
        uint32_t consumed = 0;
        uint32_t written = 0;
        const charconv::ConversionError s = charconv::ConvertUtf8ToUcs2Counted(
            &ctx, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
            &consumed, out.data(), static_cast<uint32_t>(out.size()), &written);
        return s == charconv::ConversionError::Ok ? size_t{written} : size_t{0};
    });
}

// Both passes of a caller that sizes its block first, on NUL-terminated text.
void LibraryTwoPass(benchmark::State& state, std::string kind) {
    Measure(state, kind, false, [](const std::string& text, std::vector<char16_t>& out) {
        charconv::ConversionContext ctx;
        (void)charconv::InitConversionContext(&ctx);
        // c_str() guarantees the terminating NUL that both passes rely on, as they are given 0 in
        // place of the text's size.
        const uint8_t* src = reinterpret_cast<const uint8_t*>(text.c_str());
        uint32_t consumed = 0;
        uint32_t needed = 0;
        // The extra unit leaves room for a terminator beyond the measured count, and the second
        // pass is offered exactly that much space.
        if (charconv::MeasureUtf8ToUcs2(&ctx, src, 0, &consumed, &needed) !=
                charconv::ConversionError::Ok ||
            needed + 1 > out.size()) {
            return size_t{0};
        }
        uint32_t written = 0;
        const charconv::ConversionError s = charconv::ConvertUtf8ToUcs2String(
            &ctx, src, 0, &consumed, out.data(), needed + 1, &written);
        return s == charconv::ConversionError::Ok ? size_t{written} : size_t{0};
    });
}

void Icu(benchmark::State& state, std::string kind) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("UTF-8", &err);
    if (U_FAILURE(err)) {
        state.SkipWithError("ucnv_open failed");
        return;
    }
    Measure(state, kind, false, [&](const std::string& text, std::vector<char16_t>& out) {
        UErrorCode e = U_ZERO_ERROR;
        // Clears decoding state left by the previous iteration, since one converter serves the
        // whole run.
        ucnv_resetToUnicode(conv);
        const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()),
                                        static_cast<int32_t>(out.size()), text.data(),
                                        static_cast<int32_t>(text.size()), &e);
        // U_FAILURE is false for ICU warnings, so only real errors become 0.
        return U_FAILURE(e) ? size_t{0} : static_cast<size_t>(n);
    });
    ucnv_close(conv);
}

void Register() {
    // Within a kind iconv is registered first because Measure needs its rate as the base for the
    // three that follow.
    for (const char* kind : {"ascii", "japanese", "chinese"}) {
        const std::string k = kind;
        benchmark::RegisterBenchmark(("Utf8ToUcs2/iconv/" + k).c_str(), Iconv, k)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Utf8ToUcs2/charconv/" + k).c_str(), Library, k)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Utf8ToUcs2/charconv_two_pass/" + k).c_str(), LibraryTwoPass,
                                     k)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Utf8ToUcs2/icu/" + k).c_str(), Icu, k)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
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

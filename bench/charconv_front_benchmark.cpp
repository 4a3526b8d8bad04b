// ConvertText (both passes: the measuring one and the writing one, memory to memory) from UTF-8
// and from Shift_JIS into the program's 16-bit text, against glibc iconv in process (target
// "UCS-2LE", one pass) on the same 128 KiB inputs. Each result reports MB/s of input and its
// ratio to iconv on that input (iconv runs first for every input).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "charconv/mail_front_end.h"

namespace {

// Times ConvertText against iconv on three small inputs, one of ASCII and two of Japanese.
// InputText makes an input on first use, relying on iconv both to obtain the kanji and to encode
// the Japanese text, and caches it by name. Measure checks that the input exists, times the
// closure from Iconv or FrontEnd and publishes the rate. The iconv rate is kept in a shared map,
// so it must be measured before the front end's for the ratio to mean anything.
constexpr size_t kInputBytes = 128 << 10;

struct Input {
    const char* name;
    const char* iconvCharset;
    // Passed to ConvertText as the source charset. It has to denote the same charset as
    // iconvCharset, because the input bytes are made with that one.
    uint32_t charsetId;
};

// Register hands out pointers to these entries, so they need static lifetime.
constexpr Input kInputs[] = {
    {"utf8_ascii", "UTF-8", 2},
    {"utf8_japanese", "UTF-8", 2},
    {"shift_jis_japanese", "CP932", 8},
};

// One conversion of the whole text with iconv; empty when it fails.
std::string IconvAll(const char* to, const char* from, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four output bytes per input byte is ample for the conversions asked for here, where the
    // largest growth is from one 16-bit unit to three UTF-8 bytes.
    std::string out(4 * text.size() + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // The outcome is saved before closing so that the descriptor is released on both paths.
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return {};
    out.resize(out.size() - outLeft);
    return out;
}

// Japanese prose of JIS X 0208 characters: hiragana, kanji of the first level, katakana,
// punctuation, digits and line ends, as 16-bit text.
std::u16string JapaneseText(size_t units) {
    std::mt19937 rng(20261226);
    std::u16string kanji;
    // First-level kanji: every code of the Shift_JIS leads 0x89 to 0x97 (JIS rows 17 to 46).
    std::string codes;
    for (int lead = 0x89; lead <= 0x97; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F is not a valid trail byte. Leaving it out gives 188 trails for each of the 15
            // leads, 2820 characters in all, or 30 rows of 94.
            if (trail == 0x7F)
                continue;
            codes.push_back(static_cast<char>(lead));
            codes.push_back(static_cast<char>(trail));
        }
    }
    const std::string decoded = IconvAll("UCS-2LE", "CP932", codes);
    // Joins byte pairs low byte first, so 0x42 0x30 becomes 0x3042. If the conversion failed,
    // decoded is empty and so is kanji.
    for (size_t i = 0; i + 1 < decoded.size(); i += 2) {
        kanji.push_back(static_cast<char16_t>(static_cast<uint8_t>(decoded[i]) |
                                              static_cast<uint8_t>(decoded[i + 1]) << 8));
    }
    std::u16string s;
    while (s.size() < units) {
        const uint32_t r = rng() % 100;
        if (r < 55) {
            s.push_back(static_cast<char16_t>(0x3041 + rng() % 83));
        } else if (r < 83 && !kanji.empty()) {
            s.push_back(kanji[rng() % kanji.size()]);
        } else if (r < 91) {
            // Stops at U+30F6, the last katakana in JIS X 0208, so that the character can also be
            // encoded in Shift_JIS.
            s.push_back(static_cast<char16_t>(0x30A1 + rng() % 86));
        } else if (r < 96) {
            s.push_back(r & 1 ? u'\u3001' : u'\u3002');
        } else if (r < 98) {
            s.push_back(static_cast<char16_t>(u'0' + rng() % 10));
        } else {
            s.push_back(u'\n');
        }
    }
    return s;
}

std::string AsciiText(size_t bytes) {
    std::mt19937 rng(20261226);
    static const char* kWords[] = {"the",  "message", "of",         "a",   "friend",
                                   "sent", "today",   "invitation", "to",  "play",
                                   "and",  "data",    "with",       "game"};
    std::string s;
    while (s.size() < bytes) {
        s += kWords[rng() % 14];
        s += rng() % 10 == 0 ? ".\r\n" : " ";
    }
    // Trims the last word or separator to reach the exact size; one byte is one character here, so
    // nothing is split.
    s.resize(bytes);
    return s;
}

// The input of each kind, cut at a character boundary to at most 128 KiB.
const std::string& InputText(const Input& input) {
    static std::map<std::string, std::string> texts;
    auto it = texts.find(input.name);
    if (it != texts.end())
        return it->second;
    std::string text;
    if (input.charsetId == 2 && std::string(input.name) == "utf8_ascii") {
        text = AsciiText(kInputBytes);
    } else {
        std::u16string japanese = JapaneseText(kInputBytes);
        // The units' memory is passed as UCS-2LE bytes, which relies on a little-endian host.
        std::string utf16(reinterpret_cast<const char*>(japanese.data()), 2 * japanese.size());
        std::string encoded = IconvAll(input.iconvCharset, "UCS-2LE", utf16);
        // Shortens by 16-bit units and encodes again, since cutting the encoded bytes could split
        // a character. The first round goes from 131072 to 117964 units. The result may end well
        // below the limit, and an empty result from a failed conversion ends the loop too.
        while (encoded.size() > kInputBytes) {
            japanese.resize(japanese.size() * 9 / 10);
            utf16.assign(reinterpret_cast<const char*>(japanese.data()), 2 * japanese.size());
            encoded = IconvAll(input.iconvCharset, "UCS-2LE", utf16);
        }
        text = encoded;
    }
    return texts.emplace(input.name, text).first->second;
}

std::map<std::string, double>& IconvRate() {
    static std::map<std::string, double> rates;
    return rates;
}

// Runs `convert` in the benchmark loop and reports MB/s of input and the ratio to iconv.
template <typename Convert>
void Measure(benchmark::State& state, const Input& input, bool isIconv, Convert convert) {
    const std::string& text = InputText(input);
    // An empty text means that making the input failed; without this check it would show up as a
    // conversion error instead.
    if (text.empty()) {
        state.SkipWithError("no input");
        return;
    }
    // One unit per input byte is enough, as neither source charset yields more than that.
    std::vector<char16_t> out(text.size() + 16);
    size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const size_t written = convert(text, out);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
        if (written == 0) {
            state.SkipWithError("conversion failed");
            return;
        }
        bytes += text.size();
    }
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["MB/s"] = rate;
    if (isIconv)
        IconvRate()[input.name] = rate;
    // A missing iconv rate reads as 0, which turns the ratio into 0 as well.
    const double base = IconvRate()[input.name];
    state.counters["x_iconv"] = base > 0 ? rate / base : 0;
}

void Iconv(benchmark::State& state, const Input* input) {
    iconv_t cd = iconv_open("UCS-2LE", input->iconvCharset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    Measure(state, *input, true, [&](const std::string& text, std::vector<char16_t>& out) {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1))
            return size_t{0};
        // This is a byte count, unlike a count of units; Measure just tests it for 0.
        return out.size() * 2 - outLeft;
    });
    iconv_close(cd);
}

void FrontEnd(benchmark::State& state, const Input* input) {
    Measure(state, *input, false, [&](const std::string& text, std::vector<char16_t>& out) {
        // Both descriptors are rebuilt in each iteration, so no length or other result carries
        // over from the previous call.
        mime::DataDescriptor in{};
        in.kind = mime::kDataMemory;
        in.charset = input->charsetId;
        in.length = static_cast<uint32_t>(text.size());
        in.data = const_cast<char*>(text.data());
        mime::DataDescriptor o{};
        o.kind = mime::kDataMemory;
        o.charset = 1;
        // Capacity is given in bytes, two for each unit of the output vector.
        o.capacity = static_cast<uint32_t>(out.size() * 2);
        o.data = out.data();
        // A return of 1 is taken as success; a zero output length also counts as failure in
        // Measure.
        return charconv::ConvertText(&o, &in) == 1 ? size_t{o.length} : size_t{0};
    });
}

void Register() {
    for (const Input& input : kInputs) {
        const std::string name = input.name;
        // The address refers to the static table and not to a loop copy, so it is still valid when
        // the benchmark runs.
        benchmark::RegisterBenchmark(("ConvertText/iconv/" + name).c_str(), Iconv, &input)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ConvertText/front_end/" + name).c_str(), FrontEnd, &input)
            ->Unit(benchmark::kMicrosecond)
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

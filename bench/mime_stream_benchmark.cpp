// Transfer codec throughput, memory to memory on 16 MiB: base64 through
// EncodeTransfer/DecodeTransfer against OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock, quoted-printable against GMime 3's encoders. A 50 MB
// file-to-file base64 run (encode, then decode) is made by a child process so
// that its peak resident memory is its own. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mime/data_descriptor.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/transfer_codec.h"
#include "bench/mime_child_peak.h"

namespace {

using mime_bench::HostPath;

// 16777216 bytes, one more than a multiple of 3, so its base64 form ends in "==" and is 22369624
// characters long.
constexpr size_t kMemorySize = 16u << 20;
constexpr size_t kFileSize = 50u * 1000 * 1000;

// Built on the first call and shared afterwards. Callers fetch it before their timed loop, which
// keeps the generation out of the measurement.
const std::vector<uint8_t>& RandomData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kMemorySize);
        std::mt19937_64 rng(42);
        // Fills eight bytes at a time; the size is a multiple of 8, so no tail is left unfilled.
        for (size_t i = 0; i + 8 <= d.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(&d[i], &v, 8);
        }
        return d;
    }();
    return data;
}

// Mostly printable text with line breaks, trailing blanks and some 8-bit
// bytes: what quoted-printable bodies carry.
const std::vector<uint8_t>& TextData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d;
        d.reserve(kMemorySize);
        std::mt19937 rng(7);
        // Each word ends in a space or tab, so each line break added below follows a blank, which
        // quoted-printable has to escape. The '=' in "x=y" and the two-byte UTF-8 letters need
        // escaping as well.
        const char* words[] = {"the ",         "quick ",        "brown ", "fox ",
                               "caf\xC3\xA9 ", "na\xC3\xAFve ", "x=y ",   "tab\t"};
        size_t column = 0;
        while (d.size() < kMemorySize) {
            const char* w = words[rng() % 8];
            size_t n = std::strlen(w);
            d.insert(d.end(), w, w + n);
            column += n;
            // The threshold, 60 to 89, is drawn again after each word. Lines therefore run from 61
            // to 96 bytes, and the longer ones exceed the 76 characters of an encoded line and
            // need soft breaks.
            if (column > 60 + rng() % 30) {
                d.push_back('\r');
                d.push_back('\n');
                column = 0;
            }
        }
        // Cuts off what the last word or line break added beyond the size, possibly in the middle
        // of a word.
        d.resize(kMemorySize);
        return d;
    }();
    return data;
}

// Borrows the vector's memory, so the vector has to outlive the descriptor. The const_cast is
// there because the data field is not const, even for an input.
mime::DataDescriptor MemoryIn(const std::vector<uint8_t>& data, size_t n, uint32_t tag) {
    mime::DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.tag = tag;
    d.length = static_cast<uint32_t>(n);
    d.data = const_cast<uint8_t*>(data.data());
    return d;
}

// The room offered is the vector's size, not its capacity, so the block has to be sized
// beforehand. The length starts at 0 and is read after the call, as QpOf does.
mime::DataDescriptor MemoryOut(std::vector<uint8_t>& block) {
    mime::DataDescriptor d{};
    d.kind = mime::kDataMemory;
    d.capacity = static_cast<uint32_t>(block.size());
    d.data = block.data();
    return d;
}

// Gives one unbroken line of base64. EVP_EncodeBlock also writes a terminating NUL that its return
// value leaves out; for 16 MiB it needs 22369625 bytes and the buffer has 22369628. The resize
// then drops the NUL and the spare bytes.
std::vector<uint8_t> Base64Of(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size() / 3 * 4 + 8);
    int n = EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

using TransferFn = int32_t (*)(mime::DataDescriptor*, const mime::DataDescriptor*);

// One dispatcher run per iteration from the input, tagged with the encoding,
// into the output block; `bytes` is what one run counts as processed.
void RunDispatcher(benchmark::State& state, TransferFn transfer, const char* failure,
                   const std::vector<uint8_t>& input, uint32_t tag, std::vector<uint8_t>& out,
                   size_t bytes) {
    for (auto _ : state) {
        // Both descriptors are made again for each run, so a length set by one run does not reach
        // the next.
        mime::DataDescriptor in = MemoryIn(input, input.size(), tag);
        mime::DataDescriptor o = MemoryOut(out);
        if (transfer(&o, &in) != mime::kMimeOk)
            state.SkipWithError(failure);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Base64Encode_Dispatcher(benchmark::State& state) {
    const auto& data = RandomData();
    // The same room as the OpenSSL run gets: four bytes more than the 22369624 characters of
    // unbroken base64.
    std::vector<uint8_t> out(data.size() / 3 * 4 + 8);
    RunDispatcher(state, mime::EncodeTransfer, "EncodeTransfer failed", data, mime::kEncodingBase64,
                  out, data.size());
}

void BM_Base64Encode_OpenSSL(benchmark::State& state) {
    const auto& data = RandomData();
    std::vector<uint8_t> out(data.size() / 3 * 4 + 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Base64Decode_Dispatcher(benchmark::State& state) {
    // Encoded once, outside the timed loop, and by OpenSSL for both decoders, so they read
    // identical input.
    const auto encoded = Base64Of(RandomData());
    std::vector<uint8_t> out(kMemorySize + 8);
    // Throughput counts the decoded bytes here and in the OpenSSL run, which keeps the two rates
    // comparable.
    RunDispatcher(state, mime::DecodeTransfer, "DecodeTransfer failed", encoded,
                  mime::kEncodingBase64, out, kMemorySize);
}

void BM_Base64Decode_OpenSSL(benchmark::State& state) {
    const auto encoded = Base64Of(RandomData());
    std::vector<uint8_t> out(kMemorySize + 8);
    for (auto _ : state) {
        // EVP_DecodeBlock writes three bytes for each group and does not subtract the padding:
        // 16777218 bytes here, two more than the data, which the 8 spare bytes absorb.
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(out.data(), encoded.data(), static_cast<int>(encoded.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemorySize));
}

void BM_QpEncode_Dispatcher(benchmark::State& state) {
    const auto& data = TextData();
    // An escaped byte takes three characters ("=C3"), so four per byte leaves room for the soft
    // line breaks too.
    std::vector<uint8_t> out(data.size() * 4 + 64);
    RunDispatcher(state, mime::EncodeTransfer, "EncodeTransfer failed", data,
                  mime::kEncodingQuotedPrintable, out, data.size());
}

void BM_QpEncode_GMime(benchmark::State& state) {
    const auto& data = TextData();
    std::vector<uint8_t> out(data.size() * 4 + 64);
    for (auto _ : state) {
        // The encoder's start state is -1, while the decoder's is 0. Setting it in each iteration
        // keeps one run's state out of the next.
        int qpState = -1;
        guint32 save = 0;
        benchmark::DoNotOptimize(g_mime_encoding_quoted_encode_close(data.data(), data.size(),
                                                                     out.data(), &qpState, &save));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// Supplies both quoted-printable decode benchmarks, so GMime decodes text made by EncodeTransfer.
// It aborts on failure because there is no benchmark state here to report to.
std::vector<uint8_t> QpOf(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size() * 4 + 64);
    mime::DataDescriptor in = MemoryIn(data, data.size(), mime::kEncodingQuotedPrintable);
    mime::DataDescriptor o = MemoryOut(out);
    if (mime::EncodeTransfer(&o, &in) != mime::kMimeOk)
        std::abort();
    out.resize(o.length);
    return out;
}

void BM_QpDecode_Dispatcher(benchmark::State& state) {
    const auto encoded = QpOf(TextData());
    std::vector<uint8_t> out(encoded.size() + 64);
    // The rate counts encoded bytes, unlike the base64 decode runs, which count decoded ones; the
    // GMime run below does the same.
    RunDispatcher(state, mime::DecodeTransfer, "DecodeTransfer failed", encoded,
                  mime::kEncodingQuotedPrintable, out, encoded.size());
}

void BM_QpDecode_GMime(benchmark::State& state) {
    const auto encoded = QpOf(TextData());
    std::vector<uint8_t> out(encoded.size() + 64);
    for (auto _ : state) {
        int qpState = 0;
        guint32 save = 0;
        benchmark::DoNotOptimize(g_mime_encoding_quoted_decode_step(encoded.data(), encoded.size(),
                                                                    out.data(), &qpState, &save));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}

// --- 50 MB file to file, in a child process ------------------------------------

const char* kInput = "ux0:bench/input.bin";
// Written by the first half of FileRuns and read back by the second.
const char* kEncoded = "ux0:bench/encoded.txt";
const char* kDecoded = "ux0:bench/decoded.bin";

int FileRuns();

// The data field holds the device path itself, not file contents.
mime::DataDescriptor FileDesc(const char* path, uint32_t tag) {
    mime::DataDescriptor d{};
    d.kind = mime::kDataFile;
    d.tag = tag;
    d.data = const_cast<char*>(path);
    return d;
}

const char* kPeak = "ux0:bench/peak.txt";

// The child: encode the input file to a file, decode that to another file,
// and leave its peak resident memory in a file for the parent.
int FileChild() {
    // The work has to finish before ExitWithPeak reads the peak. The peak is written after a
    // failed run too; the exit code tells the parent which it was.
    int rc = FileRuns();
    return mime_bench::ExitWithPeak(kPeak, rc);
}

// Returns the child's exit code: 2 when encoding fails, 3 when decoding fails, 4 when the decoded
// length is wrong. ExitWithPeak adds 5 for a peak file it cannot write.
int FileRuns() {
    mime::DataDescriptor in = FileDesc(kInput, mime::kEncodingBase64);
    mime::DataDescriptor encoded = FileDesc(kEncoded, 0);
    if (mime::EncodeTransfer(&encoded, &in) != mime::kMimeOk)
        return 2;
    // The file just written, described again: as an input it has to carry the encoding in its tag,
    // where as an output it carried 0.
    mime::DataDescriptor back = FileDesc(kEncoded, mime::kEncodingBase64);
    mime::DataDescriptor decoded = FileDesc(kDecoded, 0);
    if (mime::DecodeTransfer(&decoded, &back) != mime::kMimeOk)
        return 3;
    // Compares the length only, not the bytes.
    return decoded.length == kFileSize ? 0 : 4;
}

void PrepareInputFile() {
    std::filesystem::create_directories(std::filesystem::path(HostPath(kInput)).parent_path());
    std::FILE* f = std::fopen(HostPath(kInput).c_str(), "wb");
    if (f == nullptr)
        std::abort();
    std::mt19937_64 rng(3);
    std::vector<uint64_t> chunk(8192);
    for (size_t written = 0; written < kFileSize;) {
        for (auto& v : chunk)
            v = rng();
        // Chunks are 65536 bytes and the last is cut to fit: 762 full ones make 49938432 bytes,
        // leaving 61568.
        size_t n = std::min(kFileSize - written, chunk.size() * 8);
        if (std::fwrite(chunk.data(), 1, n, f) != n)
            std::abort();
        written += n;
    }
    std::fclose(f);
}

// Raised by RunChildForPeak to the highest peak seen; 0 until the file benchmark has run.
double g_childPeakMb = 0;

void BM_Base64FileToFile_50MB(benchmark::State& state) {
    PrepareInputFile();
    for (auto _ : state) {
        // Removes the previous iteration's outputs so that each child creates its files anew. The
        // clock starts later, inside RunChildForPeak, so this is not timed.
        std::remove(HostPath(kEncoded).c_str());
        std::remove(HostPath(kDecoded).c_str());
        if (!mime_bench::RunChildForPeak(state, "--file-child", kPeak, "file run failed",
                                         &g_childPeakMb))
            break;
    }
    state.counters["peak_rss_MB"] = g_childPeakMb;
    // Bytes through the codecs: the input encoded, and as much decoded.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize * 2));
}

BENCHMARK(BM_Base64Encode_Dispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_Dispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode_OpenSSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpEncode_Dispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpEncode_GMime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpDecode_Dispatcher)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpDecode_GMime)->Unit(benchmark::kMillisecond);
// Both the iteration count and manual timing become part of the reported name, which PrintRatios
// looks up in full.
BENCHMARK(BM_Base64FileToFile_50MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Prints each benchmark as usual and keeps its throughput for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // SetBytesProcessed is what creates this counter, so a run without it is printed but
            // gets no entry. Rates are kept in units of a million bytes per second.
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates_[run.benchmark_name()] = it->second.value / 1e6;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%-22s %12s %12s %8s\n", "codec", "ours MB/s", "other MB/s", "ratio");
        Pair("base64 encode", "BM_Base64Encode_Dispatcher", "BM_Base64Encode_OpenSSL");
        Pair("base64 decode", "BM_Base64Decode_Dispatcher", "BM_Base64Decode_OpenSSL");
        Pair("qp encode (GMime)", "BM_QpEncode_Dispatcher", "BM_QpEncode_GMime");
        Pair("qp decode (GMime)", "BM_QpDecode_Dispatcher", "BM_QpDecode_GMime");
        auto file = rates_.find("BM_Base64FileToFile_50MB/iterations:3/manual_time");
        if (file != rates_.end()) {
            std::printf(
                "base64 50 MB file to file: %.1f MB/s through the codecs, peak resident %.1f MB\n",
                file->second, g_childPeakMb);
        }
    }

  private:
    // Prints nothing unless both benchmarks ran and the other's rate can be divided by. The ratio
    // is ours over the other's: 1500 against 1000 MB/s prints 1.50x, so above 1 ours is faster.
    void Pair(const char* what, const std::string& ours, const std::string& other) const {
        auto a = rates_.find(ours);
        auto b = rates_.find(other);
        if (a == rates_.end() || b == rates_.end() || b->second <= 0)
            return;
        std::printf("%-22s %12.1f %12.1f %7.2fx\n", what, a->second, b->second,
                    a->second / b->second);
    }

    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything else, so that the child uses the QEL_ROOT it inherits and its peak
    // holds none of the parent's setup.
    if (argc >= 2 && std::strcmp(argv[1], "--file-child") == 0)
        return FileChild();
    std::string root = std::filesystem::temp_directory_path() / "mime_stream_bench.XXXXXX";
    if (mkdtemp(root.data()) == nullptr)
        return 1;
    // Has to precede the benchmarks: PrepareInputFile and the spawned child both find their files
    // through it.
    setenv("QEL_ROOT", root.c_str(), 1);
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    g_mime_shutdown();
    // Clears the input, encoded, decoded and peak files together, once the last benchmark is done
    // with them.
    std::filesystem::remove_all(root);
    return 0;
}

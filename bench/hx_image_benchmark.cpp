// OruSurface::CreateFromFile from memory against the plainest library
// decodes, the peak memory of a 2048x2048 decode, and the image cache.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bench/hx_bench_pictures.h"
#include "core/image_cache.h"
#include "platform/oru/oru.h"

namespace {

using hx_bench::Bytes;

// The values double as the first benchmark argument, which BM_Oru and BM_Plain cast back to
// Format.
enum Format { kPng, kJpeg };

Bytes Picture(Format format, int side) {
    return format == kPng ? hx_bench::EncodePng(side, side) : hx_bench::EncodeJpeg(side, side);
}

// Wraps the encoded bytes in a memory file and decodes that to RGBA. On success the caller
// releases *out. A failed open is reported as kOruErrorNoMemory, whatever code Open gave.
int32_t DecodeOru(const Bytes& data, OruImageContext* context, OruSurface** out) {
    OruSharedRef<OruMemoryFile> file;
    if (OruMemoryFile::Open(&file, data.data(), static_cast<uint32_t>(data.size())) != kOruOk) {
        return kOruErrorNoMemory;
    }
    OruDecodeOption option;
    // Clears the fields that are not set below, so none of them holds stack garbage.
    std::memset(&option, 0, sizeof(option));
    option.convertToRgba = 1;
    option.scaleMode = 2;
    option.maxDimension = -1;
    return OruSurface::CreateFromFile(out, context, file.Get(), &option);
}

// The picture is encoded and the context built before the loop, so neither is timed, and every
// iteration shares the one context.
void BM_Oru(benchmark::State& state) {
    const Bytes data = Picture(static_cast<Format>(state.range(0)), static_cast<int>(state.range(1)));
    OruImageContext context;
    for (auto _ : state) {
        OruSurface* image = nullptr;
        if (DecodeOru(data, &context, &image) != kOruOk) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(image->GetPixels());
        // Releasing inside the loop keeps memory flat and counts the surface's release in the
        // time, as BM_Plain counts freeing its vector.
        image->Release();
    }
    // Throughput counts decoded RGBA bytes, not encoded ones: side 128 gives 128 * 128 * 4 = 65536
    // bytes an iteration for either format.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1) * state.range(1) * 4);
}

void BM_Plain(benchmark::State& state) {
    const Format format = static_cast<Format>(state.range(0));
    const Bytes data = Picture(format, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // A new vector each time makes the allocation part of the measured decode.
        Bytes rgba;
        const bool ok = format == kPng ? hx_bench::PlainPng(data, &rgba) : hx_bench::PlainJpeg(data, &rgba);
        if (!ok) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1) * state.range(1) * 4);
}

// Args: format (0 PNG, 1 JPEG), side.
BENCHMARK(BM_Oru)->ArgsProduct({{kPng, kJpeg}, {128, 440}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain)->ArgsProduct({{kPng, kJpeg}, {128, 440}})->Unit(benchmark::kMicrosecond);

// Returns the number after the field name, in kB, or -1 if the file cannot be opened or has no
// such field. The name must include its colon, since strtol starts right behind it; it skips the
// blanks and stops at the unit.
long ReadKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (std::strncmp(line, field, n) == 0) {
            kb = std::strtol(line + n, nullptr, 10);
        }
    }
    std::fclose(f);
    return kb;
}

// Peak resident memory of one 2048x2048 decode (baseline, progressive JPEG
// and PNG), in a forked child whose peak is reset to its resident size just
// before the decode.
void BM_Peak2048(benchmark::State& state) {
    const int variant = static_cast<int>(state.range(0));
    const Bytes data = variant == 0 ? hx_bench::EncodePng(2048, 2048)
                                    : hx_bench::EncodeJpeg(2048, 2048, variant == 2);
    double peakMb = 0;
    double addedMb = 0;
    for (auto _ : state) {
        // Each iteration decodes in a child of its own, because the peak belongs to a whole
        // process and would otherwise carry over from one decode to the next.
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
                // On Linux, writing 5 here resets VmHWM to the current resident size. The fclose
                // flushes the text, so the reset is done before the readings below.
                std::fputs("5", clear);
                std::fclose(clear);
            }
            // Includes the pages inherited from the parent, such as the encoded picture;
            // subtracting it leaves what the decode added.
            const long before = ReadKb("VmRSS:");
            OruImageContext context;
            OruSurface* image = nullptr;
            const int32_t rc = DecodeOru(data, &context, &image);
            const long peak = ReadKb("VmHWM:");
            long result[3] = {rc, before, peak};
            if (write(fds[1], result, sizeof(result)) != sizeof(result)) {
                // _exit skips the exit handlers and stdio buffers copied from the parent, which
                // would otherwise run or be written twice.
                _exit(2);
            }
            _exit(0);
        }
        // The parent must drop its write end first: if the child dies without writing, read then
        // returns 0 instead of blocking.
        close(fds[1]);
        long result[3] = {0, 0, 0};
        const bool got = read(fds[0], result, sizeof(result)) == sizeof(result);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!got || result[0] != kOruOk) {
            state.SkipWithError("decode failed");
            return;
        }
        // Keeps the largest of the iterations, turned from kB to MB. With 30720 kB before and a
        // peak of 47104 kB, peak_MB is 46 and decode_MB is 16, the size of 2048 * 2048 * 4 bytes.
        peakMb = std::max(peakMb, result[2] / 1024.0);
        addedMb = std::max(addedMb, (result[2] - result[1]) / 1024.0);
    }
    state.counters["peak_MB"] = peakMb;
    state.counters["decode_MB"] = addedMb;
}
// 0 PNG, 1 baseline JPEG, 2 progressive JPEG.
BENCHMARK(BM_Peak2048)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);

// The cache: a hit, a miss, and an add that evicts the oldest entry.
void BM_CacheFind(benchmark::State& state) {
    core::QelTgoCacheManager cache;
    const char* keys[] = {"alice_01", "bob_0002", "carol_03", "dave_004"};
    for (const char* key : keys) {
        cache.Add(new core::TgoImageCacheEntry(OruString(key), nullptr, 1, nullptr));
    }
    // The probe that misses has eight characters like the stored keys, so length alone cannot rule
    // it out.
    const char* probe = state.range(0) == 0 ? "alice_01" : "zed_0005";
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.Find(probe));
    }
}
BENCHMARK(BM_CacheFind)->Arg(0)->Arg(1);

void BM_CacheAddEvicting(benchmark::State& state) {
    core::QelTgoCacheManager cache;
    OruImageContext context;
    OruSurface* image = nullptr;
    (void)OruSurface::Create(&image, &context, 2, 2);
    // Eight keys in rotation: a key comes back only after seven others have been added. The
    // entries are all built on the same small surface, so no decoding is timed.
    const OruString keys[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    size_t next = 0;
    for (auto _ : state) {
        cache.Add(new core::TgoImageCacheEntry(keys[next % 8], image, 1, nullptr));
        ++next;
    }
    // The cache lets go of its entries while the reference from Create is still held; that one is
    // released last.
    cache.Clear();
    image->Release();
}
BENCHMARK(BM_CacheAddEvicting);

}  // namespace

BENCHMARK_MAIN();

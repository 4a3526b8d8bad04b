// The MIME reader on a 20 MB message file with 200 base64 attachments: walk
// the parts once into a list and decode every attachment's body from its
// descriptor, against GMime 3 parsing the same file and decoding the same
// bodies. The reader's run is repeated in a child process so that its peak
// resident memory is its own. Also, without a bar, taking every attachment
// through ExtractAttachment(i), which walks again from the first delimiter,
// and a walk over a body whose lines only begin like the delimiter.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>
#include <fcntl.h>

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
#include "mime/part_reader.h"
#include "bench/mime_child_peak.h"

namespace {

using mime_bench::HostPath;

// Besides sizing the message, this is the count each run has to return to pass. The summary line
// in PrintSummary spells the number out as text.
constexpr int kAttachments = 200;
// 76800 bytes is a multiple of 3, so these bodies end without '=' padding: 25600 groups of four
// characters.
constexpr size_t kAttachmentBytes = 75 * 1024;  // about 100 KB each once in base64
const char* kMessage = "ux0:bench/big.eml";
const char* kPeak = "ux0:bench/reader_peak.txt";

// Packs up to three bytes into the top of a 24-bit value and cuts it into four 6-bit indexes.
// Missing bytes count as zero and their characters become '='. The single byte 0x4D gives v =
// 0x4D0000, indexes 19 and 16, and so "TQ==".
void AppendBase64(std::string* out, const uint8_t* data, size_t n) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t column = 0;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < n)
            v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        *out += kAlphabet[(v >> 18) & 63];
        *out += kAlphabet[(v >> 12) & 63];
        *out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        *out += i + 2 < n ? kAlphabet[v & 63] : '=';
        // 19 groups of four make the 76 characters MIME allows on a line. The closing CRLF after
        // the loop is unconditional, so an input filling its last line exactly (57 bytes, say)
        // would end in an empty line; 76800 bytes leave 7 groups on the last line.
        if (++column == 19) {
            *out += "\r\n";
            column = 0;
        }
    }
    *out += "\r\n";
}

// Set by PrepareMessage in the parent; it stays 0 in the child, which leaves main before that
// call.
size_t g_messageSize = 0;

// Builds the whole message in memory, then writes it once. QEL_ROOT has to be set first, since
// HostPath reads it. The result is one text part followed by kAttachments attachments, and the
// fixed seed gives the same bytes in each run.
void PrepareMessage() {
    std::string m =
        "From: bench@example.com\r\nSubject: many attachments\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"=_bench_boundary\"\r\n\r\n"
        "--=_bench_boundary\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe files.\r\n";
    std::mt19937_64 rng(5);
    std::vector<uint8_t> bytes(kAttachmentBytes);
    for (int k = 0; k < kAttachments; ++k) {
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        // The delimiter starts a line because the text before it, the first part or AppendBase64's
        // output, ends in CRLF. No body line can be mistaken for it, as '-' is not in the base64
        // alphabet used here.
        m += "--=_bench_boundary\r\nContent-Type: application/octet-stream\r\n"
             "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"f" +
             std::to_string(k) + ".bin\"\r\n\r\n";
        AppendBase64(&m, bytes.data(), bytes.size());
    }
    m += "--=_bench_boundary--\r\n";
    std::filesystem::create_directories(std::filesystem::path(HostPath(kMessage)).parent_path());
    std::FILE* f = std::fopen(HostPath(kMessage).c_str(), "wb");
    if (f == nullptr || std::fwrite(m.data(), 1, m.size(), f) != m.size())
        std::abort();
    std::fclose(f);
    g_messageSize = m.size();
}

// The descriptor carries the device path, not the host path, and points at the literal behind
// kMessage, so copies of it stay valid for the whole program.
mime::DataDescriptor MessageFile() {
    mime::DataDescriptor d{};
    d.kind = mime::kDataFile;
    d.tag = mime::kTagMessage;
    d.data = const_cast<char*>(kMessage);
    return d;
}

// The reader's path: one walk into a list, then each attachment decoded from
// its descriptor into one reused block. Returns the attachments decoded, or -1.
int ReaderWalkAndDecode(std::vector<uint8_t>* block) {
    mime::DataDescriptor message = MessageFile();
    std::vector<mime::DataDescriptor> list(mime::kMaxParts);
    uint32_t count = 0;
    if (mime::ListParts(list.data(), mime::kMaxParts, &count, &message) != mime::kMimeOk)
        return -1;
    int decoded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Passes over the leading text part. An attachment not recognised here is passed over too,
        // and shows up as a total below kAttachments in the caller.
        if (mime::IsAttachmentPart(&list[i]) != 1)
            continue;
        // A new descriptor for each part, so the length tested below cannot be left over from the
        // part before.
        mime::DataDescriptor out{};
        out.kind = mime::kDataMemory;
        out.capacity = static_cast<uint32_t>(block->size());
        out.data = block->data();
        // Checks the decoded length, not the content. The callers' 256 KB block leaves ample room
        // for 76800 bytes.
        if (mime::DecodePartBody(&out, &list[i]) != mime::kMimeOk || out.length != kAttachmentBytes)
            return -1;
        ++decoded;
    }
    return decoded;
}

// Keeps the same contract as ReaderWalkAndDecode: the number of attachments decoded, or -1.
int GMimeWalkAndDecode() {
    GError* error = nullptr;
    GMimeStream* file = g_mime_stream_fs_open(HostPath(kMessage).c_str(), O_RDONLY, 0, &error);
    if (file == nullptr)
        return -1;
    GMimeParser* parser = g_mime_parser_new_with_stream(file);
    // Lets the parser leave part bodies in the file stream instead of loading them, so the bodies
    // are read while decoding and the stream has to stay open until then.
    g_mime_parser_set_persist_stream(parser, TRUE);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    int decoded = -1;
    if (message != nullptr && GMIME_IS_MULTIPART(message->mime_part)) {
        decoded = 0;
        GMimeMultipart* multipart = GMIME_MULTIPART(message->mime_part);
        int n = g_mime_multipart_get_count(multipart);
        // The null stream discards what it is given, so decoding is measured without the cost of
        // storing the output.
        GMimeStream* sink = g_mime_stream_null_new();
        for (int i = 0; i < n; ++i) {
            GMimeObject* part = g_mime_multipart_get_part(multipart, i);
            if (!GMIME_IS_PART(part) || !g_mime_part_is_attachment(GMIME_PART(part)))
                continue;
            GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
            g_mime_stream_reset(sink);
            if (g_mime_data_wrapper_write_to_stream(content, sink) !=
                static_cast<ssize_t>(kAttachmentBytes)) {
                // Leaves by break rather than return so that the objects below are still released.
                // The part and its content are borrowed from the message and are not released
                // here.
                decoded = -1;
                break;
            }
            ++decoded;
        }
        g_object_unref(sink);
    }
    if (message != nullptr)
        g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(file);
    return decoded;
}

// The child: the reader's path once, its peak resident memory left in a file.
int ReaderChild() {
    // This block counts towards the child's peak; the generated message does not, as the child
    // never builds it.
    std::vector<uint8_t> block(256 * 1024);
    int decoded = ReaderWalkAndDecode(&block);
    return mime_bench::ExitWithPeak(kPeak, decoded == kAttachments ? 0 : 2);
}

// The highest peak among the child runs, in MB; 0 until BM_WalkAndDecode_ReaderPeakMemory has run.
double g_childPeakMb = 0;

void BM_WalkAndDecode_Reader(benchmark::State& state) {
    std::vector<uint8_t> block(256 * 1024);
    for (auto _ : state) {
        if (ReaderWalkAndDecode(&block) != kAttachments) {
            state.SkipWithError("reader run failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_messageSize));
}

void BM_WalkAndDecode_GMime(benchmark::State& state) {
    for (auto _ : state) {
        if (GMimeWalkAndDecode() != kAttachments) {
            state.SkipWithError("GMime run failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_messageSize));
}

void BM_WalkAndDecode_ReaderPeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        // RunChildForPeak has already recorded the error when it returns false, so leaving the
        // loop is enough.
        if (!mime_bench::RunChildForPeak(state, "--reader-child", kPeak, "child run failed",
                                         &g_childPeakMb))
            break;
    }
    state.counters["peak_rss_MB"] = g_childPeakMb;
}

void BM_ExtractEveryAttachment_Reader(benchmark::State& state) {
    std::vector<uint8_t> block(256 * 1024);
    mime::DataDescriptor message = MessageFile();
    for (auto _ : state) {
        // The index counts attachments, not parts: index 0 has to give the first 76800-byte body,
        // not the short text part ahead of it.
        for (uint32_t i = 0; i < kAttachments; ++i) {
            mime::DataDescriptor out{};
            out.kind = mime::kDataMemory;
            out.capacity = static_cast<uint32_t>(block.size());
            out.data = block.data();
            if (mime::ExtractAttachment(&out, &message, i) != mime::kMimeOk ||
                out.length != kAttachmentBytes) {
                state.SkipWithError("ExtractAttachment failed");
                // A break would leave only the inner loop and carry on with the next iteration.
                return;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_messageSize));
}

// A hostile body: a text part of about 4 MB whose every line begins with the
// delimiter and goes on, so that none of them is one. The walk passes over
// them in one pass.
void BM_Walk_LinesThatOnlyBeginLikeTheDelimiter(benchmark::State& state) {
    std::string m =
        "Content-Type: multipart/mixed; boundary=\"=_bench_boundary\"\r\n\r\n"
        "--=_bench_boundary\r\nContent-Type: text/plain\r\n\r\n";
    // Each pass adds 44 bytes: one line that continues the delimiter and one that continues the
    // closing delimiter.
    while (m.size() < 4 * 1024 * 1024)
        m += "--=_bench_boundaryX\r\n--=_bench_boundary--x\r\n";
    m += "--=_bench_boundary\r\n\r\nlast\r\n--=_bench_boundary--\r\n";
    mime::DataDescriptor message{};
    message.kind = mime::kDataMemory;
    message.tag = mime::kTagMessage;
    message.length = static_cast<uint32_t>(m.size());
    message.data = m.data();
    for (auto _ : state) {
        uint32_t parts = 0;
        // The two parts are the long body and "last". Taking one of the lookalike lines for a
        // delimiter would change the count.
        if (mime::CountParts(&parts, nullptr, &message) != mime::kMimeOk || parts != 2) {
            state.SkipWithError("walk failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size()));
}

BENCHMARK(BM_WalkAndDecode_Reader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAndDecode_GMime)->Unit(benchmark::kMillisecond);
// Manual time makes the reported figure the child's run, which RunChildForPeak sets for each
// iteration.
BENCHMARK(BM_WalkAndDecode_ReaderPeakMemory)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
// The fixed count adds "/iterations:2" to the reported name, and PrintSummary looks it up under
// that full name.
BENCHMARK(BM_ExtractEveryAttachment_Reader)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_LinesThatOnlyBeginLikeTheDelimiter)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // The adjusted time comes in the benchmark's own unit, so dividing by 1e3 gives seconds only
    // while each registration above uses kMillisecond.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints a line only if its benchmarks ran, as a filter may leave some out. The ratio is
    // GMime's time over the reader's: 120 ms against 40 ms prints 3.00x, so above 1 the reader is
    // faster.
    void PrintSummary() const {
        auto ours = seconds_.find("BM_WalkAndDecode_Reader");
        auto gmime = seconds_.find("BM_WalkAndDecode_GMime");
        if (ours != seconds_.end() && gmime != seconds_.end() && ours->second > 0)
            std::printf(
                "\nwalk + decode 200 attachments of %.1f MB: reader %.1f ms, GMime %.1f ms, "
                "ratio %.2fx GMime; reader peak resident %.1f MB\n",
                g_messageSize / 1e6, ours->second * 1e3, gmime->second * 1e3,
                gmime->second / ours->second, g_childPeakMb);
        auto extract = seconds_.find("BM_ExtractEveryAttachment_Reader/iterations:2");
        if (extract != seconds_.end())
            std::printf("ExtractAttachment(i) for every attachment: %.1f ms\n",
                        extract->second * 1e3);
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    // Has to come first: the child works in the directory the parent named in QEL_ROOT, and must
    // neither make its own nor build the message, which would raise its peak.
    if (argc >= 2 && std::strcmp(argv[1], "--reader-child") == 0)
        return ReaderChild();
    std::string root = std::filesystem::temp_directory_path() / "mime_reader_bench.XXXXXX";
    // mkdtemp replaces the X's inside root itself, so root holds the real directory name from here
    // on.
    if (mkdtemp(root.data()) == nullptr)
        return 1;
    // Needed before PrepareMessage, and passed on to the child through the environment.
    setenv("QEL_ROOT", root.c_str(), 1);
    PrepareMessage();
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    g_mime_shutdown();
    std::filesystem::remove_all(root);
    return 0;
}

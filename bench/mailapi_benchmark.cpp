// The mail service client against its own mailresidentd (on a temporary
// root): a 0x02 call written and read on a bare connected socket (the
// floor) against the same call through the service request; calls from 1,
// 5 and 16 threads on a 0x02 the service delays 2 ms (at most 5 in flight);
// and Stop while a call waits on a 30 s delay.
#include "mailapi/mail_api.h"
#include "mailapi/dispatcher.h"
#include "mailapi/mail_api_globals.h"
#include "mailapi/request.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/worker.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"
#include "platform/rolk/rolk.h"
#include "platform/rolk/rolk_frame.h"

#include "tests/support/resident_process.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace mailapi;

// Set by main before any benchmark runs; Ctl and MostInFlight go through it.
std::unique_ptr<qeltest::ResidentProcess> g_service;
std::string g_root;

// Guards g_startId and g_started, which StartLibrary shares with the event callback.
std::mutex g_startLock;
std::condition_variable g_startCond;
uint32_t g_startId = 0;
bool g_started = false;

// Only the start event of the latest StartLibrary call counts; other events are ignored. A failed
// start leaves g_started false, so StartLibrary waits out its 15 seconds and returns false.
void OnEvent(const MailApiEvent* event) {
    if (event->opcode == MAILAPI_OP_START) {
        std::lock_guard<std::mutex> hold(g_startLock);
        if (event->requestId == g_startId) {
            g_started = event->result == MAILAPI_OK;
            g_startCond.notify_all();
        }
    }
}

bool StartLibrary() {
    std::unique_lock<std::mutex> hold(g_startLock);
    g_started = false;
    // The lock is held across the call, so an event that arrives at once blocks in OnEvent until
    // the id is stored and the wait has released the lock. An id of 0 means there is no event to
    // wait for.
    g_startId = QelWubMailApi_Start(&OnEvent, Threadmgr_GetProcessId(), 2);
    return g_startId != 0 &&
           g_startCond.wait_for(hold, std::chrono::seconds(15), [] { return g_started; });
}

bool Ctl(const std::vector<std::string>& args, std::string* out = nullptr) {
    return g_service->Ctl(args, out) == 0;
}

// The most calls the service saw in flight on one connection.
int MostInFlight() {
    std::string out;
    (void)Ctl({"status"}, &out);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind at position 0 is a prefix test. The prefix is ten characters long, so "in-flight
        // 5" yields 5; without such a line the result is -1.
        if (line.rfind("in-flight ", 0) == 0) {
            return std::stoi(line.substr(10));
        }
    }
    return -1;
}

// One blocking call with the same session record that BM_BareSocketRoundTrip sends, which makes
// the two comparable.
int32_t KeepAlive() {
    uint8_t record[kSessionRecordSize];
    WriteSessionRecord(record, 1, 1);
    uint8_t answer[4];
    return ServiceRequest(kMethodKeepAlive, record, sizeof record, answer, sizeof answer,
                          kNoWorker, nullptr);
}

// Reads one frame: its length word, then what it counts. False on a read
// failure or a frame larger than the buffer.
bool ReadFrame(int fd, uint8_t* buffer, size_t size) {
    size_t got = 0;
    // First only the length word is wanted, and recv is never asked for more than is missing, so
    // no byte of the next frame is taken. A word of 20 raises want to 24; a word of 0 ends the
    // loop with 4 bytes read.
    size_t want = 4;
    while (got < want) {
        const ssize_t n = ::recv(fd, buffer + got, want - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
        if (got == 4 && want == 4) {
            want = 4 + rolk::LoadWord(buffer);
            if (want > size) {
                return false;
            }
        }
    }
    return true;
}

// A connection of its own to the proxy service, welcomed with the hello the
// request library sends.
int ConnectBare() {
    const std::string path = g_root + "/run/QelMailProxy";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminator too. The path has to fit in sun_path; under the root that main makes
    // it has 42 characters.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    uint8_t block[kRolkParamBlockSize] = {};
    // Exactly the 12 letters of the name; the zeroed block supplies the rest.
    std::memcpy(block, "QelMailProxy", 12);
    rolk::StoreWord(block + kRolkParamMaxCalls, 5);
    const std::vector<uint8_t> hello = rolk::MakeHelloPayload(
        block, static_cast<uint32_t>(::getpid()), "mail0");
    const std::vector<uint8_t> frame =
        rolk::EncodeFrame(rolk::kFrameHello, 0, 0, 0, 0, hello.data(), hello.size());
    if (!rolk::SendAll(fd, frame)) {
        ::close(fd);
        return -1;
    }
    uint8_t welcome[512];
    // The welcome is taken off the socket here, or the first call would read it as its own answer.
    if (!ReadFrame(fd, welcome, sizeof welcome)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void BM_BareSocketRoundTrip(benchmark::State& state) {
    const int fd = ConnectBare();
    if (fd < 0) {
        state.SkipWithError("no connection to the proxy service");
        return;
    }
    uint8_t record[kSessionRecordSize];
    WriteSessionRecord(record, 1, 1);
    uint32_t callId = 1;
    uint8_t buffer[256];
    for (auto _ : state) {
        // Encoding the frame is part of the timed round trip. Each call has a new id, and the next
        // one is sent only after the answer has been read.
        const std::vector<uint8_t> call = rolk::EncodeFrame(rolk::kFrameCall, callId++, 0x02, 0,
                                                            4, record, sizeof record);
        // MSG_NOSIGNAL turns a closed connection into an error here instead of a SIGPIPE that
        // would end the run.
        if (::send(fd, call.data(), call.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(call.size())) {
            state.SkipWithError("send failed");
            break;
        }
        if (!ReadFrame(fd, buffer, sizeof buffer)) {
            state.SkipWithError("recv failed");
            break;
        }
    }
    ::close(fd);
}
// Registered ahead of BM_ConcurrentCalls, as is BM_ClientRoundTrip: that benchmark leaves a delay
// on 0x02 that would slow both. Benchmarks run in the order of registration.
BENCHMARK(BM_BareSocketRoundTrip)->UseRealTime();

void BM_ClientRoundTrip(benchmark::State& state) {
    int64_t failed = 0;
    for (auto _ : state) {
        // A failed call is counted and the loop goes on, so a failed counter above 0 means the
        // times include calls that did not succeed.
        failed += KeepAlive() != MAILAPI_OK ? 1 : 0;
    }
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_ClientRoundTrip)->UseRealTime();

std::atomic<int64_t> g_concurrentFailed{0};

void BM_ConcurrentCalls(benchmark::State& state) {
    // One thread sets the delay for all. The library lets the threads into the loop together, so
    // the delay is in place before the first timed call.
    if (state.thread_index() == 0) {
        g_concurrentFailed = 0;
        (void)Ctl({"delay", "0x02", "2"});
    }
    // Each thread counts for itself, so the timed loop does not touch a shared atomic.
    int64_t failed = 0;
    for (auto _ : state) {
        failed += KeepAlive() != MAILAPI_OK ? 1 : 0;
    }
    g_concurrentFailed += failed;
    // A 2 ms delay allows at most 500 calls a second with one in flight and 2500 with five, so 16
    // threads should show no more than 5 do.
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["failed"] = static_cast<double>(g_concurrentFailed.load());
        state.counters["most_in_flight"] = MostInFlight();
    }
}
BENCHMARK(BM_ConcurrentCalls)->Threads(1)->Threads(5)->Threads(16)->UseRealTime()->MinTime(2.0);

constexpr uint32_t kSlowOp = 2;

// Runs on the worker and keeps it blocked in the delayed call, which is the state Stop is to be
// measured in. The outcome of the call does not matter here.
int32_t SlowCall(MailApiRequest&) {
    (void)KeepAlive();
    return 0;
}

// Measures how long Stop takes while a worker is held by a call the service answers only after 30
// s. A Stop that waited for the answer would show up as about 30000 in worst_ms.
void BM_StopWithCallInFlight(benchmark::State& state) {
    (void)Ctl({"reset"});
    (void)Ctl({"delay", "0x02", "30000"});
    SetRequestHandlerForTesting(kSlowOp, &SlowCall);
    double worstMs = 0;
    for (auto _ : state) {
        // The start of the library and the sleep are kept out of the timing.
        state.PauseTiming();
        if (!StartLibrary()) {
            state.SkipWithError("the library did not start");
            break;
        }
        auto* request = new MailApiRequest(kSlowOp);
        (void)PostRequest(kWorkerReceive, request);
        // Gives the worker time to pick up the request and send its call before Stop is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        QelWubMailApi_Stop();
        state.PauseTiming();
        // Measured separately because the benchmark reports an average, while worst_ms keeps the
        // slowest single Stop.
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count();
        worstMs = ms > worstMs ? ms : worstMs;
        // The timer must be running again when the iteration ends, since the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worstMs;
    SetRequestHandlerForTesting(kSlowOp, nullptr);
    (void)Ctl({"reset"});
}
// The count is fixed because the untimed part of each iteration takes at least 100 ms; a count
// derived from the short timed part could run for very long.
BENCHMARK(BM_StopWithCallInFlight)->Unit(benchmark::kMillisecond)->Iterations(20);

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/mailapi_bench.XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_root = root;
    ::setenv("QEL_ROOT", root, 1);
    // Stays 1 until the benchmarks have run, so every set-up failure below ends in a failing exit
    // code.
    int rc = 1;
    if (!qeltest::ResidentProcess::MakeAccount(g_root, "mail0", "alice")) {
        std::fprintf(stderr, "mailstore create failed\n");
    } else {
        g_service = std::make_unique<qeltest::ResidentProcess>(g_root);
        // The steps depend on each other: the account must exist before the service starts, and
        // the service must run before the library can connect.
        if (!g_service->Start()) {
            std::fprintf(stderr, "mailresidentd: %s\n", g_service->error().c_str());
        } else if (StartMailApiGlobals() != 0 || !StartLibrary()) {
            std::fprintf(stderr, "the mail API did not start\n");
        } else {
            benchmark::RunSpecifiedBenchmarks();
            QelWubMailApi_Stop();
            rc = 0;
        }
        // Runs on every path past the account step, and before the service is stopped.
        Oru_RunExitHandlers();
        (void)g_service->Stop();
    }
    benchmark::Shutdown();
    // Comes after the service has stopped, so nothing is still writing below the root. The walk is
    // depth first, which leaves each directory empty when RemoveEntry gets to it.
    nftw(root, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return rc;
}

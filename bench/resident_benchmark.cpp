// A 1 MB attachment sent through mailresidentd (0x200 until it is committed
// in the recipient's store by 0x88) against the floor in the same run: the
// same bytes written to two files and one SQLite row inserted. The service's
// peak resident memory after 50 such sends is reported as peak_kb.
#include "platform/rolk/rolk.h"
#include "platform/rolk/rolk_frame.h"
#include "platform/testing/appmgr_seam.h"
#include "tests/support/resident_process.h"

#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One connection to mailresidentd for one mount device. The constructor sets the mount point
// before it creates and connects the client, and ok tells whether both steps succeeded.
class Client {
  public:
    explicit Client(const char* device) {
        qeltest::SetMailMountPoint((std::string(device) + ":").c_str());
        // The block starts as zeros, so every parameter not stored below stays 0. The name takes
        // 13 bytes with its terminator and ends before the word at offset 24.
        Bytes block(kRolkParamBlockSize, 0);
        std::strcpy(reinterpret_cast<char*>(block.data()), "QelMailProxy");
        rolk::StoreWord(block.data() + 24, 0xF00);
        rolk::StoreWord(block.data() + 28, 0xF00);
        rolk::StoreWord(block.data() + kRolkParamMaxCalls, 5);
        // The size is computed from the filled block, so all parameters must be stored before this
        // line. The client lives in this memory, which has to outlast it.
        memory_ = ::operator new(Rolk_GetClientWorkSize(block.data()), std::align_val_t(64));
        ok = Rolk_CreateClient(&client_, block.data(), 0, memory_) == kRolkOk &&
             client_->Connect(0, 0, nullptr) == kRolkOk;
    }
    // The client is destroyed before its work memory is released, and is skipped when creation
    // left it null. The delete must name the same alignment of 64 as the new.
    ~Client() {
        if (client_ != nullptr) {
            client_->AbortAndDisconnect();
            (void)client_->Destroy();
        }
        ::operator delete(memory_, std::align_val_t(64));
    }
    // The service's result; the answer in *answer.
    int32_t Call(uint32_t method, const Bytes& input, Bytes* answer) {
        uint32_t id = 0, bits = 0, timeout = 30000000, length = 0;
        RolkCallOptions options{0, 1};
        int32_t result = -1;
        answer->assign(1608, 0);
        // Start, wait and fetch run in order and the first failure ends the chain. The -1000
        // returned then marks a failed call, as opposed to a result that the service itself gave.
        if (client_->StartCall(method, input.data(), static_cast<uint32_t>(input.size()), &id,
                               &options) != kRolkOk ||
            client_->Wait(0, 1, 5, &bits, &timeout) != kRolkOk ||
            client_->FetchResult(id, &result, answer->data(), &length, 1608) != kRolkOk) {
            return -1000;
        }
        // Cuts the 1608-byte buffer to what was received, so a caller reading a word at a fixed
        // offset relies on an answer of at least that length.
        answer->resize(length);
        return result;
    }
    bool ok = false;

  private:
    void* memory_ = nullptr;
    RolkClient* client_ = nullptr;
};

// Copies the text with its terminator and does not check the size: the block must hold offset +
// length + 1 bytes. "sendMsg.eml" at 491 fills bytes 491 to 502.
void Put(Bytes& b, size_t offset, const std::string& text) {
    std::memcpy(b.data() + offset, text.c_str(), text.size() + 1);
}

// The stream closes on return, so the bytes are handed to the system before the caller's next
// request names the file.
void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct Setup {
    Setup() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // literal.
        char pattern[] = "/tmp/qelbench.XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("QEL_ROOT", root.c_str(), 1);
        ok = qeltest::ResidentProcess::MakeAccount(root, "mail0", "alice") &&
             qeltest::ResidentProcess::MakeAccount(root, "mail1", "bob");
        service = std::make_unique<qeltest::ResidentProcess>(root);
        ok = ok && service->Start();
        // Client connects in its constructor, so both are made only after the service was started.
        sender = std::make_unique<Client>("mail0");
        recipient = std::make_unique<Client>("mail1");
        Bytes answer;
        uint32_t pid = static_cast<uint32_t>(::getpid());
        Bytes word(4);
        rolk::StoreWord(word.data(), pid);
        // The answer to 0x8C is a zero-terminated directory name, which the send request carries
        // at offset 40.
        ok = ok && sender->ok && recipient->ok && sender->Call(0x8C, word, &answer) == 0;
        directory = reinterpret_cast<const char*>(answer.data());
        folder = root + "/wd0/p" + std::to_string(pid);
        Bytes connect(1056, 0);
        rolk::StoreWord(connect.data(), 1);
        rolk::StoreWord(connect.data() + 4, 3);
        rolk::StoreWord(connect.data() + 1044, pid);
        ok = ok && recipient->Call(0x01, connect, &answer) == 0;
        // This word of the connect answer is kept because each 0x88 call of SendOnce must carry
        // it.
        session = rolk::LoadWord(answer.data() + 4);
        // The message: a text part and a 1 MB data part in base64.
        std::string data;
        // 1048576 / 3 * 4 / 76 in integers gives 18396 lines. Each line of 76 characters decodes
        // to 57 bytes, 1048572 in total, 4 short of 1 MB.
        for (size_t k = 0; k < (1u << 20) / 3 * 4 / 76; ++k) {
            // 76 is a multiple of 4, so each line is whole base64 groups and no padding is needed.
            // The closing CRLF also puts the boundary at the start of a line.
            data += std::string(76, static_cast<char>('A' + k % 26)) + "\r\n";
        }
        eml = "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\nFrom: alice <alice@hx.example>\r\n"
              "To: bob@hx.example\r\nSubject: data\r\nX-GrpMsg-MessageKind: 7\r\n"
              "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
              "--b\r\nContent-Type: text/plain\r\n\r\nHere it is\r\n--b\r\n"
              "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"Attachment.dat\"\r\n\r\n" +
              data + "--b--\r\n";
        Bytes from(368, 0), rcpt(764, 0);
        Put(from, 8, "alice@hx.example");
        Put(rcpt, 8, "bob@hx.example");
        WriteFile(folder + "/from.dat", from.data(), from.size());
        WriteFile(folder + "/rcpt.dat", rcpt.data(), rcpt.size());
        WriteFile(folder + "/connect.dat", "", 0);
        // The four file names lie 65 bytes apart (296, 361, 426, 491), which leaves 64 characters
        // and a terminator for each. sendMsg.eml itself is written by SendOnce.
        request.assign(1600, 0);
        Put(request, 40, directory);
        Put(request, 296, "connect.dat");
        Put(request, 361, "from.dat");
        Put(request, 426, "rcpt.dat");
        Put(request, 491, "sendMsg.eml");
    }
    // The clients disconnect while the service still runs, and the tree goes last. FTW_DEPTH
    // visits a directory after its contents, as remove needs it empty; FTW_PHYS keeps the walk
    // from following links out of the tree.
    ~Setup() {
        sender.reset();
        recipient.reset();
        service.reset();
        nftw(root.c_str(), [](const char* path, const struct stat*, int, struct FTW*) {
            return std::remove(path);
        }, 16, FTW_DEPTH | FTW_PHYS);
    }
    // One send until it is committed; false when a step failed.
    bool SendOnce() {
        WriteFile(folder + "/sendMsg.eml", eml.data(), eml.size());
        Bytes answer, commit(12, 0);
        rolk::StoreWord(commit.data() + 4, session);
        // The commit is asked for only after the sender's call returned 0 and its answer holds 250
        // at offset 16.
        return sender->Call(0x200, request, &answer) == 0 &&
               rolk::LoadWord(answer.data() + 16) == 250 &&
               recipient->Call(0x88, commit, &answer) == 0;
    }
    // Reads the service's high-water mark from /proc in kB; -1 when the file or the line is not
    // there.
    long ServicePeakKb() const {
        std::FILE* f = std::fopen(("/proc/" + std::to_string(service->pid()) + "/status").c_str(),
                                  "r");
        long kb = -1;
        char line[256];
        while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                kb = std::strtol(line + 6, nullptr, 10);
            }
        }
        if (f != nullptr) {
            std::fclose(f);
        }
        return kb;
    }

    bool ok = false;
    std::string root, directory, folder, eml;
    Bytes request;
    uint32_t session = 0;
    std::unique_ptr<qeltest::ResidentProcess> service;
    std::unique_ptr<Client> sender, recipient;
};

// Built on the first call, which each benchmark makes before its loop, so the set-up is not timed.
// All of them share one service and one session.
Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_SendOneMegabyte(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.ok) {
        state.SkipWithError("mailresidentd did not start");
        return;
    }
    for (auto _ : state) {
        if (!setup.SendOnce()) {
            state.SkipWithError("a send failed");
            return;
        }
    }
    // Counts the whole message as sent, base64 and headers included, so about 1.4 MB an iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.eml.size()));
}
BENCHMARK(BM_SendOneMegabyte)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the message's bytes into two files and one row into SQLite.
void BM_Floor(benchmark::State& state) {
    Setup& setup = Shared();
    std::string db = setup.root + "/floor.db";
    sqlite3* handle = nullptr;
    sqlite3_open(db.c_str(), &handle);
    sqlite3_exec(handle, "CREATE TABLE IF NOT EXISTS T (N INTEGER, Text TEXT)", nullptr, nullptr,
                 nullptr);
    int n = 0;
    for (auto _ : state) {
        // Eight pairs of files are reused in turn: the first iteration writes floor0 and row 1,
        // the ninth writes floor0 again with row 9.
        std::string base = setup.root + "/floor" + std::to_string(n % 8);
        WriteFile(base + ".a", setup.eml.data(), setup.eml.size());
        WriteFile(base + ".b", setup.eml.data(), setup.eml.size());
        std::string sql = "INSERT INTO T VALUES (" + std::to_string(++n) + ", 'row')";
        // Outside an explicit transaction SQLite commits each statement by itself, so every
        // iteration pays for one commit.
        sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.eml.size()));
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PeakAfterFiftySends(benchmark::State& state) {
    Setup& setup = Shared();
    for (auto _ : state) {
        for (int k = 0; k < 50; ++k) {
            if (!setup.SendOnce()) {
                state.SkipWithError("a send failed");
                return;
            }
        }
    }
    // The mark covers the service's whole life, so sends made by benchmarks that ran earlier in
    // the process count in it too.
    state.counters["peak_kb"] = static_cast<double>(setup.ServicePeakKb());
}
BENCHMARK(BM_PeakAfterFiftySends)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

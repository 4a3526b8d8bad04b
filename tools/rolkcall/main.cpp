// rolkcall: talks to the resident mail services the way the mail client
// does, one call, notification or flag wait at a time, for tests and by hand.
#include "platform/kernel/kernel.h"
#include "platform/rolk/rolk.h"
#include "platform/testing/appmgr_seam.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "usage: rolkcall [--root DIR] [--account DEV] COMMAND\n"
    "  call METHOD [--service proxy|resident] [--words W,...] [--word OFF:W]...\n"
    "       [--put OFF:TEXT]... [--size N] [--out N] [--timeout MS]\n"
    "      prints call-id N, result 0xXXXXXXXX, answer HEX; a word \"pid\" is\n"
    "      this process's id; --words fill from offset 0, --word and --put at a\n"
    "      byte offset (TEXT gets its NUL); --size pads or cuts the request;\n"
    "      --out is the answer size (default 1608)\n"
    "  notify [--count N] [--timeout MS]   notification HEX each, or timeout\n"
    "  flag [--timeout MS]                 bits 0xXXXXXXXX of the event flag, or timeout\n"
    "Exit: 0 done, 1 timeout, 2 usage, 3 error 0xXXXXXXXX (an IPC failure).\n";

// Bounds --size, --out and the end of what --word and --put write.
constexpr size_t kMaxRequest = 65536;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "rolkcall: %s\n\n%s", problem.c_str(), kHelp);
    return 2;
}

// Accepts a whole string as a number up to and including limit. Base 0 lets strtoull read the
// prefix, so "16", "0x10" and "020" all give 16. On failure *out keeps its old value, so a default
// held there survives.
bool Unsigned(const std::string& text, uint64_t limit, uint64_t* out) {
    // strtoull would take "-1" and wrap it to a huge value, and for an empty string it stops at
    // once on the NUL, which would pass the check below as 0.
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || value > limit) {
        return false;
    }
    *out = value;
    return true;
}

// A word: "pid", a negative decimal or a 32-bit number in any base.
bool WordValue(const std::string& text, uint32_t* out) {
    if (text == "pid") {
        *out = static_cast<uint32_t>(::getpid());
        return true;
    }
    // Negative words are kept as their 32-bit two's complement: "-1" becomes 0xFFFFFFFF and
    // "-2147483648" becomes 0x80000000.
    if (!text.empty() && text[0] == '-') {
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 10);
        // No upper check is needed, since text starting with a minus cannot give a positive value.
        // strtoll clamps on overflow to a value below INT32_MIN, so that is refused here too, as
        // is a lone "-", where nothing is parsed.
        if (*end != '\0' || value < INT32_MIN) {
            return false;
        }
        *out = static_cast<uint32_t>(static_cast<int32_t>(value));
        return true;
    }
    uint64_t value = 0;
    if (!Unsigned(text, 0xFFFFFFFFULL, &value)) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// Overwrites bytes at offset and grows the vector only when the write passes its end, filling any
// gap with zeros. Four bytes put at offset 8 of an empty request leave 12 bytes, the first eight
// zero. A later write over the same range wins.
void Put(std::vector<uint8_t>& bytes, size_t offset, const void* data, size_t size) {
    if (bytes.size() < offset + size) {
        bytes.resize(offset + size, 0);
    }
    std::memcpy(bytes.data() + offset, data, size);
}

// Stores the word lowest byte first whatever the host's order: 0x12345678 goes in as 78 56 34 12.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    uint8_t word[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Put(bytes, offset, word, 4);
}

// Two lowercase digits for each byte, high half first, with no separators; size 0 gives an empty
// string. The caller must have size readable bytes at data.
std::string Hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t k = 0; k < size; ++k) {
        out += kDigits[data[k] >> 4];
        out += kDigits[data[k] & 15];
    }
    return out;
}

// Prints the code on stdout with the other results, and returns the exit status so that callers
// can return it directly.
int IpcError(int32_t code) {
    std::printf("error 0x%08x\n", static_cast<uint32_t>(code));
    return 3;
}

// A client of one service in memory of its own.
class Client {
  public:
    explicit Client(bool resident) {
        // Cleared first, so that whatever is not set below stays zero.
        std::memset(block_, 0, sizeof block_);
        // Either name takes 13 bytes with its NUL, which ends well before the first word, at
        // offset 20.
        std::strcpy(reinterpret_cast<char*>(block_), resident ? "QelWubMailRs" : "QelMailProxy");
        // Pairs of byte offset and value. The two services differ only in the name and in the
        // words at 48 and 52, which stay zero for the proxy.
        const uint32_t words[][2] = {{20, 1},   {24, 0xF00}, {28, 0xF00}, {32, 5},
                                     {36, 0xF00}, {40, 0xF00}, {44, 1},
                                     {48, resident ? 1u : 0u}, {52, resident ? 0x100u : 0u}};
        for (const auto& word : words) {
            std::memcpy(block_ + word[0], &word[1], 4);
        }
        // The block must be complete by now: the work size is computed from it, and Connect later
        // creates the client from the same block.
        size_ = Rolk_GetClientWorkSize(block_);
        memory_ = ::operator new(size_, std::align_val_t(64));
    }
    ~Client() {
        // The client was created in memory_, so it is aborted and destroyed before that memory is
        // freed. This also ends a call still pending when Call returns early, for instance on a
        // timeout.
        if (client_ != nullptr) {
            client_->AbortAndDisconnect();
            (void)client_->Destroy();
        }
        ::operator delete(memory_, std::align_val_t(64));
    }
    // Creates the client, then connects it. Call it once, before any use of the arrow operator.
    int32_t Connect() {
        int32_t rc = Rolk_CreateClient(&client_, block_, 0, memory_);
        if (rc != kRolkOk) {
            // Keeps the destructor from touching a client that was not created; it then only frees
            // the memory.
            client_ = nullptr;
            return rc;
        }
        int32_t status = 0;
        return client_->Connect(0, 0, &status);
    }
    // Null until Connect has created the client, so callers check its result first.
    RolkClient* operator->() { return client_; }

  private:
    uint8_t block_[kRolkParamBlockSize];
    uint32_t size_ = 0;
    void* memory_ = nullptr;
    RolkClient* client_ = nullptr;
};

// Parses all options before making a client, so a bad command line ends in usage without
// contacting a service. Then it starts the call, waits, and fetches the answer by call id.
int Call(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        return Usage("call needs METHOD");
    }
    uint32_t method = 0;
    if (!WordValue(args[1], &method)) {
        return Usage("bad METHOD " + args[1]);
    }
    bool resident = false;
    std::vector<uint8_t> request;
    // Minus one means --size was not given, as 0 is a valid size that empties the request.
    int64_t size = -1;
    uint64_t out = 1608, timeoutMs = 10000;
    // Options come in name and value pairs after METHOD; the value is taken by the second
    // increment inside the loop.
    for (size_t i = 2; i < args.size(); ++i) {
        if (i + 1 >= args.size()) {
            return Usage("missing value for " + args[i]);
        }
        const std::string& option = args[i];
        const std::string& value = args[++i];
        size_t colon = value.find(':');
        uint64_t number = 0;
        uint32_t word = 0;
        // A value that fails its test falls through the rest of the chain to the final usage
        // error, so each branch runs only with a parsed value.
        if (option == "--service" && (value == "proxy" || value == "resident")) {
            resident = value == "resident";
        } else if (option == "--words") {
            // Each --words starts again at offset 0 and overwrites what earlier options put there.
            size_t offset = 0, start = 0;
            for (;;) {
                size_t comma = value.find(',', start);
                std::string item = value.substr(start, comma == std::string::npos ? comma
                                                                                   : comma - start);
                // An empty item, as in "1,,2" or after a trailing comma, is refused because
                // WordValue rejects empty text.
                if (!WordValue(item, &word)) {
                    return Usage("bad word " + item);
                }
                PutWord(request, offset, word);
                offset += 4;
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (option == "--word" && colon != std::string::npos &&
                   Unsigned(value.substr(0, colon), kMaxRequest - 4, &number) &&
                   WordValue(value.substr(colon + 1), &word)) {
            PutWord(request, static_cast<size_t>(number), word);
        } else if (option == "--put" && colon != std::string::npos &&
                   Unsigned(value.substr(0, colon), kMaxRequest, &number)) {
            std::string text = value.substr(colon + 1);
            // The extra 1 is the NUL. At offset 65532, "abc" just fits, ending at 65536; "abcd"
            // does not.
            if (number + text.size() + 1 > kMaxRequest) {
                return Usage("text past the largest request");
            }
            Put(request, static_cast<size_t>(number), text.c_str(), text.size() + 1);
        } else if (option == "--size" && Unsigned(value, kMaxRequest, &number)) {
            size = static_cast<int64_t>(number);
        } else if (option == "--out" && Unsigned(value, kMaxRequest, &number)) {
            out = number;
        } else if (option == "--timeout" && Unsigned(value, 600000, &number)) {
            timeoutMs = number;
        } else {
            return Usage("bad option or value: " + option + " " + value);
        }
    }
    // Applied after all options, so the place of --size on the command line does not matter. With
    // --words 1,2 a size of 4 keeps only the first word, and 12 adds four zero bytes.
    if (size >= 0) {
        request.resize(static_cast<size_t>(size), 0);
    }
    Client client(resident);
    int32_t rc = client.Connect();
    if (rc != kRolkOk) {
        return IpcError(rc);
    }
    uint32_t callId = 0;
    RolkCallOptions options{0, 1};
    rc = client->StartCall(method, request.data(), static_cast<uint32_t>(request.size()), &callId,
                           &options);
    if (rc != kRolkOk) {
        return IpcError(rc);
    }
    // Printed before the wait, so the id is known even when the call times out.
    std::printf("call-id %u\n", callId);
    uint32_t bits = 0;
    // Milliseconds times 1000; the largest accepted timeout, 600000, gives 600000000, which fits
    // 32 bits.
    uint32_t timeout = static_cast<uint32_t>(timeoutMs * 1000);
    rc = client->Wait(0, 1, 5, &bits, &timeout);
    if (rc == kRolkErrorWaitTimeout) {
        std::printf("timeout\n");
        return 1;
    }
    if (rc != kRolkOk) {
        return IpcError(rc);
    }
    std::vector<uint8_t> answer(out);
    int32_t result = 0;
    uint32_t length = 0;
    rc = client->FetchResult(callId, &result, answer.data(), &length,
                             static_cast<uint32_t>(answer.size()));
    if (rc != kRolkOk) {
        return IpcError(rc);
    }
    // The service's own result is only printed. A failing result code does not change the exit
    // status, which reflects the IPC steps alone.
    std::printf("result 0x%08x\nanswer %s\n", static_cast<uint32_t>(result),
                Hex(answer.data(), length).c_str());
    return client->Disconnect() == kRolkOk ? 0 : 3;
}

// Listens on the resident service and prints up to count notifications. A count of 0 still
// connects, then returns 0 without receiving.
int Notify(const std::vector<std::string>& args) {
    uint64_t count = 1, timeoutMs = 5000;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return Usage("missing value for " + args[i]);
        }
        if (!((args[i] == "--count" && Unsigned(args[i + 1], 1000, &count)) ||
              (args[i] == "--timeout" && Unsigned(args[i + 1], 600000, &timeoutMs)))) {
            return Usage("bad option or value: " + args[i] + " " + args[i + 1]);
        }
    }
    Client client(true);
    int32_t rc = client.Connect();
    if (rc != kRolkOk) {
        return IpcError(rc);
    }
    for (uint64_t k = 0; k < count; ++k) {
        uint8_t buffer[kRolkMaxNotification];
        uint32_t length = 0;
        // Set afresh on each pass, so every notification gets the full wait whatever the previous
        // call left in the variable.
        uint32_t timeout = static_cast<uint32_t>(timeoutMs * 1000);
        rc = client->ReceiveNotification(0, buffer, &length, sizeof buffer, &timeout);
        // Here an expired wait arrives as this code. Notifications already printed stay valid, but
        // the exit status is 1 because fewer than count came.
        if (rc == kRolkErrorNoNotification) {
            std::printf("timeout\n");
            return 1;
        }
        if (rc != kRolkOk) {
            return IpcError(rc);
        }
        std::printf("notification %s\n", Hex(buffer, length).c_str());
        // Lets a reader on a pipe see each notification at once, while the next receive may block.
        std::fflush(stdout);
    }
    return 0;
}

// Waits on a named event flag directly, with no Client or service connection.
int Flag(const std::vector<std::string>& args) {
    uint64_t timeoutMs = 5000;
    if (args.size() == 3 && args[1] == "--timeout") {
        if (!Unsigned(args[2], 600000, &timeoutMs)) {
            return Usage("bad --timeout " + args[2]);
        }
    } else if (args.size() != 1) {
        return Usage("flag takes only --timeout MS");
    }
    int32_t flag = Threadmgr_OpenEventFlag("QelWubMailResidentWubMail");
    // A negative value is an error code rather than a handle, so there is nothing to close.
    if (flag < 0) {
        return IpcError(flag);
    }
    uint32_t bits = 0;
    uint32_t timeout = static_cast<uint32_t>(timeoutMs * 1000);
    int32_t rc = LibKernel_WaitEventFlag(flag, 0xFFFFFFFF, 5, &bits, &timeout);
    // Closed before rc is examined, so the timeout, error and success paths all release the
    // handle.
    Threadmgr_CloseEventFlag(flag);
    if (rc == kLibKernelErrorWaitTimeout) {
        std::printf("timeout\n");
        return 1;
    }
    if (rc != 0) {
        return IpcError(rc);
    }
    std::printf("bits 0x%08x\n", bits);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Global options must precede the command. Each pass removes one pair, so the command ends up
    // in args[0], where the handlers expect it, and both settings are made before any handler
    // runs. When --root is repeated, the last one wins.
    while (args.size() >= 2 && (args[0] == "--root" || args[0] == "--account")) {
        if (args[0] == "--root") {
            ::setenv("QEL_ROOT", args[1].c_str(), 1);
        } else {
            if (args[1].empty() || args[1].size() > 14) {
                return Usage("bad --account " + args[1]);
            }
            qeltest::SetMailMountPoint((args[1] + ":").c_str());
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    // Help that was asked for goes to stdout with status 0; a missing command is a usage error, on
    // stderr with status 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(kHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "call") {
        return Call(args);
    }
    if (args[0] == "notify") {
        return Notify(args);
    }
    if (args[0] == "flag") {
        return Flag(args);
    }
    return Usage("unknown command " + args[0]);
}

/*
 * Turns the words of a ctl command line into a CtlCommand, and carries those words over a Unix
 * socket from a client process to the running service. The client packs the arguments, half-closes
 * its side and reads text until the peer closes. The server thread reads one request at a time,
 * decodes it and hands the arguments to the service's Control, whose outcome becomes the closing
 * ok or error line that sets the client's exit status. Listen starts the thread as its last step,
 * and Stop ends it through the wake pipe before the descriptors are closed.
 */
#include "platform/resident/ctl_protocol.h"

#include "platform/resident/request_records.h"
#include "platform/resident/resident_service.h"
#include "platform/rolk/rolk_frame.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace resident {

namespace {

// Bounds the argument bytes that follow the length word; the read loop in Serve and
// DecodeCtlRequest both apply it.
constexpr size_t kMaxRequest = 65536;
// Applies to each send and receive of the client, not to the whole exchange, so a reply that keeps
// arriving may take longer in total.
constexpr int kCtlTimeoutMs = 60000;

// Accepts the text only when strtoll consumes it to the end and the value lies in low..high, both
// included. Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8. On failure
// *out keeps its earlier value, so a caller can store a default first.
bool Number(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so a stale value
    // would reject a good number.
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

bool Word(const std::string& text, uint32_t* out) {
    int64_t value = 0;
    if (!Number(text, 0, 0xFFFFFFFFLL, &value)) {
        return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// A result: a negative decimal or a 32-bit value in any base.
bool ResultWord(const std::string& text, int32_t* out) {
    int64_t value = 0;
    // The range spans both spellings of a 32-bit word: "-1" and "0xFFFFFFFF" both end up as -1,
    // because the cast to uint32_t keeps the low 32 bits.
    if (!Number(text, INT32_MIN, 0xFFFFFFFFLL, &value)) {
        return false;
    }
    *out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// ParseMessageOptions relies on this to refuse stray commas in --members.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return out;
        }
        start = comma + 1;
    }
}

// The message options of inject: those of `mailstore add` but --uid.
bool ParseMessageOptions(const std::vector<std::string>& args, size_t first, CtlCommand* out,
                         std::string* error) {
    mailstore::MessageFields& m = out->message;
    // Defaults that make a bare inject a filled-in message. Options below can replace each of them
    // except contentId, which no option reaches.
    m.from = "friend01";
    m.subject = "Hello";
    m.preview = "Hello there";
    m.titleId = "QELT10000";
    m.titleName = "Star Runner";
    m.contentId = "QC0001-QELT00001_00-0000";
    m.communicationId = "QELX00001_00";
    m.dateTick = mailstore::DefaultNowTick();
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& option = args[i];
        // These three take no value, so they must be handled before the test that another argument
        // follows.
        if (option == "--server" || option == "--attachment" || option == "--icon") {
            (option == "--server" ? out->server
                                  : (option == "--icon" ? m.withIcon : m.withAttachment)) = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = "missing value for " + option;
            return false;
        }
        const std::string& value = args[++i];
        int64_t number = 0;
        // A value that fails its test falls through the rest of the chain to the last branch, so a
        // --from of 17 characters is reported as a bad option or value.
        if (option == "--from" && !value.empty() && value.size() <= 16) {
            m.from = value;
        } else if (option == "--members") {
            m.members = Split(value);
        } else if (option == "--subject") {
            m.subject = value;
        } else if (option == "--preview") {
            m.preview = value;
        } else if (option == "--kind" && (value == "invitation" || value == "data")) {
            m.messageKind =
                value == "data" ? mailstore::kKindDataMessage : mailstore::kKindInvitation;
        } else if (option == "--date" && Number(value, 0, INT64_MAX, &number)) {
            m.dateTick = static_cast<uint64_t>(number);
        } else if (option == "--expiry" && value == "none") {
            // Options apply from left to right, so a later --expiry wins; none clears just the
            // flag and leaves expiryTick as it was.
            m.hasExpiry = false;
        } else if (option == "--expiry" && Number(value, 0, INT64_MAX, &number)) {
            m.hasExpiry = true;
            m.expiryTick = static_cast<uint64_t>(number);
        } else if (option == "--comm-id") {
            m.communicationId = value;
        } else if (option == "--title-id") {
            m.titleId = value;
        } else if (option == "--title-name") {
            m.titleName = value;
        } else {
            *error = "bad option or value: " + option + " " + value;
            return false;
        }
    }
    // Tested after the loop because a repeated --members replaces the earlier list, and the final
    // one is what counts.
    if (m.members.size() > 17) {
        *error = "--members takes at most 17 ids";
        return false;
    }
    for (const std::string& member : m.members) {
        if (member.empty() || member.size() > 16) {
            *error = "--members ids need 1-16 characters";
            return false;
        }
    }
    return true;
}

// "[--count N]" and the like from position `i` on.
bool Tail(const std::vector<std::string>& args, size_t i, CtlCommand* out, std::string* error) {
    // Each option here takes a value, so a pass consumes two arguments. --reply and --detail are
    // tied to answer; after delay or short they end in the error branch.
    for (; i < args.size(); ++i) {
        const std::string& option = args[i];
        int64_t value = 0;
        if (i + 1 >= args.size()) {
            *error = "missing value for " + option;
            return false;
        }
        const std::string& text = args[++i];
        if (option == "--count" && Number(text, 0, INT32_MAX, &value)) {
            out->count = value;
        } else if (option == "--reply" && out->kind == CtlKind::Answer &&
                   Word(text, &out->plan.reply)) {
            // The flag tells a given reply of 0 from no reply at all.
            out->plan.hasReply = true;
        } else if (option == "--detail" && out->kind == CtlKind::Answer &&
                   Word(text, &out->plan.detail)) {
            out->plan.hasDetail = true;
        } else {
            *error = "bad option or value: " + option + " " + text;
            return false;
        }
    }
    return true;
}

}  // namespace

// Finds the kind by the first argument, then lets the case for that kind check the argument count
// and fill the fields it uses. Pass a fresh CtlCommand, since flags and counts are mostly written
// when an argument names them, and use it only after a true result, as a failure can leave it
// partly filled.
bool ParseCtlCommand(const std::vector<std::string>& args, CtlCommand* out, std::string* error) {
    if (args.empty()) {
        *error = "no command";
        return false;
    }
    struct Name {
        const char* text;
        CtlKind kind;
    };
    static const Name kNames[] = {
        {"status", CtlKind::Status},         {"calls", CtlKind::Calls},
        {"answer", CtlKind::Answer},         {"busy", CtlKind::Busy},
        {"pending", CtlKind::Pending},       {"delay", CtlKind::Delay},
        {"short", CtlKind::Short},           {"count-over", CtlKind::CountOver},
        {"drop-notification", CtlKind::DropNotification},
        {"drop-bit", CtlKind::DropBit},      {"hold-lock", CtlKind::HoldLock},
        {"release-lock", CtlKind::ReleaseLock}, {"db-lock", CtlKind::DbLock},
        {"disk-full", CtlKind::DiskFull},    {"partial", CtlKind::Partial},
        {"inject", CtlKind::Inject},         {"restart", CtlKind::Restart},
        {"crash", CtlKind::Crash},           {"reset", CtlKind::Reset},
    };
    bool known = false;
    for (const Name& name : kNames) {
        if (args[0] == name.text) {
            out->kind = name.kind;
            known = true;
        }
    }
    if (!known) {
        *error = "unknown command " + args[0];
        return false;
    }
    size_t n = args.size();
    int64_t value = 0;
    // Returns false so that a case can write its condition, then || and this call, and so set the
    // usage text and the result in one expression.
    auto fail = [&](const char* usage) {
        *error = std::string("usage: ") + usage;
        return false;
    };
    switch (out->kind) {
        case CtlKind::Status:
        case CtlKind::Crash:
        case CtlKind::Reset:
            return n == 1 || fail(args[0].c_str());
        case CtlKind::Calls:
            for (size_t i = 1; i < n; ++i) {
                if (args[i] == "--clear") {
                    out->clear = true;
                } else if (args[i] == "--input") {
                    out->input = true;
                } else {
                    return fail("calls [--clear] [--input]");
                }
            }
            return true;
        case CtlKind::Answer:
            // For example, "answer 0x05 -1 --reply 7" gives method 5, result -1 and reply 7.
            // Without --count the count stays at kForever.
            if (n < 3 || !Word(args[1], &out->method) || !ResultWord(args[2], &out->plan.result)) {
                return fail("answer METHOD RESULT [--reply C] [--detail D] [--count N]");
            }
            return Tail(args, 3, out, error);
        case CtlKind::Busy:
            // Stands when no METHOD is given; Word overwrites it only on success.
            out->method = 0x01;
            if (n < 2 || n > 3 || !Number(args[1], 0, INT32_MAX, &out->count) ||
                (n == 3 && !Word(args[2], &out->method))) {
                return fail("busy N [METHOD]");
            }
            return true;
        case CtlKind::Pending:
            return (n == 2 && Number(args[1], 0, INT32_MAX, &out->count)) || fail("pending N");
        case CtlKind::Delay:
        case CtlKind::Short:
            // The upper limit of 600000 belongs to delay alone; the byte number of short may be
            // any 32-bit value.
            if (n < 3 || !Word(args[1], &out->method) || !Word(args[2], &out->number) ||
                (out->kind == CtlKind::Delay && out->number > 600000)) {
                return fail(out->kind == CtlKind::Delay ? "delay METHOD MS [--count N]"
                                                        : "short METHOD BYTES [--count N]");
            }
            return Tail(args, 3, out, error);
        case CtlKind::CountOver:
            return (n == 2 && Number(args[1], 0, 0xFFFFFFFFLL, &out->count)) ||
                   fail("count-over N");
        case CtlKind::DropNotification:
            // Set before the optional N is read; otherwise a missing N would leave the count at
            // kForever.
            out->count = 1;
            return (n == 1 || (n == 2 && Number(args[1], 0, INT32_MAX, &out->count))) ||
                   fail("drop-notification [N]");
        case CtlKind::DropBit:
            out->count = 1;
            // At least one bit must be set. "drop-bit 0x2 3" gives number 2 and count 3, and
            // without N the count is 1.
            return (n >= 2 && n <= 3 && Word(args[1], &out->number) && out->number != 0 &&
                    (n == 2 || Number(args[2], 0, INT32_MAX, &out->count))) ||
                   fail("drop-bit BITS [N]");
        case CtlKind::HoldLock:
        case CtlKind::ReleaseLock:
            if (n != 3 || !AccountTable::ValidDevice(args[1]) ||
                !mailstore::IsStorableUid(args[2])) {
                return fail(out->kind == CtlKind::HoldLock ? "hold-lock DEV UID"
                                                           : "release-lock DEV UID");
            }
            out->device = args[1];
            out->uid = args[2];
            return true;
        case CtlKind::DbLock:
            if (n != 3 || !AccountTable::ValidDevice(args[1]) ||
                !Number(args[2], 0, 600000, &value)) {
                return fail("db-lock DEV MS");
            }
            out->device = args[1];
            // The range test above keeps value within 0 to 600000, so the narrowing cast loses
            // nothing.
            out->number = static_cast<uint32_t>(value);
            return true;
        case CtlKind::DiskFull:
        case CtlKind::Partial:
            if (n != 2 || (args[1] != "on" && args[1] != "off")) {
                return fail(out->kind == CtlKind::DiskFull ? "disk-full on|off" : "partial on|off");
            }
            out->on = args[1] == "on";
            return true;
        case CtlKind::Inject:
            if (n < 2 || !AccountTable::ValidDevice(args[1])) {
                return fail("inject DEV [message options] [--server]");
            }
            out->device = args[1];
            return ParseMessageOptions(args, 2, out, error);
        case CtlKind::Restart:
            // Without MS, value is still 0 from its declaration, and number becomes 0.
            if (n < 2 || n > 3 || args[1] != "proxy" ||
                (n == 3 && !Number(args[2], 0, 600000, &value))) {
                return fail("restart proxy [MS]");
            }
            out->number = static_cast<uint32_t>(value);
            return true;
    }
    return false;
}

// The length word is filled in last, once the size is known, and does not count itself: a lone
// "status" gives length 7 and 11 bytes in all. An argument must not contain a NUL, as that is the
// separator.
std::vector<uint8_t> EncodeCtlRequest(const std::vector<std::string>& args) {
    std::vector<uint8_t> out(4, 0);
    for (const std::string& arg : args) {
        out.insert(out.end(), arg.begin(), arg.end());
        out.push_back(0);
    }
    rolk::StoreWord(out.data(), static_cast<uint32_t>(out.size() - 4));
    return out;
}

bool DecodeCtlRequest(const std::vector<uint8_t>& bytes, std::vector<std::string>* args) {
    // The size test must come first, because the length word takes four bytes. The declared length
    // has to match the bytes present exactly, so trailing data is refused too, and the required
    // final NUL means that the loop below leaves no unfinished argument behind.
    if (bytes.size() < 4 || rolk::LoadWord(bytes.data()) != bytes.size() - 4 ||
        bytes.size() - 4 > kMaxRequest || (bytes.size() > 4 && bytes.back() != 0)) {
        return false;
    }
    args->clear();
    size_t start = 4;
    for (size_t i = 4; i < bytes.size(); ++i) {
        // Each NUL closes the argument begun at start; two in a row give an empty argument, which
        // is kept.
        if (bytes[i] == 0) {
            args->emplace_back(reinterpret_cast<const char*>(bytes.data() + start), i - start);
            start = i + 1;
        }
    }
    // A length of 0 passes the tests above but names no command, so it counts as malformed.
    return !args->empty();
}

int RunCtlClient(const std::string& root, const std::vector<std::string>& args) {
    std::string path = root + "/run/" + kCtlName;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The closing NUL needs a place too, so a path as long as sun_path is already too long. Listen
    // refuses the same lengths, hence the "none running" status.
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "mailresidentd ctl: none running (socket path over %zu bytes)\n",
                     sizeof address.sun_path - 1);
        return 3;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        std::fprintf(stderr, "mailresidentd ctl: none running under %s\n", root.c_str());
        return 3;
    }
    timeval timeout{kCtlTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string reply;
    // Shutting down the write side afterwards marks the end of the request while the reply can
    // still come in. After a failed send the read loop is skipped and the empty reply is dealt
    // with below.
    bool sent = rolk::SendAll(fd, EncodeCtlRequest(args));
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    ssize_t n;
    // Ends at the peer's close, on an error or at the timeout; whatever arrived by then is judged
    // below.
    while (sent && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (reply.empty()) {
        // A crash command ends the service before it answers.
        if (!args.empty() && args[0] == "crash") {
            return 0;
        }
        std::fprintf(stderr, "mailresidentd ctl: the service did not answer\n");
        return 3;
    }
    std::fputs(reply.c_str(), stdout);
    // Looks for the newline before the closing one to find the last line. In "a\nok\n" the search
    // starts at index 3, finds the newline at 1 and leaves "ok\n". A reply of one line has no
    // earlier newline and is used whole.
    size_t last = reply.rfind('\n', reply.size() >= 2 ? reply.size() - 2 : 0);
    std::string tail = reply.substr(last == std::string::npos ? 0 : last + 1);
    return tail.rfind("ok", 0) == 0 ? 0 : 1;
}

CtlServer::~CtlServer() {
    Stop();
}

bool CtlServer::Listen(const std::string& path, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *error = "socket path " + path + " is longer than 107 bytes";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The unlink that follows removes a socket file left by an earlier run, since bind fails on a
    // name that exists.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        *error = "cannot listen on " + path + ": " + std::strerror(errno);
        return false;
    }
    ::chmod(path.c_str(), 0600);
    path_ = path;
    // Started last, because Loop reads listener_ and wake_ without a lock.
    thread_ = std::thread(&CtlServer::Loop, this);
    return true;
}

// The byte in the pipe wakes poll, and a request being served is finished first. Joining before
// the closes keeps the thread from polling a closed or reused descriptor. The members go back to
// -1, so a second call, such as the destructor's, does nothing.
void CtlServer::Stop() {
    if (thread_.joinable()) {
        char byte = 1;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        ::unlink(path_.c_str());
    }
    for (int& fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void CtlServer::Loop() {
    for (;;) {
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // After EINTR both revents are still 0, so the loop simply polls again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // Tested before the listener, so a stop wins over a client that is already waiting.
        if (fds[0].revents != 0) {
            return;
        }
        if (fds[1].revents != 0) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Serve(fd);
                ::close(fd);
            }
        }
    }
}

void CtlServer::Serve(int fd) {
    // Limits each send and receive to two seconds, so that a silent client does not hold up the
    // one serving thread for long.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::vector<uint8_t> request;
    uint8_t buffer[4096];
    ssize_t n;
    // A request cut short by a close or a timeout still goes to DecodeCtlRequest, which refuses it
    // because the length does not match.
    while (request.size() <= kMaxRequest + 4 &&
           (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        request.insert(request.end(), buffer, buffer + n);
        // The length word itself may arrive in pieces, so it is read once four bytes are there.
        if (request.size() >= 4 && request.size() - 4 >= rolk::LoadWord(request.data())) {
            break;
        }
    }
    std::vector<std::string> args;
    std::string out, error;
    std::string reply;
    // The closing line starts with the word RunCtlClient tests for. Lines the command has put in
    // out are sent on failure as well.
    if (!DecodeCtlRequest(request, &args)) {
        reply = "error malformed request\n";
    } else if (service_->Control(args, &out, &error)) {
        reply = out + "ok\n";
    } else {
        reply = out + "error " + error + "\n";
    }
    std::vector<uint8_t> bytes(reply.begin(), reply.end());
    (void)rolk::SendAll(fd, bytes);
}

}  // namespace resident

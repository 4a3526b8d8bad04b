// The send methods: the attachment folder (0x8C), the send (0x200), its
// resumption, release, withdrawal and progress (0x203, 0x204, 0x201, 0x205).
#include "platform/resident/message_row.h"
#include "platform/resident/resident_service.h"
#include "platform/resident/send_check.h"
#include "platform/rolk/rolk_frame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace resident {

namespace {

constexpr char kAttachPrefix[] = "ur0:temp/attach/p";
constexpr size_t kAttachAnswerSize = 256;
constexpr size_t kSendAnswerSize = 24;
constexpr uint32_t kDiskFull = 452;

// The send answer is 24 bytes with the reply code at byte 16; the rest stays zero.
Reply SendReply(int32_t result, uint32_t reply) {
    Reply out{result, Bytes(kSendAnswerSize, 0)};
    rolk::StoreWord(out.answer.data() + 16, reply);
    return out;
}

// The pid of a service-side attachment folder text, or 0.
uint32_t PidOfDirectory(const std::string& directory) {
    size_t prefix = std::strlen(kAttachPrefix);
    // At least one and at most ten digits may follow the prefix, enough for any 32-bit pid.
    if (directory.compare(0, prefix, kAttachPrefix) != 0 || directory.size() == prefix ||
        directory.size() > prefix + 10) {
        return 0;
    }
    std::string digits = directory.substr(prefix);
    // A leading zero is refused, so that each pid has exactly one spelling:
    // "ur0:temp/attach/p1234" gives 1234, "p01234" at the end gives 0.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') {
        return 0;
    }
    unsigned long pid = std::strtoul(digits.c_str(), nullptr, 10);
    // Ten digits can exceed a positive 32-bit value: 2147483647 is accepted, 2147483648 becomes 0.
    return pid <= 0x7fffffffUL ? static_cast<uint32_t>(pid) : 0;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    // O_EXCL makes the call fail if the file exists, so an earlier message is never overwritten.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close comes first so that the descriptor is released even after a short write, and because
    // an error may surface only at that point. Empty content succeeds and leaves an empty file.
    return ::close(fd) == 0 && done == bytes.size();
}

// A new numbered folder DIR/outbox/<n>; its path, or "" when none can be made.
std::string NewOutboxFolder(const std::string& root) {
    std::string outbox = root + "/outbox";
    if (::mkdir(outbox.c_str(), 0755) != 0 && errno != EEXIST) {
        return "";
    }
    long last = 0;
    if (DIR* dir = ::opendir(outbox.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            // Names that do not start with a number, "." and ".." among them, count as 0 and do
            // not affect the maximum. With folders 1, 2 and 7 the next tried is 8.
            long n = std::strtol(entry->d_name, nullptr, 10);
            last = n > last ? n : last;
        }
        ::closedir(dir);
    }
    for (long n = last + 1; n < last + 1000; ++n) {
        std::string folder = outbox + "/" + std::to_string(n);
        // mkdir both tests and claims the number in one step. If another send took it after the
        // scan, EEXIST moves on to the next; any other error gives up at once.
        if (::mkdir(folder.c_str(), 0755) == 0) {
            return folder;
        }
        if (errno != EEXIST) {
            return "";
        }
    }
    return "";
}

}  // namespace

// Makes the caller's attachment folder and answers its service-side name. The real folder is
// wd0/p<pid> under root_, and CarryOut maps the name back through the pid. This call has to come
// before a send, since CarryOut refuses a folder that was not handed out here.
Reply ResidentService::AttachDirectory(const Peer& peer, const Bytes& in, RunningCall&) {
    uint32_t pid = WordAt(in, 0);
    if (pid != peer.pid) {
        return Reply{-1, {}};
    }
    std::string work = root_ + "/wd0";
    std::string folder = work + "/p" + std::to_string(pid);
    struct stat st {};
    // An existing folder is reused. lstat does not follow links, so a symbolic link under this
    // name is not taken for a directory.
    if ((::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) ||
        (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ||
        ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return Reply{-1, {}};
    }
    ::chmod(folder.c_str(), 0700);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        attachDirs_[peer.device].insert(pid);
    }
    Reply reply{0, Bytes(kAttachAnswerSize, 0)};
    std::string text = kAttachPrefix + std::to_string(pid);
    // The prefix and at most ten digits are far below 256 bytes, so the zero fill terminates the
    // text.
    std::memcpy(reply.answer.data(), text.data(), text.size());
    return reply;
}

// Keeps one send record per device, so a new send replaces the previous one, finished or not. The
// record is stored before any work so that progress, withdrawal and resumption can find it.
Reply ResidentService::SendMessage(const Peer& peer, const Bytes& in, RunningCall& running) {
    Send send;
    if (!ParseSendRequest(in, &send.request)) {
        return Reply{kResultBadRequest, {}};
    }
    send.requestId = send.request.requestId;
    send.pid = peer.pid;
    bool pending = faults_.TakePending();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        send.pending = pending;
        sends_[peer.device] = send;
    }
    if (pending) {
        // Result 1 tells the client that the send is unfinished; ResumeSend then carries it out
        // from the stored record.
        return SendReply(1, 0);
    }
    return CarryOut(peer, send, running);
}

// Does the work for both SendMessage and ResumeSend: check the folder and files, store an outbox
// copy with its envelope, then spool the message to each served recipient. The outcome is kept in
// the send record.
Reply ResidentService::CarryOut(const Peer& peer, Send& send, RunningCall& running) {
    auto finish = [&](int32_t result, uint32_t reply) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = sends_.find(peer.device);
        // The record is looked up again because ForgetSend may have removed it, or a newer send
        // replaced it, while this one was running. In that case the outcome goes only to the
        // caller. The percentage becomes 100 on success and otherwise keeps its last value.
        if (found != sends_.end() && found->second.requestId == send.requestId) {
            found->second.done = true;
            found->second.pending = false;
            found->second.result = result;
            found->second.reply = reply;
            found->second.percent = result == 0 ? 100 : found->second.percent;
        }
        return SendReply(result, reply);
    };
    std::optional<Account> account = accounts_.ByDevice(peer.device);
    uint32_t pid = PidOfDirectory(send.request.directory);
    bool handedOut;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (running.ended) {
            return finish(kResultWithdrawn, 0);
        }
        auto dirs = attachDirs_.find(peer.device);
        // The pid in the folder name must be one that AttachDirectory registered for this same
        // device. Pid 0 is how PidOfDirectory reports a malformed name.
        handedOut = pid != 0 && dirs != attachDirs_.end() && dirs->second.count(pid) != 0;
    }
    if (!account || !handedOut) {
        return finish(-1, 501);
    }
    SendFiles files;
    SendVerdict verdict = CheckSend(root_ + "/wd0/p" + std::to_string(pid), send.request,
                                    send.request.directory, pid, account->onlineId, &files);
    if (verdict.result != 0) {
        return finish(verdict.result, verdict.reply);
    }
    if (faults_.DiskFull()) {
        return finish(-1, kDiskFull);
    }
    // The served accounts among the recipients, each once.
    std::set<std::string> devices;
    std::string envelope = "from " + files.from + "\n";
    for (const std::string& address : files.recipients) {
        envelope += "rcpt " + address + "\n";
        // Each recipient goes into the envelope, but only those whose local part is a served
        // account are spooled. The set keeps a device from getting the message twice when two
        // addresses lead to it.
        if (std::optional<Account> to = accounts_.ByOnlineId(LocalPart(address))) {
            devices.insert(to->device);
        }
    }
    envelope += "account " + peer.device + "\n";
    std::string outbox = NewOutboxFolder(root_);
    // The outbox copy is completed before any spooling, so a failure here means that no recipient
    // has received the message.
    if (outbox.empty() || !WriteWhole(outbox + "/message.eml", files.eml) ||
        !WriteWhole(outbox + "/envelope.txt", envelope)) {
        return finish(-1, errno == ENOSPC ? kDiskFull : 451);
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (running.ended) {
            return finish(kResultWithdrawn, 0);
        }
    }
    for (const std::string& device : devices) {
        bool full = false;
        // The first device that cannot be spooled ends the loop; `full` separates lack of space
        // from other failures.
        if (!delivery_.Spool(device, files.eml, true, &full)) {
            return finish(-1, full ? kDiskFull : 451);
        }
    }
    return finish(0, 250);
}

Reply ResidentService::ResumeSend(const Peer& peer, const Bytes& in, RunningCall& running) {
    if (WordAt(in, 0) != peer.pid) {
        return SendReply(-1, 0);
    }
    Send send;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = sends_.find(peer.device);
        if (found == sends_.end()) {
            return SendReply(-1, 0);
        }
        // Copied under the lock, so the send can go on without holding it and without depending on
        // the map entry staying in place.
        send = found->second;
    }
    // A finished send answers its stored outcome and is not carried out again, so asking twice
    // does not deliver twice.
    if (send.done) {
        return SendReply(send.result, send.reply);
    }
    if (faults_.TakePending()) {
        return SendReply(1, 0);
    }
    return CarryOut(peer, send, running);
}

Reply ResidentService::ForgetSend(const Peer& peer, const Bytes& in, RunningCall&) {
    if (WordAt(in, 0) != peer.pid) {
        return Reply{-1, Bytes(4, 0)};
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Erasing is harmless when there is no record. Afterwards ResumeSend and SendProgress answer
    // -1 for this device until a new send is made.
    sends_.erase(peer.device);
    return Reply{0, Bytes(4, 0)};
}

Reply ResidentService::WithdrawSend(const Peer& peer, const Bytes& in, RunningCall&) {
    uint32_t requestId = WordAt(in, 2);
    if (WordAt(in, 3) != peer.pid) {
        return Reply{-1, Bytes(4, 0)};
    }
    std::lock_guard<std::mutex> hold(mutex_);
    for (RunningCall* call : running_) {
        if (call->device == peer.device && call->pid == peer.pid &&
            ((call->method == 0x200 && call->secondWord == requestId) || call->method == 0x203)) {
            call->ended = true;
            call->endedWith = kResultWithdrawn;
        }
    }
    auto found = sends_.find(peer.device);
    // A send that has already finished keeps its real outcome. Otherwise the record is closed as
    // withdrawn, so a later ResumeSend answers that instead of sending.
    if (found != sends_.end() && found->second.requestId == requestId && !found->second.done) {
        found->second.done = true;
        found->second.pending = false;
        found->second.result = kResultWithdrawn;
    }
    cond_.notify_all();
    return Reply{0, Bytes(4, 0)};
}

Reply ResidentService::SendProgress(const Peer& peer, const Bytes& in, RunningCall&) {
    if (WordAt(in, 1) != peer.pid) {
        return Reply{-1, Bytes(8, 0)};
    }
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sends_.find(peer.device);
    // The request id must match the device's current send, so progress of a newer send is never
    // reported for an older one.
    if (found == sends_.end() || found->second.requestId != WordAt(in, 0)) {
        return Reply{-1, Bytes(8, 0)};
    }
    Reply reply{0, Bytes(8, 0)};
    rolk::StoreWord(reply.answer.data() + 4, static_cast<uint32_t>(found->second.percent));
    return reply;
}

}  // namespace resident

// The mail methods: sessions, flags, fetches, folder counts, the new list,
// group commands and the resident service's search and invitation notices.
#include "platform/resident/account_db.h"
#include "platform/resident/resident_service.h"
#include "platform/rolk/rolk_frame.h"
#include "store/cache_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace resident {

namespace {

// Eight bytes for the result word and session id, then a 256-byte text field for the online ID.
constexpr size_t kSessionAnswerSize = 264;
constexpr size_t kCountsAnswerSize = 20;
// Eight bytes of header plus kNewListMost entries of 8 bytes each: 8 + 200 * 8 = 1608. The two
// constants must change together, or NewList would write past the end of the answer.
constexpr size_t kNewListAnswerSize = 1608;
constexpr size_t kNewListMost = 200;
constexpr uint32_t kSearchDelayMs = 50;

// Builds a zero-filled answer of `size` bytes and stores the given values at word indexes, not
// byte offsets. A word that does not fit whole is dropped silently: with size 20, index 4 ends at
// byte 20 and is stored, while index 5 is ignored.
Reply Words(int32_t result, size_t size, std::initializer_list<std::pair<size_t, uint32_t>> words) {
    Reply reply{result, Bytes(size, 0)};
    for (const auto& [index, value] : words) {
        if (index * 4 + 4 <= size) {
            rolk::StoreWord(reply.answer.data() + index * 4, value);
        }
    }
    return reply;
}

Reply Result(int32_t result) {
    return Words(result, 4, {});
}

// Texts the notices log takes: printable ASCII without blanks.
bool Printable(const std::string& text) {
    // Bytes of 0x80 and up are refused whether char is signed or not: as negative values they fail
    // the first test, as large ones the second. An empty text passes, so emptiness has to be ruled
    // out elsewhere, as ParseNoticeRecord does.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace

Reply ResidentService::Accept(const Peer&, const Bytes&, RunningCall&) {
    return Result(0);
}

// Ties a new session to the calling device and hands back its id in word 1, the place where
// ParseSessionRecord later reads it. The other session methods pass that id to FindSession along
// with the peer.
Reply ResidentService::OpenSession(const Peer& peer, const Bytes& in, RunningCall&) {
    ConnectRecord record;
    if (!ParseConnectRecord(in.data(), in.size(), &record)) {
        return Reply{kResultBadRequest, {}};
    }
    // The pid written in the record must be the one known for the caller, so a process cannot open
    // a session in another's name.
    if (record.pid != peer.pid) {
        return Result(-1);
    }
    std::optional<Account> account = accounts_.ByDevice(peer.device);
    if (!account) {
        return Result(-1);
    }
    uint32_t id;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The table is shared by all devices. When it is full, the session opened longest ago
        // makes room, whichever device owns it; a later call with that id no longer finds it.
        if (sessions_.size() >= kMaxSessions) {
            auto oldest = std::min_element(
                sessions_.begin(), sessions_.end(),
                [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
            sessions_.erase(oldest);
        }
        do {
            // Ids 0 and 1 are never given out, and an id still in use is skipped, which matters
            // once the counter has wrapped. The loop ends because the table was just kept below
            // kMaxSessions.
            id = nextSession_++;
        } while (id < 2 || sessions_.count(id) != 0);
        Session session;
        session.device = peer.device;
        // Age is kept apart from the id, since ids stop showing the order of opening once they
        // wrap.
        session.order = ++sessionOrder_;
        sessions_[id] = session;
    }
    Reply reply = Words(0, kSessionAnswerSize, {{1, id}});
    // Cut to 255 bytes so that the last byte of the 256-byte field stays zero and the text is
    // always terminated.
    std::string text = account->onlineId.substr(0, 255);
    std::memcpy(reply.answer.data() + 8, text.data(), text.size());
    return reply;
}

Reply ResidentService::CloseSession(const Peer& peer, const Bytes& in, RunningCall&) {
    SessionRecord record;
    if (!ParseSessionRecord(in, 8, &record) || !FindSession(peer, record.session, nullptr)) {
        return Result(kResultUnknownSession);
    }
    // The lock is taken only after FindSession has returned. If the session has gone in between,
    // erasing by key does nothing and the close still succeeds.
    std::lock_guard<std::mutex> hold(mutex_);
    sessions_.erase(record.session);
    return Result(0);
}

// Sets or clears flag bits with a single UPDATE, so that no other writer can slip in between
// reading and storing the value. With Flags 3 and bits 2, clearing gives 3 & ~2 = 1; setting bits
// 4 gives 3 | 4 = 7.
Reply ResidentService::SetFlags(const Peer& peer, const Bytes& in, RunningCall&) {
    FlagRecord record;
    if (!ParseFlagRecord(in, &record)) {
        return Reply{kResultBadRequest, {}};
    }
    if (!FindSession(peer, record.session.session, nullptr)) {
        return Result(kResultUnknownSession);
    }
    if (!store::IsAcceptedUid(store::Text(record.uid.c_str()))) {
        return Result(kResultUnknownUid);
    }
    std::optional<Account> account = accounts_.ByDevice(peer.device);
    if (!account) {
        return Result(-1);
    }
    AccountDb db(account->folder);
    sqlite3_stmt* s = nullptr;
    const char* sql = record.clear ? "UPDATE Mail SET Flags = Flags & ~?2 WHERE UID = ?1"
                                   : "UPDATE Mail SET Flags = Flags | ?2 WHERE UID = ?1";
    if (!db.ok() || sqlite3_prepare_v2(db.get(), sql, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return Result(-1);
    }
    sqlite3_bind_text(s, 1, record.uid.c_str(), static_cast<int>(record.uid.size()),
                      SQLITE_TRANSIENT);
    // Only the low eight bits can be changed through this method; higher bits in the request are
    // dropped and those stored in the row stay as they are.
    sqlite3_bind_int64(s, 2, record.bits & 0xFF);
    int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
        SetDetail(record.session.session, 0);
        return Result(-1);
    }
    // SQLite counts a matched row as changed even when its value stays the same, so repeating a
    // request still succeeds. Zero changes means that no row has this UID.
    return Result(sqlite3_changes(db.get()) == 0 ? kResultUnknownUid : 0);
}

Reply ResidentService::FetchFull(const Peer& peer, const Bytes& in, RunningCall& running) {
    FetchRecord record;
    if (!ParseFetchRecord(in, &record)) {
        return Reply{kResultBadRequest, {}};
    }
    if (!FindSession(peer, record.session.session, nullptr)) {
        return Result(kResultUnknownSession);
    }
    // The first word of the call is the key under which FetchProgress, arriving as a separate
    // call, finds this fetch.
    uint32_t word = running.firstWord;
    // The callback takes mutex_ itself, so Restore must be called without holding it.
    auto progress = [&](int32_t percent) {
        std::lock_guard<std::mutex> hold(mutex_);
        fetchPercent_[peer.device][word] = percent;
    };
    // Stored before the restore starts, so that a progress query made early finds an entry with 0
    // instead of failing.
    progress(0);
    bool known = false;
    bool restored =
        delivery_.Restore(peer.device, std::to_string(record.uid), progress, &known);
    // An unknown UID is reported ahead of the general failure; -1 is left for a message that is
    // known but could not be restored.
    if (!known) {
        return Result(kResultUnknownUid);
    }
    return Result(restored ? 0 : -1);
}

// Word 0 names the fetch and word 1 must be the caller's pid. Both lookups use find, so asking
// about a fetch that was never started adds nothing to the map.
Reply ResidentService::FetchProgress(const Peer& peer, const Bytes& in, RunningCall&) {
    if (WordAt(in, 1) != peer.pid) {
        return Result(-1);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    auto device = fetchPercent_.find(peer.device);
    if (device == fetchPercent_.end()) {
        return Result(-1);
    }
    auto found = device->second.find(WordAt(in, 0));
    if (found == device->second.end()) {
        return Result(-1);
    }
    return Words(0, 4, {{0, static_cast<uint32_t>(found->second)}});
}

Reply ResidentService::CommitSpool(const Peer& peer, const Bytes& in, RunningCall&) {
    SessionRecord record;
    if (!ParseSessionRecord(in, 12, &record) || !FindSession(peer, record.session, nullptr)) {
        return Result(kResultUnknownSession);
    }
    return Result(delivery_.Commit(peer.device) ? 0 : -1);
}

// Answers the waiting entries as pairs of UID number and value, and remembers in the session how
// far the answer went. DropNewList relies on that mark, so a client calls this first, then drops
// what it has received.
Reply ResidentService::NewList(const Peer& peer, const Bytes& in, RunningCall&) {
    SessionRecord record;
    if (!ParseSessionRecord(in, 8, &record) || !FindSession(peer, record.session, nullptr)) {
        return Result(kResultUnknownSession);
    }
    std::vector<NewEntry> entries;
    size_t total = 0;
    if (!delivery_.NewList(peer.device, 0, kNewListMost, &entries, &total)) {
        return Result(-1);
    }
    // A count of zero or more from faults_ replaces the real number of entries in word 1; the
    // entries themselves are written unchanged.
    int64_t over = faults_.CountOver();
    Reply reply = Words(0, kNewListAnswerSize,
                        {{1, over >= 0 ? static_cast<uint32_t>(over)
                                       : static_cast<uint32_t>(entries.size())}});
    for (size_t k = 0; k < entries.size(); ++k) {
        uint8_t* entry = reply.answer.data() + 8 + k * 8;
        // The UID travels as a number here, the same form in which FetchFull takes it before
        // turning it back into text.
        rolk::StoreWord(entry, static_cast<uint32_t>(std::strtoul(entries[k].uid.c_str(),
                                                                  nullptr, 10)));
        rolk::StoreWord(entry + 4, entries[k].value);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Looked up again because the session may have been closed or pushed out while the list was
    // being read without the lock.
    auto session = sessions_.find(record.session);
    if (session != sessions_.end()) {
        session->second.newListAnswered = entries.empty() ? 0 : entries.back().sequence;
    }
    return reply;
}

Reply ResidentService::DropNewList(const Peer& peer, const Bytes& in, RunningCall&) {
    SessionRecord record;
    Session session;
    if (!ParseSessionRecord(in, 8, &record) || !FindSession(peer, record.session, &session)) {
        return Result(kResultUnknownSession);
    }
    // Passes on only the sequence that NewList last answered in this session, so the client need
    // not name it. With a mark of 0 there is nothing to drop and the call succeeds. If the drop
    // fails, the mark stays and the client can try again.
    if (session.newListAnswered > 0 &&
        !delivery_.DropNewList(peer.device, session.newListAnswered)) {
        return Result(-1);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = sessions_.find(record.session);
    if (found != sessions_.end()) {
        found->second.newListAnswered = 0;
    }
    return Result(0);
}

Reply ResidentService::FolderCounts(const Peer& peer, const Bytes& in, RunningCall&) {
    FolderRecord record;
    if (!ParseFolderRecord(in, &record)) {
        return Reply{kResultBadRequest, {}};
    }
    if (!FindSession(peer, record.session.session, nullptr)) {
        return Result(kResultUnknownSession);
    }
    std::string upper = record.name;
    // Only a to z are raised, independent of the locale, so "Inbox" and "inbox" both match. Any
    // other folder name ends in -1.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    });
    std::optional<Account> account = accounts_.ByDevice(peer.device);
    if (upper != "INBOX" || !account) {
        SetDetail(record.session.session, 0);
        return Result(-1);
    }
    AccountDb db(account->folder);
    // Both counts share this clause, so they cover the same rows: inbox mail without flag bit 8.
    // The unseen count also requires bit 2 to be clear. Rows with flags 0, 2 and 8 give total 2
    // and unseen 1.
    const char* inbox =
        "FROM Mail WHERE FolderID IN (SELECT FolderID FROM Folder WHERE upper(FolderName) = "
        "'INBOX') AND (Flags & 8) = 0";
    int64_t total = db.Scalar((std::string("SELECT count(*) ") + inbox).c_str(), "", -1);
    int64_t unseen =
        db.Scalar((std::string("SELECT count(*) ") + inbox + " AND (Flags & 2) = 0").c_str(), "", -1);
    // count(*) is never negative, so a value below zero can only mean that the query failed.
    if (total < 0 || unseen < 0) {
        return Result(-1);
    }
    return Words(0, kCountsAnswerSize,
                 {{1, static_cast<uint32_t>(total)}, {2, static_cast<uint32_t>(unseen)}});
}

Reply ResidentService::LastDetail(const Peer& peer, const Bytes& in, RunningCall&) {
    Session session;
    if (!FindSession(peer, WordAt(in, 1), &session)) {
        return Result(kResultUnknownSession);
    }
    // The detail sits in word 4, the last of the 20 bytes; FolderCounts uses words 1 and 2 of an
    // answer of the same size.
    return Words(0, kCountsAnswerSize, {{4, session.lastDetail}});
}

Reply ResidentService::GroupCommand(const Peer&, const Bytes& in, RunningCall&) {
    std::string group;
    if (!ParseGroupCommand(in, &group)) {
        return Reply{kResultBadRequest, {}};
    }
    // The group id is parsed only to check the form of the command. A well-formed one gets result
    // 1 and an empty answer.
    return Reply{1, {}};
}

Reply ResidentService::EndReceive(const Peer& peer, const Bytes& in, RunningCall& self) {
    if (WordAt(in, 1) != peer.pid) {
        return Result(-1);
    }
    uint32_t word = WordAt(in, 0);
    std::lock_guard<std::mutex> hold(mutex_);
    for (RunningCall* call : running_) {
        // Ends the caller's own pending proxy calls that carry the same first word. The call doing
        // the ending is left out, and the device and pid must match so that another process's
        // calls are not touched.
        if (call != &self && call->service == ServiceKind::Proxy && call->device == peer.device &&
            call->pid == peer.pid && call->firstWord == word && call->method < 0x100) {
            call->ended = true;
            call->endedWith = kResultCallEnded;
        }
    }
    // The marks are set under mutex_ before waking, so a waiter that checks its call under the
    // lock sees them.
    cond_.notify_all();
    return Reply{0, {}};
}

Reply ResidentService::SearchInvite(const Peer& peer, const Bytes&, RunningCall&) {
    // Copied so that the timer can capture it by value; `peer` is a reference that need not
    // outlive this call.
    std::string device = peer.device;
    std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_) {
        return Result(-1);
    }
    // The search ends a little later: the spool is committed, then the bit.
    StartTimerLocked([this, device]() {
        {
            std::unique_lock<std::mutex> wait(mutex_);
            // cond_ is shared and is also notified when calls are ended, so the predicate keeps
            // such a wake-up from cutting the delay short. Only stopping_ ends the wait early, and
            // then nothing is committed.
            cond_.wait_for(wait, std::chrono::milliseconds(kSearchDelayMs),
                           [this]() { return stopping_; });
            if (stopping_) {
                return;
            }
        }
        (void)delivery_.Commit(device);
        // Set after the commit, so that whoever reacts to the bit finds the new mail already in
        // place.
        SetFlagBits(kBitSearchDone);
    });
    return Result(0);
}

Reply ResidentService::InviteNotice(const Peer& peer, const Bytes& in, RunningCall&) {
    NoticeRecord notice;
    // Blanks and line breaks in either text would split the log line, which separates its fields
    // by single spaces. Every failure is told through the answer word 0xFFFFFFFF, while the result
    // stays 0.
    if (!ParseNoticeRecord(in, &notice) || !Printable(notice.messageId) ||
        !Printable(notice.recipient) || faults_.DiskFull()) {
        return Words(0, 4, {{0, 0xFFFFFFFFu}});
    }
    std::string line = peer.device + " " + notice.messageId + " " + notice.recipient + "\n";
    std::lock_guard<std::mutex> hold(mutex_);
    // Opened for appending, and a symbolic link in place of the log is refused. A short write
    // counts as a failure.
    int fd = ::open((root_ + "/notices.log").c_str(),
                    O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0 && ::write(fd, line.data(), line.size()) ==
                                  static_cast<ssize_t>(line.size());
    if (fd >= 0) {
        ::close(fd);
    }
    return Words(0, 4, {{0, written ? 0u : 0xFFFFFFFFu}});
}

}  // namespace resident

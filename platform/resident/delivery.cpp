/*
 * Takes messages into a spool folder per device and moves them from there into the account's mail
 * store. Spool writes a numbered .eml file and wakes the runner thread, which commits a device's
 * entries in number order. A row in ResidentSpool marks a number as done, so an entry met again
 * after a crash is not stored twice. Side files (.quiet, .uid, restore-UID) record work in
 * progress, and Start lets Recover settle them before the runner begins. mutex_ guards the waiting
 * set, the state map and the stop flag; each device's own mutex orders its numbering, commits and
 * restores.
 */
#include "platform/resident/delivery.h"

#include "platform/resident/account_db.h"
#include "platform/resident/message_row.h"
#include "platform/resident/send_check.h"
#include "tools/mailstore/mail_store_writer.h"

#include "mime/data_descriptor.h"
#include "mime/encoded_words.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/multipart_writer.h"
#include "mime/part_reader.h"
#include "mime/part_writer.h"
#include "platform/rtc/rtc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace resident {

namespace {

// A copy kept aside was read by CommitEntry under kMaxMessageBytes, so the same bound fits when it
// is read back.
constexpr uint32_t kMaxRestoreBytes = kMaxMessageBytes;

// An existing name counts as success, so callers can run this before each use. Just the last
// component is made, which is why they create the parent first.
bool MakeFolder(const std::string& path, mode_t mode = 0755) {
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// lstat does not follow links, so a dangling symbolic link still counts as present.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes the bytes to `path` as a new file; false on any failure (the file
// is then removed).
bool WriteNewFile(const std::string& path, const std::string& bytes) {
    // O_TRUNC lets a leftover of an earlier attempt be overwritten, and O_NOFOLLOW makes the open
    // fail when the name is a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so done carries the progress. An interrupted call is
    // repeated; other errors leave done short, which the test below turns into a failure.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The result of close counts too, as a delayed write error can surface there.
    bool ok = ::close(fd) == 0 && done == bytes.size();
    if (!ok) {
        ::unlink(path.c_str());
    }
    return ok;
}

// Entries "<n><suffix>" of the folder, by number.
std::vector<int64_t> Numbered(const std::string& folder, const std::string& suffix) {
    std::vector<int64_t> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return out;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::string digits = name.substr(0, name.size() - suffix.size());
        // Fifteen digits cannot overflow strtoll. With the suffix ".eml", "12.eml" gives 12 and
        // "x12.eml" is skipped.
        if (digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        out.push_back(std::strtoll(digits.c_str(), nullptr, 10));
    }
    ::closedir(dir);
    // readdir promises no order. CommitLocked needs the lowest number first, and Spool takes the
    // last element as the highest.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns what follows the prefix, in directory order: "restore-42" with the prefix "restore-"
// gives "42".
std::vector<std::string> NamesWithPrefix(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return out;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(name.substr(prefix.size()));
        }
    }
    ::closedir(dir);
    return out;
}

// Gives the path without its suffix; callers add .eml, .tmp or .lock. The uid becomes part of a
// path, so callers check it with IsStorableUid first.
std::string BucketBase(const std::string& folder, const std::string& uid) {
    return folder + "/" + mailstore::BucketOf(uid) + "/" + uid;
}

// Runs a MIME writer into a counting output, then into a block of that size.
template <typename Writer>
bool Written(Writer writer, std::string* out) {
    // The writer is called twice and must produce the same output both times, since the first run
    // sizes the block for the second. *out changes only when both succeed.
    mime::DataDescriptor counting{};
    if (writer(&counting) != mime::kMimeOk) {
        return false;
    }
    std::string block(counting.length + 2, '\0');
    mime::DataDescriptor memory{};
    memory.kind = mime::kDataMemory;
    memory.capacity = static_cast<uint32_t>(block.size());
    memory.data = block.data();
    if (writer(&memory) != mime::kMimeOk) {
        return false;
    }
    block.resize(memory.length);
    *out = std::move(block);
    return true;
}

// The message with every non-text top-level part emptied (its name kept);
// the message itself when it has none or cannot be recomposed.
std::string Partial(const std::string& eml) {
    std::string current = eml;
    mime::DataDescriptor message{};
    message.kind = mime::kDataMemory;
    message.tag = mime::kTagMessage;
    message.length = static_cast<uint32_t>(current.size());
    message.data = current.data();
    mime::DataDescriptor parts[mime::kMaxReplaceParts + 1] = {};
    uint32_t count = 0;
    // One slot more than kMaxReplaceParts lets a count just over the limit be seen and refused.
    // With fewer than two parts there is nothing separate to empty.
    if (mime::ListParts(parts, mime::kMaxReplaceParts + 1, &count, &message) != mime::kMimeOk ||
        count < 2 || count > mime::kMaxReplaceParts) {
        return eml;
    }
    std::vector<uint32_t> emptied;
    std::vector<std::u16string> names;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t media = 0;
        if (parts[i].kind == mime::kDataNone || mime::GetMediaType(&media, &parts[i]) != 1 ||
            media == 0x1001 || media == 0x1002) {
            continue;
        }
        char16_t name[256] = {};
        mime::DataDescriptor nameOut{};
        nameOut.kind = mime::kDataMemory;
        // The capacity is in bytes and leaves out the last char16_t, 510 of 512, so the zeroed
        // array keeps a terminator. The returned length is in bytes too and is halved for the
        // string.
        nameOut.capacity = sizeof name - 2;
        nameOut.data = name;
        names.push_back(mime::GetAttachmentFileName(&nameOut, &parts[i]) == 1
                            ? std::u16string(name, nameOut.length / 2)
                            : std::u16string(u"part.bin"));
        emptied.push_back(i);
    }
    // Works from the indexes gathered above, so it relies on ReplacePart keeping the number and
    // order of the parts.
    for (size_t k = 0; k < emptied.size(); ++k) {
        static char nothing = 0;
        // Refreshed on each pass, because moving the new text into current can change both its
        // address and its length.
        message.length = static_cast<uint32_t>(current.size());
        message.data = current.data();
        mime::DataDescriptor empty{};
        empty.kind = mime::kDataMemory;
        empty.tag = mime::kPartSourceData;
        // Points into names, which no longer grows here, so the pointer holds through the call.
        empty.name = names[k].c_str();
        empty.length = 0;
        empty.data = &nothing;
        std::string next;
        if (!Written([&](mime::DataDescriptor* out) {
                return mime::ReplacePart(out, &message, &empty, emptied[k]);
            },
                     &next)) {
            // Drops the replacements made so far: the caller gets the whole input back, not a
            // message with some parts emptied.
            return eml;
        }
        current = std::move(next);
    }
    return current;
}

}  // namespace

Delivery::Delivery(std::string root, AccountTable& accounts, Faults& faults,
                   std::function<void(uint32_t)> setBits)
    : root_(std::move(root)), accounts_(accounts), faults_(faults), setBits_(std::move(setBits)) {}

Delivery::~Delivery() {
    Stop();
}

std::string Delivery::SpoolFolder(const std::string& device) const {
    return root_ + "/spool/" + device;
}

// Creates the state at first use. The unique_ptr keeps a DeviceState at a fixed address, so the
// reference outlives the lock on mutex_ and further growth of the map. A caller must not hold
// mutex_ already.
Delivery::DeviceState& Delivery::StateOf(const std::string& device) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::unique_ptr<DeviceState>& state = states_[device];
    if (!state) {
        state = std::make_unique<DeviceState>();
    }
    return *state;
}

// Each device is recovered and then committed under its own mutex, and the runner starts only
// after the last one, so it does not meet leftovers of an earlier run.
void Delivery::Start() {
    for (const Account& account : accounts_.All()) {
        DeviceState& state = StateOf(account.device);
        std::lock_guard<std::mutex> hold(state.mutex);
        Recover(account);
        (void)CommitLocked(account.device);
    }
    runner_ = std::thread(&Delivery::RunnerLoop, this);
}

// stop_ is set under mutex_, so the runner cannot miss the notice between its test and its wait.
// Entries still waiting stay as files in the spool, where the next Start picks them up.
void Delivery::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        cond_.notify_all();
    }
    if (runner_.joinable()) {
        runner_.join();
    }
}

void Delivery::RunnerLoop() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!stop_) {
        if (waiting_.empty()) {
            cond_.wait(hold);
            continue;
        }
        // Takes the whole set and releases mutex_ for the slow part. Commit reaches StateOf, which
        // locks mutex_ itself and would deadlock otherwise, and Spool can queue more devices
        // meanwhile.
        std::set<std::string> devices = std::move(waiting_);
        waiting_.clear();
        hold.unlock();
        bool failed = false;
        for (const std::string& device : devices) {
            // Commit stands first in the expression so that each device gets its turn even after
            // another has failed.
            failed = !Commit(device) || failed;
        }
        hold.lock();
        // The whole set goes back, including devices that succeeded; for a known device with an
        // empty spool, Commit just returns true.
        if (failed && !stop_) {
            // A full disk or a locked store: try again a little later.
            waiting_.insert(devices.begin(), devices.end());
            // A notice from Spool or Stop cuts this wait short.
            cond_.wait_for(hold, std::chrono::milliseconds(500));
        }
    }
}

// Stores the message under the device's next number and leaves the commit to the runner, so true
// means spooled, not yet in the mail store. With newMail false a .quiet marker goes along, which
// makes CommitEntry leave the message off the new list.
bool Delivery::Spool(const std::string& device, const std::string& eml, bool newMail,
                     bool* diskFull, int64_t* spooled) {
    *diskFull = false;
    if (faults_.DiskFull()) {
        *diskFull = true;
        return false;
    }
    std::string folder = SpoolFolder(device);
    if (!MakeFolder(root_ + "/spool") || !MakeFolder(folder)) {
        return false;
    }
    DeviceState& state = StateOf(device);
    int64_t number;
    {
        std::lock_guard<std::mutex> hold(state.mutex);
        if (state.nextNumber < 0) {
            std::optional<Account> account = accounts_.ByDevice(device);
            int64_t committed = 0;
            if (account) {
                AccountDb db(account->folder);
                committed = db.Scalar("SELECT max(Number) FROM ResidentSpool", "", 0);
            }
            std::vector<int64_t> waiting = Numbered(folder, ".eml");
            int64_t spooled = waiting.empty() ? 0 : waiting.back();
            // The next number must pass both the committed and the waiting ones: with 7 committed
            // and 9.eml waiting it is 10. A number that already has a row would make CommitEntry
            // take the new message for a finished one and delete it.
            state.nextNumber = std::max(committed, spooled) + 1;
        }
        // Used up even if the write below fails, so gaps in the numbers are normal.
        number = state.nextNumber++;
    }
    if (spooled != nullptr) {
        *spooled = number;
    }
    // The message is written as .tmp and then renamed. CommitLocked lists .eml names, so it does
    // not pick up a half-written entry.
    std::string base = folder + "/" + std::to_string(number);
    // A quiet entry is marked before the entry itself appears.
    if ((!newMail && !WriteNewFile(base + ".quiet", "")) || !WriteNewFile(base + ".tmp", eml) ||
        std::rename((base + ".tmp").c_str(), (base + ".eml").c_str()) != 0) {
        ::unlink((base + ".tmp").c_str());
        ::unlink((base + ".quiet").c_str());
        *diskFull = errno == ENOSPC;
        return false;
    }
    // Queued after the rename, so that the runner finds the file when it wakes.
    std::lock_guard<std::mutex> hold(mutex_);
    waiting_.insert(device);
    cond_.notify_all();
    return true;
}

// For callers that do not hold the device's mutex; CommitLocked and CommitEntry expect it to be
// held.
bool Delivery::Commit(const std::string& device) {
    DeviceState& state = StateOf(device);
    std::lock_guard<std::mutex> hold(state.mutex);
    return CommitLocked(device);
}

// Gives an empty string both for an unknown device and for a number that has no row yet; -1 stands
// for the missing row.
std::string Delivery::CommittedUid(const std::string& device, int64_t number) {
    std::optional<Account> account = accounts_.ByDevice(device);
    if (!account) {
        return "";
    }
    AccountDb db(account->folder);
    int64_t uid = db.Scalar("SELECT UID FROM ResidentSpool WHERE Number = ?1",
                            std::to_string(number), -1);
    return uid < 0 ? std::string() : std::to_string(uid);
}

bool Delivery::CommitLocked(const std::string& device) {
    std::optional<Account> account = accounts_.ByDevice(device);
    if (!account) {
        return false;
    }
    // Stops at the first failure so that later messages do not overtake the one that failed. An
    // entry set aside as .bad counts as done and does not block the rest.
    for (int64_t number : Numbered(SpoolFolder(device), ".eml")) {
        if (!CommitEntry(*account, number)) {
            return false;
        }
    }
    return true;
}

// True means the entry needs no further attempt: it was stored now, stored by an earlier run, or
// set aside as .bad. False leaves the .eml in the spool for another try.
bool Delivery::CommitEntry(const Account& account, int64_t number) {
    std::string base = SpoolFolder(account.device) + "/" + std::to_string(number);
    if (faults_.DiskFull()) {
        return false;
    }
    std::string eml;
    if (!ReadSmallFile(base + ".eml", kMaxMessageBytes, &eml)) {
        // Unreadable or too large: set aside so the spool moves on.
        std::rename((base + ".eml").c_str(), (base + ".bad").c_str());
        return true;
    }
    bool newMail = !Exists(base + ".quiet");
    AccountDb db(account.folder);  // makes the service's tables
    if (!db.ok()) {
        return false;
    }
    // Shared by all devices, unlike the mutex the caller holds, so from here on one message is
    // composed at a time.
    std::lock_guard<std::mutex> compose(composeLock_);
    uint64_t now = 0;
    if (Rtc_GetCurrentTick(&now) < 0) {
        return false;
    }
    mailstore::MessageFields row;
    if (!RowFromMessage(eml, account.onlineId, now, &row)) {
        std::rename((base + ".eml").c_str(), (base + ".bad").c_str());
        return true;
    }
    std::string stored = faults_.Partial() ? Partial(eml) : eml;
    // Partial returns its input when it has nothing to empty, so a comparison, not the fault
    // switch, decides whether a full copy must be kept aside.
    bool partial = stored.size() != eml.size() || stored != eml;
    bool listed = newMail && row.existMyselfTo;
    // Set inside the hook below, so that a refusal for a finished entry can be told from a real
    // failure.
    bool already = false;
    mailstore::MailStoreWriter writer;
    if (!writer.Open(account.folder)) {
        return false;
    }
    writer.SetBusyTimeout(kBusyWaitMs);
    mailstore::MailStoreWriter::StoreHooks hooks;
    // Notes the uid in the spool before the store's files are written, so that Recover knows which
    // files to remove after a crash. For a shortened message the full text is saved here as well,
    // where Restore looks for it.
    hooks.beforeFiles = [&](const std::string& uid) {
        if (!WriteNewFile(base + ".uid", uid)) {
            return false;
        }
        return !partial ||
               (MakeFolder(account.folder + "/partial") &&
                WriteNewFile(account.folder + "/partial/" + uid + ".eml", eml));
    };
    // Refuses a number that already has a row; otherwise adds the row and, for a listed message,
    // its new-list entry. Both use the writer's own handle, so that they share its transaction
    // with the mail itself.
    hooks.inTransaction = [&](sqlite3* handle, const std::string& uid) {
        sqlite3_stmt* s = nullptr;
        bool ok = sqlite3_prepare_v2(handle, "SELECT 1 FROM ResidentSpool WHERE Number = ?1", -1,
                                     &s, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(s, 1, number);
            already = sqlite3_step(s) == SQLITE_ROW;
        }
        // Finalizing a null statement does nothing, so this also suits a failed prepare.
        sqlite3_finalize(s);
        if (!ok || already) {
            return false;
        }
        ok = sqlite3_prepare_v2(handle, "INSERT INTO ResidentSpool (Number, UID) VALUES (?1, ?2)",
                                -1, &s, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(s, 1, number);
            sqlite3_bind_text(s, 2, uid.c_str(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        sqlite3_finalize(s);
        if (ok && listed) {
            ok = sqlite3_prepare_v2(handle,
                                    "INSERT INTO ResidentNewList (UID, Value) VALUES (?1, ?2)", -1,
                                    &s, nullptr) == SQLITE_OK;
            if (ok) {
                sqlite3_bind_text(s, 1, uid.c_str(), static_cast<int>(uid.size()),
                                  SQLITE_TRANSIENT);
                // The value is 2 for an invitation and 1 for other kinds; NewList passes it on.
                sqlite3_bind_int(s, 2, row.messageKind == mailstore::kKindInvitation ? 2 : 1);
                ok = sqlite3_step(s) == SQLITE_DONE;
            }
            sqlite3_finalize(s);
        }
        return ok;
    };
    bool stored_ok = writer.StoreGiven(row, stored, hooks);
    writer.Close();
    // With already set, the failure came from the hook's refusal and the entry is cleaned up as
    // done.
    if (!stored_ok && !already) {
        if (partial) {
            ::unlink((account.folder + "/partial/" + row.uid + ".eml").c_str());
        }
        ::unlink((base + ".uid").c_str());
        return false;
    }
    // Committed now or by an earlier run: the entry is done.
    ::unlink((base + ".eml").c_str());
    ::unlink((base + ".quiet").c_str());
    ::unlink((base + ".uid").c_str());
    // Signalled after the rows are stored, so whoever reacts can already read them through
    // NewList. An entry finished by an earlier run raises nothing.
    if (!already && listed) {
        setBits_(0x2);
    }
    return true;
}

// Settles what a process that ended midway left in the spool. Start calls it with the device's
// mutex held, before that device's first commit.
void Delivery::Recover(const Account& account) {
    std::string folder = SpoolFolder(account.device);
    // Spool reports success only after the rename, so a .tmp belongs to a message that was not
    // accepted.
    for (int64_t number : Numbered(folder, ".tmp")) {
        ::unlink((folder + "/" + std::to_string(number) + ".tmp").c_str());
    }
    AccountDb db(account.folder);
    for (int64_t number : Numbered(folder, ".uid")) {
        std::string base = folder + "/" + std::to_string(number);
        std::string uid;
        bool committed = db.Scalar("SELECT count(*) FROM ResidentSpool WHERE Number = ?1",
                                   std::to_string(number), 0) != 0;
        // The fallback of 1 makes a failed query look like an existing row, so the files are
        // deleted only when the Mail row is known to be absent. The .eml in the spool stays and is
        // committed anew.
        if (ReadSmallFile(base + ".uid", 64, &uid) && mailstore::IsStorableUid(uid) && !committed &&
            db.Scalar("SELECT count(*) FROM Mail WHERE UID = ?1", uid, 1) == 0) {
            // The entry's files were being written when the process ended.
            std::string files = BucketBase(account.folder, uid);
            for (const char* suffix : {".eml", ".tmp", ".lock"}) {
                ::unlink((files + suffix).c_str());
            }
            ::unlink((account.folder + "/partial/" + uid + ".eml").c_str());
        }
        if (committed) {
            ::unlink((base + ".eml").c_str());
            ::unlink((base + ".quiet").c_str());
        }
        ::unlink((base + ".uid").c_str());
    }
    // A marker can outlive its entry when the process ended before the rename in Spool, or when
    // the entry was set aside as .bad.
    for (int64_t number : Numbered(folder, ".quiet")) {
        std::string base = folder + "/" + std::to_string(number);
        if (!Exists(base + ".eml")) {
            ::unlink((base + ".quiet").c_str());
        }
    }
    // An intent file means that Restore was cut off. The stored .eml is whole, either old or new,
    // because rename swaps it in one step, so just the temporary and lock files go.
    for (const std::string& uid : NamesWithPrefix(folder, "restore-")) {
        if (mailstore::IsStorableUid(uid)) {
            std::string files = BucketBase(account.folder, uid);
            ::unlink((files + ".tmp").c_str());
            ::unlink((files + ".lock").c_str());
        }
        ::unlink((folder + "/restore-" + uid).c_str());
    }
}

// The sequence in after works as a cursor, and *total counts the rows past it even when most cuts
// the list. With rows 3, 4 and 5, after 3 and most 1 give entry 4 and a total of 2. Entries are
// appended; the vector is not cleared.
bool Delivery::NewList(const std::string& device, int64_t after, size_t most,
                       std::vector<NewEntry>* entries, size_t* total) {
    std::optional<Account> account = accounts_.ByDevice(device);
    if (!account) {
        return false;
    }
    AccountDb db(account->folder);
    if (!db.ok()) {
        return false;
    }
    *total = static_cast<size_t>(
        db.Scalar("SELECT count(*) FROM ResidentNewList WHERE Seq > ?1", std::to_string(after), 0));
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT Seq, UID, Value FROM ResidentNewList WHERE Seq > ?1 ORDER BY "
                           "Seq LIMIT ?2",
                           -1, &s, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_int64(s, 1, after);
    sqlite3_bind_int64(s, 2, static_cast<int64_t>(most));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        NewEntry entry;
        entry.sequence = sqlite3_column_int64(s, 0);
        const unsigned char* uid = sqlite3_column_text(s, 1);
        entry.uid = uid != nullptr ? reinterpret_cast<const char*>(uid) : "";
        entry.value = static_cast<uint32_t>(sqlite3_column_int(s, 2));
        entries->push_back(entry);
    }
    sqlite3_finalize(s);
    // Tells the normal end of the rows from an error midway; entries read before an error stay in
    // the vector.
    return rc == SQLITE_DONE;
}

// Includes upTo itself, so a reader passes the last sequence it has handled and entries with
// higher ones remain.
bool Delivery::DropNewList(const std::string& device, int64_t upTo) {
    std::optional<Account> account = accounts_.ByDevice(device);
    if (!account) {
        return false;
    }
    AccountDb db(account->folder);
    sqlite3_stmt* s = nullptr;
    bool ok = db.ok() && sqlite3_prepare_v2(db.get(), "DELETE FROM ResidentNewList WHERE Seq <= ?1",
                                            -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(s, 1, upTo);
        ok = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    return ok;
}

// Puts the full message kept under partial back in place of the shortened one. A false result with
// *known true means that the mail exists but the restore failed. The device's mutex is held during
// the progress calls, so progress must not call Spool, Commit or Restore for the same device.
bool Delivery::Restore(const std::string& device, const std::string& uid,
                       const std::function<void(int32_t)>& progress, bool* known) {
    *known = false;
    std::optional<Account> account = accounts_.ByDevice(device);
    if (!account || !mailstore::IsStorableUid(uid)) {
        return false;
    }
    DeviceState& state = StateOf(device);
    std::lock_guard<std::mutex> hold(state.mutex);
    AccountDb db(account->folder);
    if (!db.ok() || db.Scalar("SELECT count(*) FROM Mail WHERE UID = ?1", uid, 0) == 0) {
        return false;
    }
    *known = true;
    std::string aside = account->folder + "/partial/" + uid + ".eml";
    std::string full;
    // Without a copy aside the message was not shortened or is already restored, so it counts as
    // complete.
    if (!Exists(aside)) {
        progress(100);
        return true;
    }
    if (faults_.DiskFull() || !ReadSmallFile(aside, kMaxRestoreBytes, &full)) {
        return false;
    }
    progress(25);
    // Written before anything changes in the store, so that Recover can clear the .tmp and .lock
    // files after a crash.
    std::string intent = SpoolFolder(device) + "/restore-" + uid;
    std::string files = BucketBase(account->folder, uid);
    if (!MakeFolder(root_ + "/spool") || !MakeFolder(SpoolFolder(device)) ||
        !WriteNewFile(intent, "") || !WriteNewFile(files + ".lock", "")) {
        ::unlink(intent.c_str());
        return false;
    }
    progress(50);
    // The rename swaps the file in one step, so a reader sees the old message or the new one, not
    // a mixture.
    bool ok = WriteNewFile(files + ".tmp", full) &&
              std::rename((files + ".tmp").c_str(), (files + ".eml").c_str()) == 0;
    if (ok) {
        // The row describes the full source now; an Eml copy follows it or
        // goes when the source no longer fits.
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db.get(),
                               "UPDATE Mail SET Size = ?2, DiskSize = ?2 WHERE UID = ?1; ", -1, &s,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, uid.c_str(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 2, static_cast<int64_t>(full.size()));
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        sqlite3_finalize(s);
        s = nullptr;
        // At 8192 bytes the copy is still updated; at 8193 its row is deleted. The IS NOT NULL
        // test holds for the bound text and gives both statements the same two parameters.
        const char* eml = full.size() <= 8192 ? "UPDATE Eml SET Message = ?2 WHERE UID = ?1"
                                              : "DELETE FROM Eml WHERE UID = ?1 AND ?2 IS NOT NULL";
        if (ok && sqlite3_prepare_v2(db.get(), eml, -1, &s, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(s, 1, uid.c_str(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, full.c_str(), static_cast<int>(full.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(s) == SQLITE_DONE;
        }
        sqlite3_finalize(s);
    }
    ::unlink((files + ".tmp").c_str());
    ::unlink((files + ".lock").c_str());
    // After a failure the copy stays, so that Restore can be tried again.
    if (ok) {
        ::unlink(aside.c_str());
    }
    ::unlink(intent.c_str());
    if (ok) {
        progress(100);
    }
    return ok;
}

}  // namespace resident

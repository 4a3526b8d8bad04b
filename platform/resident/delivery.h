// Delivery between the accounts of a root: messages wait in
// DIR/spool/<device>/<n>.eml (written as <n>.tmp, then renamed) until the
// runner commits them into the account's store through MailStoreWriter: the
// next decimal UID, the row from the headers, its WubGroup row, the ".eml"
// (".lock", ".tmp", rename, unlock), an Eml row up to 8,192 bytes, the
// new-list entry and the spool number, in one transaction; then the new-mail
// bit.
//
// Crash safety: before an entry's files are written, <n>.uid names the UID
// they get. A restart removes half-written spool files, the files of a UID
// whose entry did not commit, and spool entries whose number the store
// already holds, then commits the rest: each entry exactly once, no ".tmp",
// stray ".lock" or row without file left.
#pragma once

#include "platform/resident/accounts.h"
#include "platform/resident/faults.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace resident {

struct NewEntry {
    int64_t sequence = 0;
    std::string uid;
    uint32_t value = 1;  // 2 for an invitation
};

class Delivery {
  public:
    // `setBits` raises bits of the event flag.
    Delivery(std::string root, AccountTable& accounts, Faults& faults,
             std::function<void(uint32_t)> setBits);
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    ~Delivery();

    // Recovers and commits every account's spool, then starts the runner.
    void Start();
    void Stop();

    // Puts a message into the device's spool; `newMail` entries reach the
    // new list and raise the new-mail bit. False (and *diskFull when the
    // disk is full) when it could not be written.
    bool Spool(const std::string& device, const std::string& eml, bool newMail, bool* diskFull,
               int64_t* number = nullptr);
    // The UID the entry `number` of the device was committed under, or "".
    std::string CommittedUid(const std::string& device, int64_t number);
    // Commits the device's spool now; false when an entry could not be
    // committed (it stays for a later run).
    bool Commit(const std::string& device);

    // The new list of the device after entry `after`, oldest first, at most
    // `most` entries; and how many there are in all.
    bool NewList(const std::string& device, int64_t after, size_t most,
                 std::vector<NewEntry>* entries, size_t* total);
    // Drops the new-list entries up to and including `upTo`.
    bool DropNewList(const std::string& device, int64_t upTo);

    // Restores the full source of a message delivered partial (under its
    // ".lock"); `progress` gets percentages. False for a UID the store does
    // not hold; true when there was nothing to restore.
    bool Restore(const std::string& device, const std::string& uid,
                 const std::function<void(int32_t)>& progress, bool* known);

    // The one lock around everything that sets the process's clock or random
    // seams (the writer's ComposeEml) or reads the clock for a row.
    std::mutex& ComposeLock() { return composeLock_; }

  private:
    struct DeviceState {
        std::mutex mutex;  // numbers, commits, restores
        int64_t nextNumber = -1;
    };
    DeviceState& StateOf(const std::string& device);
    std::string SpoolFolder(const std::string& device) const;
    // Under the device's mutex.
    bool CommitLocked(const std::string& device);
    bool CommitEntry(const Account& account, int64_t number);
    void Recover(const Account& account);
    void RunnerLoop();

    std::string root_;
    AccountTable& accounts_;
    Faults& faults_;
    std::function<void(uint32_t)> setBits_;
    std::mutex composeLock_;

    std::mutex mutex_;
    std::condition_variable cond_;
    std::map<std::string, std::unique_ptr<DeviceState>> states_;
    std::set<std::string> waiting_;
    bool stop_ = false;
    std::thread runner_;
};

}  // namespace resident

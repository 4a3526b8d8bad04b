// The control commands of mailresidentd (mailresidentd ctl).
#include "platform/resident/account_db.h"
#include "platform/resident/ctl_protocol.h"
#include "platform/resident/resident_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace resident {

namespace {

// Puts a comma before each name but the first, giving "mail0,mail1", or "" for no accounts.
std::string Joined(const std::vector<Account>& accounts) {
    std::string out;
    for (const Account& account : accounts) {
        out += (out.empty() ? "" : ",") + account.device;
    }
    return out;
}

}  // namespace

// Parses the arguments and carries out one command. Many commands only record a setting in faults_
// and return; the others act on stores, lock files or connections here. False means the command
// failed.
bool ResidentService::Control(const std::vector<std::string>& args, std::string* out,
                              std::string* error) {
    CtlCommand command;
    if (!ParseCtlCommand(args, &command, error)) {
        return false;
    }
    switch (command.kind) {
        case CtlKind::Status: {
            // Done before mutex_ is taken, because a rescan may wait on a busy store.
            accounts_.Rescan();
            // Held while the peers are counted. Listing the accounts takes the table's own lock
            // inside this one, so code holding that lock must not take mutex_.
            std::lock_guard<std::mutex> hold(mutex_);
            *out = "pid " + std::to_string(::getpid()) + "\naccounts " + Joined(accounts_.All()) +
                   "\nconnections " + std::to_string(peers_[0].size()) + " " +
                   std::to_string(peers_[1].size()) + "\nin-flight " +
                   std::to_string(mostOnOne_) + "\n";
            return true;
        }
        case CtlKind::Calls:
            *out = log_.Lines(command.input);
            // Clears only after the lines are rendered, so the output still shows the calls being
            // removed.
            if (command.clear) {
                log_.Clear();
            }
            return true;
        case CtlKind::Answer:
            faults_.SetAnswer(command.method, command.plan, command.count);
            return true;
        case CtlKind::Busy: {
            // Busy is the Answer command with a fixed result; the plan's other fields keep their
            // defaults.
            CallPlan plan;
            plan.result = kResultBusy;
            faults_.SetAnswer(command.method, plan, command.count);
            return true;
        }
        case CtlKind::Pending:
            faults_.SetPending(command.count);
            return true;
        case CtlKind::Delay:
            faults_.SetDelay(command.method, command.number, command.count);
            return true;
        case CtlKind::Short:
            faults_.SetShort(command.method, command.number, command.count);
            return true;
        case CtlKind::CountOver:
            faults_.SetCountOver(command.count);
            return true;
        case CtlKind::DropNotification:
            faults_.SetDropNotifications(command.count);
            return true;
        case CtlKind::DropBit:
            faults_.SetDropBits(command.number, command.count);
            return true;
        case CtlKind::HoldLock:
        case CtlKind::ReleaseLock: {
            // Looks in the table as last scanned; unlike Status and Inject, this does not rescan
            // first.
            std::optional<Account> account = accounts_.ByDevice(command.device);
            if (!account) {
                *error = "no account " + command.device;
                return false;
            }
            std::string bucket = account->folder + "/" + mailstore::BucketOf(command.uid);
            std::string lock = bucket + "/" + command.uid + ".lock";
            // The result of the unlink is ignored, so releasing a lock that is not there succeeds.
            if (command.kind == CtlKind::ReleaseLock) {
                ::unlink(lock.c_str());
                return true;
            }
            ::mkdir(bucket.c_str(), 0755);
            // The file's existence is the lock, so the descriptor is closed at once. Without
            // O_EXCL, holding a lock twice succeeds. A failed mkdir shows up here as a failed
            // open, and O_NOFOLLOW refuses a symbolic link in the lock's place.
            int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                *error = "cannot create " + lock;
                return false;
            }
            ::close(fd);
            return true;
        }
        case CtlKind::DbLock: {
            std::optional<Account> account = accounts_.ByDevice(command.device);
            if (!account) {
                *error = "no account " + command.device;
                return false;
            }
            // An exclusive transaction held for the time asked; ctl returns
            // once it is held.
            auto taken = std::make_shared<std::atomic<int>>(0);
            std::string folder = account->folder;
            uint32_t ms = command.number;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // The work takes mutex_ itself, so it cannot run inside this call, which holds it.
                // It may outlive this function, hence the captures by value and the shared flag.
                StartTimerLocked([this, folder, ms, taken]() {
                // The connection lives inside the work, so the transaction lasts as long as this
                // object and its COMMIT allow. If the store cannot be opened, BEGIN fails as well.
                AccountDb db(folder);
                bool held = db.Exec("BEGIN EXCLUSIVE");
                // 1 means held and -1 refused; 0 tells the loop below that there is no answer yet.
                taken->store(held ? 1 : -1);
                if (!held) {
                    return;
                }
                {
                    // Waiting releases mutex_, so the service keeps running. The predicate ignores
                    // stray wakeups and ends the wait early when the service stops.
                    std::unique_lock<std::mutex> wait(mutex_);
                    cond_.wait_for(wait, std::chrono::milliseconds(ms),
                                   [this]() { return stopping_; });
                }
                // The block above has ended, so mutex_ is not held while the commit runs.
                db.Exec("COMMIT");
                });
            }
            // Polls up to 2000 times with a sleep of 1 ms, so about two seconds at least before
            // giving up. It stops at once on either answer.
            for (int k = 0; k < 2000 && taken->load() == 0; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (taken->load() != 1) {
                *error = "cannot lock the store of " + command.device;
                return false;
            }
            return true;
        }
        case CtlKind::DiskFull:
            faults_.SetDiskFull(command.on);
            return true;
        case CtlKind::Partial:
            faults_.SetPartial(command.on);
            return true;
        case CtlKind::Inject: {
            // Lets a message go to a store made since the last scan.
            accounts_.Rescan();
            std::optional<Account> account = accounts_.ByDevice(command.device);
            if (!account) {
                *error = "no account " + command.device;
                return false;
            }
            mailstore::MessageFields& m = command.message;
            // Without members given, the conversation is the sender and the account itself.
            if (m.members.empty()) {
                m.members = {m.from, account->onlineId};
            }
            // Shared by all calls in the process. Multiplying by an odd number modulo 2^64 keeps
            // different counts different, so injecting the same subject twice into one account
            // still gives two seeds.
            static std::atomic<uint64_t> injected{0};
            m.uid = "inject";
            m.seed = std::hash<std::string>()(m.subject + account->device) ^
                     (++injected * 0x9e3779b97f4a7c15ULL);
            std::string eml;
            {
                // ComposeEml freezes the process's clock and random words.
                std::lock_guard<std::mutex> compose(delivery_.ComposeLock());
                eml = mailstore::ComposeEml(m);
            }
            bool full = false;
            int64_t number = 0;
            std::string uid;
            // The order matters: Spool yields the number, Commit makes it final, and only then can
            // the uid be looked up by that number. The chain stops at the first failure, and full
            // stays false unless Spool sets it.
            if (eml.empty() ||
                !delivery_.Spool(account->device, eml, command.server, &full, &number) ||
                !delivery_.Commit(account->device) ||
                (uid = delivery_.CommittedUid(account->device, number)).empty()) {
                *error = full ? "disk full" : "the message could not be delivered";
                return false;
            }
            *out = "uid " + uid + "\n";
            return true;
        }
        case CtlKind::Restart: {
            // Sessions and sends stay; the proxy's clients see their
            // connections drop and come back after the pause.
            proxy_.DropAll();
            uint32_t ms = command.number;
            std::lock_guard<std::mutex> hold(mutex_);
            // Returns to the caller right away; the pause runs in the timer's work.
            StartTimerLocked([this, ms]() {
                {
                    std::unique_lock<std::mutex> wait(mutex_);
                    cond_.wait_for(wait, std::chrono::milliseconds(ms),
                                   [this]() { return stopping_; });
                    // A service that is stopping must not open the proxy again.
                    if (stopping_) {
                        return;
                    }
                }
                // Runs after the block has released mutex_, and the residents are notified only if
                // the proxy did resume.
                if (proxy_.Resume()) {
                    NotifyResidents(0);
                }
            });
            return true;
        }
        case CtlKind::Crash:
            // _exit skips destructors and exit handlers and does not flush stdio, so buffered
            // output is written out first. The process ends with status 70.
            std::fflush(nullptr);
            ::_exit(70);
        case CtlKind::Reset:
            // Clears planned faults and the call log only; lock files and timers already running
            // are left as they are.
            faults_.Reset();
            log_.Clear();
            return true;
    }
    return false;
}

}  // namespace resident

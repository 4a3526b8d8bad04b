// Event flags shared between processes. Each flag is a small file under
// $QEL_ROOT/.kernel/eventflag/ mapped into every process that uses it; the
// mapping holds a process-shared robust mutex, a process-shared condition on
// the monotonic clock, and the 32 bits. A process maps each flag once, however
// many ids it opens for it.
#include "platform/kernel/kernel.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/device_path.h"
#include "platform/kernel/handle_table.h"
#include "platform/oru/time_internal.h"

namespace {

constexpr uint32_t kMagic = 0x51454646;  // "QEFF"
// A file with another version counts as not set up, so a change to the layout of SharedFlag needs
// a new number here.
constexpr uint32_t kLayoutVersion = 1;
constexpr uint32_t kValidModes = 0x7;

// The content of a flag file, seen by several processes at once. Once `magic` is set, `bits` is
// read and changed only with `mutex` held.
struct SharedFlag {
    uint32_t magic;
    uint32_t version;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    uint32_t bits;
    uint32_t reserved;
};

// One mapped flag file, unmapped when its last shared_ptr goes. `device` and `inode` identify the
// file that was mapped, because `path` may name a different one later.
struct Mapping {
    SharedFlag* flag = nullptr;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    ~Mapping() {
        if (flag != nullptr) {
            munmap(flag, sizeof(SharedFlag));
        }
    }
};

std::mutex gMappingsLock;
// Guarded by gMappingsLock. The weak pointers let a later open find a live mapping without the map
// itself keeping it alive.
std::map<std::string, std::weak_ptr<Mapping>>& Mappings() {
    static std::map<std::string, std::weak_ptr<Mapping>> mappings;
    return mappings;
}

// One id of this process: the flag it names and a wake that is local to this
// process (Threadmgr_WakeEventFlagWaits), guarded by the flag's lock.
struct FlagId {
    std::shared_ptr<Mapping> mapping;
    bool wakePending = false;
};

qelplatform::HandleTable<std::shared_ptr<FlagId>>& FlagTable() {
    static qelplatform::HandleTable<std::shared_ptr<FlagId>> table;
    return table;
}

// The mapping behind an id; false for an unknown id.
bool MappingOf(int32_t flagId, std::shared_ptr<Mapping>* mapping) {
    // The caller gets a reference of its own, which keeps the memory mapped while it works on the
    // flag.
    std::shared_ptr<FlagId> id;
    if (!FlagTable().Get(flagId, &id)) {
        return false;
    }
    *mapping = id->mapping;
    return true;
}

// File name of a flag: letters, digits, '_', '-' and '.' stay, other bytes
// become %XX, so no name can form a path of its own.
bool FlagPath(const char* name, std::string* path, bool createFolder) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > 31) {
        return false;
    }
    char root[PATH_MAX];
    if (!qelplatform::RootFolder(root, sizeof(root))) {
        return false;
    }
    std::string folder = std::string(root) + "/.kernel/eventflag";
    if (createFolder) {
        // mkdir makes one level at a time, so the order is root, ".kernel", "eventflag". The
        // parent of the root must already exist.
        for (const std::string& piece :
             {std::string(root), folder.substr(0, folder.rfind('/')), folder}) {
            if (mkdir(piece.c_str(), 0755) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    std::string file;
    for (const char* p = name; *p != '\0'; ++p) {
        // Unsigned, so that a byte above 0x7F prints as two hex digits and fits `escaped`. '%' is
        // escaped as well, which keeps different names in different files: "a/b" becomes "a%2Fb",
        // and ".." becomes "%2E.".
        unsigned char c = static_cast<unsigned char>(*p);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c == '-' || (c == '.' && p != name);
        if (plain) {
            file += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
            file += escaped;
        }
    }
    *path = folder + "/" + file;
    return true;
}

void LockShared(SharedFlag* flag) {
    // A process that died holding the lock leaves the bits consistent (every
    // change is one store), so the lock is simply marked usable again.
    if (pthread_mutex_lock(&flag->mutex) == EOWNERDEAD) {
        // Unlocking without this step would leave a robust mutex unusable for every process.
        pthread_mutex_consistent(&flag->mutex);
    }
}

// Sets up a flag that is not ready yet; MapFlag calls it under the exclusive file lock. It must
// not run on a live flag, whose mutex and condition others may be using.
void InitShared(SharedFlag* flag, uint32_t bits) {
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&flag->mutex, &ma);
    pthread_mutexattr_destroy(&ma);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
    // Timed waits on this condition read their deadline on the monotonic clock, so changes to the
    // wall clock do not shorten or lengthen them.
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&flag->cond, &ca);
    pthread_condattr_destroy(&ca);
    flag->bits = bits;
    flag->version = kLayoutVersion;
    // Stored last, with release order: whoever reads the magic with the acquire load in MapFlag
    // also sees the finished mutex, condition, bits and version.
    __atomic_store_n(&flag->magic, kMagic, __ATOMIC_RELEASE);
}

// Replaces a live flag's bits and wakes its waiters to look again.
void ResetShared(SharedFlag* flag, uint32_t bits) {
    LockShared(flag);
    flag->bits = bits;
    pthread_cond_broadcast(&flag->cond);
    pthread_mutex_unlock(&flag->mutex);
}

// An open flag file under its file lock; both end with the scope.
struct LockedFile {
    int fd;
    // Takes over the descriptor and closes it at the end. A mapping made from it stays valid after
    // that.
    LockedFile(int openFd, int operation) : fd(openFd) { flock(fd, operation); }
    ~LockedFile() {
        flock(fd, LOCK_UN);
        close(fd);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
};

// Maps the flag file; `create` makes (or takes over) it with `bits`.
int32_t MapFlag(const char* name, bool create, uint32_t bits, std::shared_ptr<Mapping>* out) {
    std::string path;
    if (!FlagPath(name, &path, create)) {
        // Only a name of more than 31 bytes answers "too long"; a null or empty name and a failure
        // to form the folder answer "illegal argument".
        return name == nullptr ? kLibKernelErrorIllegalArgument
                               : (name[0] != '\0' && std::strlen(name) > 31
                                      ? kLibKernelErrorNameTooLong
                                      : kLibKernelErrorIllegalArgument);
    }
    // Held to the end, so two threads that open the same name cannot each map it.
    std::lock_guard<std::mutex> hold(gMappingsLock);
    auto known = Mappings().find(path);
    // An entry can outlive its mapping; lock() then gives null and the file is mapped again.
    std::shared_ptr<Mapping> mapping = known == Mappings().end() ? nullptr : known->second.lock();
    if (mapping) {
        struct stat st;
        // The path alone is not enough: after a delete and a new create it names another inode.
        // Ids opened earlier stay on the old file, while new callers must join the new one.
        if (::stat(path.c_str(), &st) == 0 && st.st_dev == mapping->device &&
            st.st_ino == mapping->inode) {
            if (create) {
                ResetShared(mapping->flag, bits);
            }
            *out = mapping;
            return 0;
        }
        // The name was deleted (and maybe made again) meanwhile; map it anew.
        mapping.reset();
    }
    int fd = open(path.c_str(), create ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDWR | O_CLOEXEC),
                  0644);
    if (fd < 0) {
        return errno == ENOENT ? kLibKernelErrorNotFound : kLibKernelErrorIllegalArgument;
    }
    // The file lock orders creators and openers of the same flag across
    // processes while the header is being set up.
    LockedFile file(fd, create ? LOCK_EX : LOCK_SH);
    struct stat st;
    // Creating grows a short file, and the added bytes read as zero, so a new file has no magic
    // and counts as not ready. An opener refuses a short file, because touching mapped pages that
    // lie wholly beyond its end raises SIGBUS.
    if (fstat(fd, &st) != 0 ||
        (static_cast<size_t>(st.st_size) < sizeof(SharedFlag) &&
         (!create || ftruncate(fd, sizeof(SharedFlag)) != 0))) {
        return create ? kLibKernelErrorNoMemory : kLibKernelErrorNotFound;
    }
    void* memory = mmap(nullptr, sizeof(SharedFlag), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        return kLibKernelErrorNoMemory;
    }
    auto* flag = static_cast<SharedFlag*>(memory);
    bool ready = __atomic_load_n(&flag->magic, __ATOMIC_ACQUIRE) == kMagic &&
                 flag->version == kLayoutVersion;
    if (create) {
        // A ready flag may have waiters in other processes, so its bits are replaced under its own
        // mutex and its mutex and condition are left as they are.
        if (ready) {
            ResetShared(flag, bits);
        } else {
            InitShared(flag, bits);
        }
    } else if (!ready) {
        // No Mapping owns the memory yet, so it has to be released by hand.
        munmap(memory, sizeof(SharedFlag));
        return kLibKernelErrorNotFound;
    }
    mapping = std::make_shared<Mapping>();
    mapping->flag = flag;
    mapping->path = path;
    mapping->device = st.st_dev;
    mapping->inode = st.st_ino;
    Mappings()[path] = mapping;
    *out = mapping;
    return 0;
}

// Each id gets its own FlagId even when the mapping is shared, so a pending wake belongs to a
// single id. The table answers 0 when it cannot add an entry.
int32_t AddId(std::shared_ptr<Mapping> mapping) {
    auto entry = std::make_shared<FlagId>();
    entry->mapping = std::move(mapping);
    int32_t id = FlagTable().Add(std::move(entry));
    return id == 0 ? kLibKernelErrorNoMemory : id;
}

// With bits 0x5 and pattern 0x6, the OR mode is met through 0x4; without it both bits are required
// and the test fails.
bool Met(uint32_t bits, uint32_t pattern, uint32_t mode) {
    return (mode & kLibKernelEventWaitOr) != 0 ? (bits & pattern) != 0
                                               : (bits & pattern) == pattern;
}

}  // namespace

// Creating a flag that already exists resets its bits to `initialPattern` for everyone who has it
// open, then adds another id for it.
int32_t Threadmgr_CreateEventFlag(const char* name, uint32_t attribute, uint32_t initialPattern) {
    (void)attribute;
    std::shared_ptr<Mapping> mapping;
    int32_t rc = MapFlag(name, true, initialPattern, &mapping);
    return rc != 0 ? rc : AddId(std::move(mapping));
}

int32_t Threadmgr_OpenEventFlag(const char* name) {
    std::shared_ptr<Mapping> mapping;
    int32_t rc = MapFlag(name, false, 0, &mapping);
    return rc != 0 ? rc : AddId(std::move(mapping));
}

int32_t Threadmgr_SetEventFlag(int32_t flagId, uint32_t bits) {
    std::shared_ptr<Mapping> mapping;
    if (!MappingOf(flagId, &mapping)) {
        return kLibKernelErrorUnknownId;
    }
    LockShared(mapping->flag);
    mapping->flag->bits |= bits;
    // Broadcast rather than signal: the waiters may want different patterns, and a single wake
    // could reach one that is still not met.
    pthread_cond_broadcast(&mapping->flag->cond);
    pthread_mutex_unlock(&mapping->flag->mutex);
    return 0;
}

int32_t Threadmgr_ClearEventFlag(int32_t flagId, uint32_t keepPattern) {
    std::shared_ptr<Mapping> mapping;
    if (!MappingOf(flagId, &mapping)) {
        return kLibKernelErrorUnknownId;
    }
    LockShared(mapping->flag);
    // `keepPattern` names the bits that stay: 0x7 with 0x3 leaves 0x3. No waiter is woken, since
    // removing bits cannot fulfil a pattern.
    mapping->flag->bits &= keepPattern;
    pthread_mutex_unlock(&mapping->flag->mutex);
    return 0;
}

int32_t LibKernel_WaitEventFlag(int32_t flagId, uint32_t pattern, uint32_t mode, uint32_t* outBits,
                                uint32_t* timeoutUs) {
    std::shared_ptr<FlagId> id;
    if (!FlagTable().Get(flagId, &id)) {
        return kLibKernelErrorUnknownId;
    }
    const std::shared_ptr<Mapping>& mapping = id->mapping;
    // An empty pattern would be met at once when all bits are asked for, and never in OR mode.
    if (pattern == 0 || (mode & ~kValidModes) != 0) {
        return kLibKernelErrorIllegalArgument;
    }
    SharedFlag* flag = mapping->flag;
    timespec deadline{};
    if (timeoutUs != nullptr) {
        // Computed once before the loop, so repeated wakes do not extend the total wait.
        deadline = qelplatform::MonotonicDeadline(*timeoutUs);
    }
    LockShared(flag);
    int32_t result = 0;
    // The pattern is tested before the pending wake, so a wait that is already met succeeds and
    // leaves the wake for a later wait on this id. The loop is also needed because the condition
    // wakes for any change, or for none.
    while (!Met(flag->bits, pattern, mode)) {
        if (id->wakePending) {
            // Used up here, so the same wake does not cancel the next wait as well.
            id->wakePending = false;
            result = kLibKernelErrorWaitCanceled;
            break;
        }
        int rc = timeoutUs == nullptr ? pthread_cond_wait(&flag->cond, &flag->mutex)
                                      : pthread_cond_timedwait(&flag->cond, &flag->mutex, &deadline);
        if (rc == EOWNERDEAD) {
            // The wait takes the mutex again on its way out and can find that its last owner died;
            // the loop then tests the bits once more.
            pthread_mutex_consistent(&flag->mutex);
        } else if (rc == ETIMEDOUT) {
            // The bits may have been set just as the time ran out; that still counts as success.
            if (!Met(flag->bits, pattern, mode)) {
                result = kLibKernelErrorWaitTimeout;
            }
            break;
        }
    }
    // Runs under the same lock as the test, so two clearing waiters cannot take the same bits. The
    // caller gets the value from before the clearing: bits 0xD with pattern 0x5 and clear-pattern
    // report 0xD and leave 0x8. Clear-all wins when both clear modes are given.
    if (result == 0) {
        uint32_t bits = flag->bits;
        if ((mode & kLibKernelEventWaitClearAll) != 0) {
            flag->bits = 0;
        } else if ((mode & kLibKernelEventWaitClearPattern) != 0) {
            flag->bits &= ~(bits & pattern);
        }
        if (outBits != nullptr) {
            *outBits = bits;
        }
    }
    pthread_mutex_unlock(&flag->mutex);
    // Hands back the time left, or 0 after a timeout. The early error returns above leave the
    // caller's value unchanged.
    if (timeoutUs != nullptr) {
        *timeoutUs = result == kLibKernelErrorWaitTimeout
                         ? 0
                         : static_cast<uint32_t>(qelplatform::MicrosecondsUntil(deadline));
    }
    return result;
}

// Reports the current bits without waiting, testing a pattern or clearing anything.
int32_t Threadmgr_PollEventFlag(int32_t flagId, uint32_t* outBits) {
    std::shared_ptr<Mapping> mapping;
    if (!MappingOf(flagId, &mapping)) {
        return kLibKernelErrorUnknownId;
    }
    if (outBits == nullptr) {
        return kLibKernelErrorIllegalArgument;
    }
    LockShared(mapping->flag);
    *outBits = mapping->flag->bits;
    pthread_mutex_unlock(&mapping->flag->mutex);
    return 0;
}

int32_t Threadmgr_WakeEventFlagWaits(int32_t flagId) {
    std::shared_ptr<FlagId> id;
    if (!FlagTable().Get(flagId, &id)) {
        return kLibKernelErrorUnknownId;
    }
    SharedFlag* flag = id->mapping->flag;
    LockShared(flag);
    // Set under the flag's lock because a waiter tests it under that lock before it sleeps;
    // otherwise the wake could fall between the two and be lost. With nobody waiting, it stays set
    // for the next wait on this id that is not met at once.
    id->wakePending = true;
    // The condition is shared: waiters of other processes wake too, find
    // their own condition unchanged and wait on.
    pthread_cond_broadcast(&flag->cond);
    pthread_mutex_unlock(&flag->mutex);
    return 0;
}

int32_t Threadmgr_CloseEventFlag(int32_t flagId) {
    std::shared_ptr<FlagId> id;
    if (!FlagTable().Remove(flagId, &id)) {
        return kLibKernelErrorUnknownId;
    }
    std::shared_ptr<Mapping> mapping = std::move(id->mapping);
    id.reset();
    std::lock_guard<std::mutex> hold(gMappingsLock);
    // A count of 1 means that this call holds the last reference, and gMappingsLock keeps MapFlag
    // from handing out a new one meanwhile. The entry is compared before it is erased, since the
    // same path may by now belong to a newer mapping.
    if (mapping.use_count() == 1) {
        auto known = Mappings().find(mapping->path);
        if (known != Mappings().end() && known->second.lock() == mapping) {
            Mappings().erase(known);
        }
    }
    return 0;
}

int32_t Threadmgr_DeleteEventFlag(int32_t flagId) {
    std::shared_ptr<Mapping> mapping;
    if (!MappingOf(flagId, &mapping)) {
        return kLibKernelErrorUnknownId;
    }
    // Removes only the name: processes that have the file mapped go on using it, and the next
    // create under this name starts a new file.
    unlink(mapping->path.c_str());
    // Dropped before the close, whose count would otherwise include this reference and leave the
    // entry in the map.
    mapping.reset();
    return Threadmgr_CloseEventFlag(flagId);
}

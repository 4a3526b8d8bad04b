// Files, folders and file status of the kernel, over POSIX under the mapped
// device paths. File ids are entries of a handle table shared with
// Iofilemgr_*, so a stale or invented id never reaches a host descriptor.
#include "platform/kernel/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/kernel/device_path.h"
#include "platform/kernel/files_internal.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/write_hook.h"
#include "platform/rtc/clock.h"

namespace qelplatform {

namespace {

HandleTable<int>& FileTable() {
    static HandleTable<int> table;
    return table;
}

// A table apart from the files, so an id is only meaningful to the calls of its own kind, even if
// the same number occurs in both.
HandleTable<DIR*>& DirTable() {
    static HandleTable<DIR*> table;
    return table;
}

// Ticks are microseconds, and the rest of the nanoseconds is cut off: 1.5 s after the Unix epoch
// gives kUnixEpochTick + 1500000.
uint64_t TickOf(const timespec& t) {
    return kUnixEpochTick + uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

void FillStat(const struct stat& st, LibKernelFileStat* out) {
    std::memset(out, 0, sizeof(*out));
    // Only the nine permission bits are passed on. Something that is neither a folder nor a
    // regular file gets no type bit at all.
    out->mode = (S_ISDIR(st.st_mode) ? kLibKernelStatDirectory : 0) |
                (S_ISREG(st.st_mode) ? kLibKernelStatRegular : 0) |
                static_cast<uint32_t>(st.st_mode & 0777);
    out->size = static_cast<uint64_t>(st.st_size);
    out->accessTick = TickOf(st.st_atim);
    out->modifyTick = TickOf(st.st_mtim);
    out->changeTick = TickOf(st.st_ctim);
}

}  // namespace

// ENOENT, which is 2, becomes 0x80010002; the top bit makes each such code negative as int32_t.
int32_t ErrnoStatus(int error) { return static_cast<int32_t>(0x80010000u | (uint32_t(error) & 0xFFFF)); }

bool LookUpFile(int32_t fileId, int* fd) { return FileTable().Get(fileId, fd); }

// The descriptor passes to the caller, who must close it.
bool ReleaseFile(int32_t fileId, int* fd) { return FileTable().Remove(fileId, fd); }

namespace {

// Larger counts are cut: the callers report counts as int32_t.
constexpr uint32_t kMaxTransfer = 0x7FFFFFFF;

// One body for read and write, which differ only in the constness of the buffer. A call is
// repeated only when a signal stopped it before any byte moved; a short count goes back as it is.
template <class Buffer>
ssize_t TransferHost(ssize_t (*transfer)(int, Buffer, size_t), int fd, Buffer buffer,
                     uint32_t size) {
    ssize_t n;
    do {
        n = transfer(fd, buffer, size > kMaxTransfer ? kMaxTransfer : size);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

ssize_t ReadHost(int fd, void* buffer, uint32_t size) {
    return TransferHost(&::read, fd, buffer, size);
}

namespace {

// The plain write that a hook receives as its last argument. It does not look up the hook, so a
// hook that calls it does not end up in itself again.
ssize_t WriteHostDirect(int fd, const void* buffer, uint32_t size) {
    return TransferHost(&::write, fd, buffer, size);
}

}  // namespace

ssize_t WriteHost(int fd, const void* buffer, uint32_t size) {
    // Read once into a local, so the null test and the call use the same hook.
    WriteHook hook = CurrentWriteHook();
    return hook != nullptr ? hook(fd, buffer, size, &WriteHostDirect)
                           : WriteHostDirect(fd, buffer, size);
}

// Leaves `*whence` untouched for an unknown origin.
bool SeekOriginToPosix(int32_t origin, int* whence) {
    switch (origin) {
        case 0: *whence = SEEK_SET; return true;
        case 1: *whence = SEEK_CUR; return true;
        case 2: *whence = SEEK_END; return true;
        default: return false;
    }
}

}  // namespace qelplatform

using qelplatform::ErrnoStatus;

namespace {
// Reading or looking a path up never creates a folder; a write, a create or a
// folder call does.
constexpr qelplatform::DeviceFolders kLookUp = qelplatform::DeviceFolders::kLeave;
}  // namespace

int32_t LibKernel_OpenFile(const char* path, uint32_t flags, uint32_t mode) {
    // Files holding what others must not read are opened 0600; any other
    // mode is ignored.
    const bool ownerOnly = mode == kLibKernelModeOwnerOnly;
    int posixFlags;
    // Checked before the path is mapped, so an open with refused flags creates no folders.
    if (!qelplatform::OpenFlagsToPosix(flags, &posixFlags)) {
        return kLibKernelErrorIllegalArgument;
    }
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host),
                                    qelplatform::DeviceFoldersForOpen(flags))) {
        return kLibKernelErrorBadPath;
    }
    int fd = open(host, posixFlags, ownerOnly ? 0600 : 0644);
    if (fd < 0) {
        return ErrnoStatus(errno);
    }
    // An existing file keeps its mode through open(2): it is narrowed here.
    if (ownerOnly && fchmod(fd, 0600) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(fd);
        return ErrnoStatus(error);
    }
    int32_t id = qelplatform::FileTable().Add(fd);
    // Without an id nobody could close the descriptor later, so it is closed here and the full
    // table is reported like a process out of descriptors.
    if (id == 0) {
        close(fd);
        return ErrnoStatus(EMFILE);
    }
    return id;
}

int32_t LibKernel_GetFileStat(const char* path, LibKernelFileStat* stat) {
    if (stat == nullptr) {
        return kLibKernelErrorIllegalArgument;
    }
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host), kLookUp)) {
        return kLibKernelErrorBadPath;
    }
    struct stat st;
    // The parameter `stat` hides the function of that name, hence the `::`. Links are followed, so
    // the result describes their target.
    if (::stat(host, &st) != 0) {
        return ErrnoStatus(errno);
    }
    qelplatform::FillStat(st, stat);
    return 0;
}

int32_t LibKernel_MakeDir(const char* path, uint32_t mode) {
    (void)mode;  // folders are created 0755
    char host[PATH_MAX];
    // The default folder mode creates the root and the device folder, so "ux0:" alone then answers
    // EEXIST. Other missing parents are not made and give ENOENT.
    if (!qelplatform::MapDevicePath(path, host, sizeof(host))) {
        return kLibKernelErrorBadPath;
    }
    if (mkdir(host, 0755) != 0) {
        return ErrnoStatus(errno);
    }
    return 0;
}

int32_t LibKernel_RemoveDir(const char* path) {
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host), kLookUp)) {
        return kLibKernelErrorBadPath;
    }
    // Only an empty folder can be removed; otherwise the errno of rmdir is returned.
    if (rmdir(host) != 0) {
        return ErrnoStatus(errno);
    }
    return 0;
}

int32_t LibKernel_RemoveFile(const char* path) {
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host), kLookUp)) {
        return kLibKernelErrorBadPath;
    }
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is unlinked like a file. The test
    // gives one fixed code for folders, where the errno of unlink differs between systems.
    if (lstat(host, &st) == 0 && S_ISDIR(st.st_mode)) {
        return ErrnoStatus(EISDIR);
    }
    if (unlink(host) != 0) {
        return ErrnoStatus(errno);
    }
    return 0;
}

int32_t LibKernel_OpenDir(const char* path) {
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host), kLookUp)) {
        return kLibKernelErrorBadPath;
    }
    DIR* dir = opendir(host);
    if (dir == nullptr) {
        return ErrnoStatus(errno);
    }
    int32_t id = qelplatform::DirTable().Add(dir);
    if (id == 0) {
        closedir(dir);
        return ErrnoStatus(EMFILE);
    }
    return id;
}

// Returns 1 with `entry` filled, 0 at the end of the folder, or a negative error code.
int32_t LibKernel_ReadDir(int32_t dirId, LibKernelDirEntry* entry) {
    if (entry == nullptr) {
        return kLibKernelErrorIllegalArgument;
    }
    DIR* dir = nullptr;
    if (!qelplatform::DirTable().Get(dirId, &dir)) {
        return kLibKernelErrorBadFileId;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared on each round because a skipped entry may have set it through fstatat.
        errno = 0;
        struct dirent* found = readdir(dir);
        if (found == nullptr) {
            return errno == 0 ? 0 : ErrnoStatus(errno);
        }
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0) {
            continue;
        }
        size_t n = std::strlen(found->d_name);
        // A name that does not fit with its terminator is skipped, not cut, since a cut name would
        // point to no file or to a different one.
        if (n >= sizeof(entry->name)) {
            continue;
        }
        struct stat st;
        // Looked up relative to the open folder, so no path has to be built. An entry that has
        // vanished, or a link without a target, is skipped.
        if (fstatat(dirfd(dir), found->d_name, &st, 0) != 0) {
            continue;
        }
        qelplatform::FillStat(st, &entry->stat);
        std::memcpy(entry->name, found->d_name, n + 1);
        return 1;
    }
}

int32_t LibKernel_CloseDir(int32_t dirId) {
    DIR* dir = nullptr;
    // The id is removed before the folder is closed, so a second close finds nothing and cannot
    // reach the freed DIR.
    if (!qelplatform::DirTable().Remove(dirId, &dir)) {
        return kLibKernelErrorBadFileId;
    }
    closedir(dir);
    return 0;
}

int32_t LibKernel_GetHostPath(const char* path, char* hostPath, size_t size) {
    if (hostPath == nullptr || size == 0) {
        return kLibKernelErrorIllegalArgument;
    }
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host), kLookUp)) {
        return kLibKernelErrorBadPath;
    }
    // Mapped into a local buffer first, so `hostPath` is written only when the whole path and its
    // terminator fit. Whether anything exists at that path is not checked.
    size_t n = std::strlen(host);
    if (n + 1 > size) {
        return kLibKernelErrorIllegalArgument;
    }
    std::memcpy(hostPath, host, n + 1);
    return 0;
}

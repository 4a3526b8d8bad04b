/*
 * Wraps the platform's file calls for the cache store: path state, directories, host paths, and
 * whole-file reads and writes. The read and write helpers answer numbers equal to the CacheStatus
 * values: 1 for OK, 0x80 for file I/O and 0x400 for not found. Both move data in chunks of at most
 * 64 KiB and go on after a short transfer.
 */
#include "store/file_access.h"

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"

#include <memory>
#include <new>

namespace store {
namespace {

constexpr uint32_t kReadChunk = 64 * 1024;
constexpr size_t kHostPathSize = 4096;

// The kernel's "no such file" result: 0x80010000 | ENOENT.
bool IsMissing(int32_t result) {
    return result == kLibKernelErrorNoSuchFile;
}

}  // namespace

FileState GetFileState(const Text& path, uint64_t* size) {
    LibKernelFileStat stat{};
    int32_t result = LibKernel_GetFileStat(path.c_str(), &stat);
    if (result < 0) {
        // ENOTDIR means a parent in the path is not a directory, so nothing can exist there and
        // the answer is Missing, not Error.
        return IsMissing(result) || result == static_cast<int32_t>(0x80010014) /* ENOTDIR */
                   ? FileState::Missing
                   : FileState::Error;
    }
    if (size != nullptr) {
        *size = stat.size;
    }
    return FileState::Exists;
}

bool MakeDirectory(const Text& path) {
    int32_t result = LibKernel_MakeDir(path.c_str(), 0x186);
    // A path that already exists counts as success, so callers can repeat the call.
    return result >= 0 || result == kLibKernelErrorFileExists;
}

bool HostPathOf(const Text& path, Text& hostPath) {
    // The nothrow form turns a failed buffer allocation into false; hostPath is left as it was.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kHostPathSize]);
    if (!buffer) {
        return false;
    }
    if (LibKernel_GetHostPath(path.c_str(), buffer.get(), kHostPathSize) != 0) {
        return false;
    }
    buffer[kHostPathSize - 1] = '\0';
    hostPath = buffer.get();
    return true;
}

int ReadWholeFile(const Text& path, Text& out, uint64_t maxBytes) {
    uint64_t size = 0;
    // A missing file answers 0x80 here; 0x400 is left for an open that fails after the status call
    // succeeded.
    if (GetFileState(path, &size) != FileState::Exists) {
        return 0x80;
    }
    int32_t file = LibKernel_OpenFile(path.c_str(), 0x10001, 0x100);
    if (file < 0) {
        return 0x400;
    }
    // A maxBytes of 0 means no limit. A 100000-byte file is then read as 65536 and 34464 bytes.
    uint64_t want = maxBytes != 0 && maxBytes < size ? maxBytes : size;
    out.clear();
    out.resize(static_cast<size_t>(want));
    uint64_t done = 0;
    int status = 1;
    while (done < want) {
        uint64_t left = want - done;
        uint32_t chunk = left < kReadChunk ? static_cast<uint32_t>(left) : kReadChunk;
        int32_t got = Iofilemgr_Read(file, out.data() + done, chunk);
        if (got < 0) {
            status = 0x80;
            break;
        }
        if (got == 0) {
            // The file shrank after its size was read: what is there is all.
            break;
        }
        done += static_cast<uint32_t>(got);
    }
    // Cuts off the zero-filled tail after a short read; after a read error, out keeps the bytes
    // read so far.
    out.resize(static_cast<size_t>(done));
    (void)Iofilemgr_Close(file);
    return status;
}

int WriteWholeFile(const Text& path, const Text& bytes) {
    int32_t file = LibKernel_OpenFile(path.c_str(), 0x10602, 0x186);
    if (file < 0) {
        return 0x80;
    }
    size_t done = 0;
    int status = 1;
    while (done < bytes.size()) {
        size_t left = bytes.size() - done;
        uint32_t chunk = left < kReadChunk ? static_cast<uint32_t>(left) : kReadChunk;
        int32_t put = Iofilemgr_Write(file, bytes.data() + done, chunk);
        // A write of 0 bytes counts as failure too, since done would not move and the loop would
        // not end.
        if (put <= 0) {
            status = 0x80;
            break;
        }
        done += static_cast<uint32_t>(put);
    }
    // A failed close turns the answer into 0x80 even when every write succeeded.
    if (Iofilemgr_Close(file) < 0) {
        status = 0x80;
    }
    return status;
}

bool RemoveFile(const Text& path) {
    return LibKernel_RemoveFile(path.c_str()) >= 0;
}

}  // namespace store

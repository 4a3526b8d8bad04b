// OruLocalFile: a device-path file behind a shared reference.
#include "platform/oru/oru.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/kernel/device_path.h"
#include "platform/kernel/files_internal.h"

namespace {

// Undoes the placement new in Open: the destructor, which closes the descriptor, is run by hand,
// then the storage goes back to the allocator it came from. Debug builds abort if another free
// function gets the block.
void DeleteLocalFile(void* object) {
    auto* file = static_cast<OruLocalFile*>(object);
    file->~OruLocalFile();
    Oru_OperatorDelete(file);
}

// Read and write: `done` is 0 unless the host transfer moved bytes.
template <class Buffer>
int32_t Transfer(ssize_t (*host)(int, Buffer, uint32_t), int fd, Buffer buffer, uint32_t size,
                 uint32_t* done) {
    if (done != nullptr) {
        *done = 0;
    }
    // Close leaves -1 behind, so transfers on a closed file end here.
    if (fd < 0) {
        return kOruErrorState;
    }
    // A null buffer is accepted when there is nothing to move.
    if (buffer == nullptr && size > 0) {
        return kOruErrorInvalidArgument;
    }
    ssize_t n = host(fd, buffer, size);
    // Zero or a short count is still success, so callers must look at `done` to see how much was
    // moved.
    if (n < 0) {
        return kOruErrorIo;
    }
    if (done != nullptr) {
        *done = static_cast<uint32_t>(n);
    }
    return kOruOk;
}

}  // namespace

OruFile::~OruFile() = default;

int32_t OruLocalFile::Open(OruSharedRef<OruLocalFile>* out, const char* path, uint32_t flags) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    // Cleared first, so each failure below leaves the caller with an empty reference, not the
    // previous file.
    out->Reset();
    int posixFlags;
    if (!qelplatform::OpenFlagsToPosix(flags, &posixFlags)) {
        return kOruErrorInvalidArgument;
    }
    char host[PATH_MAX];
    if (!qelplatform::MapDevicePath(path, host, sizeof(host),
                                   qelplatform::DeviceFoldersForOpen(flags))) {
        return kOruErrorInvalidArgument;
    }
    // The mode matters only if the flags create the file, and the process umask narrows it.
    int fd = ::open(host, posixFlags, 0644);
    if (fd < 0) {
        return errno == ENOENT ? kOruErrorNotFound : kOruErrorIo;
    }
    void* raw = Oru_OperatorNew(sizeof(OruLocalFile));
    if (raw == nullptr) {
        ::close(fd);
        return kOruErrorNoMemory;
    }
    // From here the object owns the descriptor; before this point a failure has to close it
    // directly.
    auto* file = new (raw) OruLocalFile(fd);
    *out = OruSharedRef<OruLocalFile>::Make(file, &DeleteLocalFile);
    if (!*out) {
        // Also closes `fd` through the destructor, so a separate close here would be a second one.
        DeleteLocalFile(file);
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

OruLocalFile::~OruLocalFile() { Close(); }

int32_t OruLocalFile::Read(void* buffer, uint32_t size, uint32_t* done) {
    return Transfer(&qelplatform::ReadHost, fd_, buffer, size, done);
}

int32_t OruLocalFile::Write(const void* buffer, uint32_t size, uint32_t* done) {
    return Transfer(&qelplatform::WriteHost, fd_, buffer, size, done);
}

int32_t OruLocalFile::GetSize(uint64_t* size) {
    if (size == nullptr) {
        return kOruErrorInvalidArgument;
    }
    if (fd_ < 0) {
        return kOruErrorState;
    }
    struct stat st;
    // Asks the host on each call, so the size follows writes, and the file position does not move.
    if (fstat(fd_, &st) != 0) {
        return kOruErrorIo;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return kOruOk;
}

int32_t OruLocalFile::Seek(int64_t offset, int32_t origin, uint64_t* position) {
    if (fd_ < 0) {
        return kOruErrorState;
    }
    int whence;
    if (!qelplatform::SeekOriginToPosix(origin, &whence)) {
        return kOruErrorInvalidArgument;
    }
    off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    // The host refuses, for example, a seek to before the start of the file.
    if (at < 0) {
        return kOruErrorInvalidArgument;
    }
    if (position != nullptr) {
        *position = static_cast<uint64_t>(at);
    }
    return kOruOk;
}

int32_t OruLocalFile::Close() {
    // Makes a repeated Close harmless, including the one the destructor issues after an explicit
    // call.
    if (fd_ < 0) {
        return kOruOk;
    }
    int rc = ::close(fd_);
    // Forgotten even when close fails: the number may already be free for reuse, and a retry could
    // close someone else's file.
    fd_ = -1;
    return rc == 0 ? kOruOk : kOruErrorIo;
}

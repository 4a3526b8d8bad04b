// Iofilemgr_*: read, write, seek and close on the kernel's file ids.
#include "platform/iofilemgr/iofilemgr.h"

#include <unistd.h>

#include <cerrno>

#include "platform/kernel/files_internal.h"

namespace {

constexpr uint32_t kMaxTransfer = 0x7FFFFFFF;

}  // namespace

int32_t Iofilemgr_Read(int32_t fileId, void* buffer, uint32_t size) {
    int fd;
    if (!qelplatform::LookUpFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    if (buffer == nullptr && size > 0) {
        return kLibKernelErrorIllegalArgument;
    }
    ssize_t n;
    do {
        n = read(fd, buffer, size > kMaxTransfer ? kMaxTransfer : size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? qelplatform::ErrnoStatus(errno) : static_cast<int32_t>(n);
}

int32_t Iofilemgr_Write(int32_t fileId, const void* buffer, uint32_t size) {
    int fd;
    if (!qelplatform::LookUpFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    if (buffer == nullptr && size > 0) {
        return kLibKernelErrorIllegalArgument;
    }
    ssize_t n;
    do {
        n = write(fd, buffer, size > kMaxTransfer ? kMaxTransfer : size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? qelplatform::ErrnoStatus(errno) : static_cast<int32_t>(n);
}

int64_t Iofilemgr_Seek(int32_t fileId, int64_t offset, int32_t whence) {
    int fd;
    if (!qelplatform::LookUpFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    int posixWhence;
    switch (whence) {
        case 0: posixWhence = SEEK_SET; break;
        case 1: posixWhence = SEEK_CUR; break;
        case 2: posixWhence = SEEK_END; break;
        default: return kLibKernelErrorIllegalArgument;
    }
    off_t position = lseek(fd, static_cast<off_t>(offset), posixWhence);
    return position < 0 ? qelplatform::ErrnoStatus(errno) : static_cast<int64_t>(position);
}

int32_t Iofilemgr_Close(int32_t fileId) {
    int fd;
    if (!qelplatform::ReleaseFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    return close(fd) == 0 ? 0 : qelplatform::ErrnoStatus(errno);
}

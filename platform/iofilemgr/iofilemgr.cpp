// Iofilemgr_*: read, write, seek and close on the kernel's file ids.
#include "platform/iofilemgr/iofilemgr.h"

#include <unistd.h>

#include <cerrno>

#include "platform/kernel/files_internal.h"

namespace {

// Read and write: the id's descriptor, then one host transfer.
template <class Buffer>
int32_t Transfer(ssize_t (*host)(int, Buffer, uint32_t), int32_t fileId, Buffer buffer,
                 uint32_t size) {
    int fd;
    if (!qelplatform::LookUpFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    // The id is checked first, so a bad id with a null buffer reports the id. A null buffer with
    // size 0 is let through to the host.
    if (buffer == nullptr && size > 0) {
        return kLibKernelErrorIllegalArgument;
    }
    ssize_t n = host(fd, buffer, size);
    // One transfer only, with no loop: the count may be smaller than size, and the caller must
    // continue from there. errno is read straight after the host call, before anything can change
    // it.
    return n < 0 ? qelplatform::ErrnoStatus(errno) : static_cast<int32_t>(n);
}

}  // namespace

int32_t Iofilemgr_Read(int32_t fileId, void* buffer, uint32_t size) {
    return Transfer(&qelplatform::ReadHost, fileId, buffer, size);
}

int32_t Iofilemgr_Write(int32_t fileId, const void* buffer, uint32_t size) {
    return Transfer(&qelplatform::WriteHost, fileId, buffer, size);
}

int64_t Iofilemgr_Seek(int32_t fileId, int64_t offset, int32_t whence) {
    int fd;
    if (!qelplatform::LookUpFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    int posixWhence;
    // An unknown whence is refused before lseek, so the position stays as it was.
    if (!qelplatform::SeekOriginToPosix(whence, &posixWhence)) {
        return kLibKernelErrorIllegalArgument;
    }
    off_t position = lseek(fd, static_cast<off_t>(offset), posixWhence);
    return position < 0 ? qelplatform::ErrnoStatus(errno) : static_cast<int64_t>(position);
}

int32_t Iofilemgr_Close(int32_t fileId) {
    int fd;
    // The id is given up before the descriptor is closed, so it is gone even when close reports an
    // error.
    if (!qelplatform::ReleaseFile(fileId, &fd)) {
        return kLibKernelErrorBadFileId;
    }
    return close(fd) == 0 ? 0 : qelplatform::ErrnoStatus(errno);
}

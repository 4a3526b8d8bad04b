/*
 * Wraps the platform's file and allocation calls so that the stream layer sees plain results:
 * failures of open, read, seek and status all become -1, whatever code the platform gave. Reads
 * and writes loop over partial transfers until the request is met or the platform stops. No state
 * is kept here; the caller owns each file id and block and hands it back through FileClose or
 * BufferFree.
 */
#include "mime/stream_file.h"

#include "platform/iofilemgr/iofilemgr.h"
#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

namespace mime::detail {
namespace {

// The platform's open flags and modes: read, and write with create and
// without truncation (bytes beyond what is written keep their content).
constexpr uint32_t kReadFlags = 0x10001;
constexpr uint32_t kReadMode = 0x100;
constexpr uint32_t kWriteFlags = 0x10202;
constexpr uint32_t kWriteMode = 0x187;
constexpr size_t kAlignment = 64;
constexpr uint64_t kMaxCall = 0x40000000;  // bytes per platform call

}  // namespace

// An id of 0 is reported as -1 like the negative ones, so a successful open gives a positive id.
int32_t FileOpenRead(const char* path) {
    int32_t id = LibKernel_OpenFile(path, kReadFlags, kReadMode);
    return id > 0 ? id : -1;
}

int32_t FileOpenWrite(const char* path) {
    int32_t id = LibKernel_OpenFile(path, kWriteFlags, kWriteMode);
    return id > 0 ? id : -1;
}

void FileClose(int32_t file) {
    (void)Iofilemgr_Close(file);
}

int64_t FileReadFully(int32_t file, void* buffer, uint64_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t got = 0;
    while (got < n) {
        // Large requests are split so that each count fits the signed 32-bit result: 0x50000000
        // bytes become calls of 0x40000000 and 0x10000000.
        uint64_t want = n - got < kMaxCall ? n - got : kMaxCall;
        int32_t r = Iofilemgr_Read(file, out + got, static_cast<uint32_t>(want));
        // An error discards the count of earlier calls, unlike in FileWriteFully; only the end of
        // the file gives a short count.
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(got);
}

int64_t FileWriteFully(int32_t file, const void* buffer, uint64_t n) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t took = 0;
    while (took < n) {
        uint64_t want = n - took < kMaxCall ? n - took : kMaxCall;
        int32_t r = Iofilemgr_Write(file, in + took, static_cast<uint32_t>(want));
        // Bytes already taken outweigh a later error and are returned as a short count. With none
        // taken, an error gives -1 and a refusal of 0 gives 0.
        if (r <= 0)
            return took > 0 ? static_cast<int64_t>(took) : (r < 0 ? -1 : 0);
        took += static_cast<uint64_t>(r);
    }
    return static_cast<int64_t>(took);
}

int64_t FileSeek(int32_t file, int64_t offset, int32_t whence) {
    int64_t r = Iofilemgr_Seek(file, offset, whence);
    return r < 0 ? -1 : r;
}

int32_t FileStatSize(const char* path, uint64_t* size) {
    if (path == nullptr || size == nullptr)
        return -1;
    LibKernelFileStat stat{};
    if (LibKernel_GetFileStat(path, &stat) != 0)
        return -1;
    *size = stat.size;
    return 1;
}

void* BufferAlloc(uint64_t size) {
    return Oru_memalign(kAlignment, static_cast<size_t>(size));
}

// Accepts null, which the search window's destructor relies on when its allocation failed or was
// never made.
void BufferFree(void* block) {
    if (block != nullptr)
        Oru_free(block);
}

}  // namespace mime::detail

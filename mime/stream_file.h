// The file calls the stream layer makes, in one place: open, read, write, seek
// and close of the platform's file manager, and the kernel's file status.
// Paths are device paths ("<device>:<rest>").
#pragma once

#include <cstdint>

namespace mime::detail {

// Opens for reading; a file id >= 0, or a negative value.
int32_t FileOpenRead(const char* path);
// Opens for writing, creating the file when missing and keeping its bytes.
int32_t FileOpenWrite(const char* path);
void FileClose(int32_t file);
// Reads until n bytes or the end of the file; bytes read, or -1.
int64_t FileReadFully(int32_t file, void* buffer, uint64_t n);
// Writes until n bytes are taken or the file refuses; bytes taken, or -1 when
// it took none.
int64_t FileWriteFully(int32_t file, const void* buffer, uint64_t n);
// New absolute position, or -1. whence: 0 start, 1 current, 2 end.
int64_t FileSeek(int32_t file, int64_t offset, int32_t whence);
// 1 with the size, or -1 when the status can't be read.
int32_t FileStatSize(const char* path, uint64_t* size);

// The C-style allocator, 64-byte aligned.
void* BufferAlloc(uint64_t size);
void BufferFree(void* block);

}  // namespace mime::detail

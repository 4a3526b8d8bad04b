// QelIofilemgr: read, write, seek and close of files opened with
// LibKernel_OpenFile (platform/kernel/kernel.h) (stand-in).
//
// Contract:
// - A file id is the positive value LibKernel_OpenFile returned. Ids are small
//   entries of a handle table: an id that was never opened or is already closed
//   answers kLibKernelErrorBadFileId and touches no file.
// - Results are byte counts (>= 0) or kernel error codes (< 0): POSIX errors
//   come back as 0x80010000 | errno.
// - Counts above 0x7FFFFFFF bytes are cut to that many; a short read or write
//   is not an error.
#pragma once

#include <cstdint>

#include "platform/kernel/kernel.h"

// Reads up to `size` bytes; 0 at the end of the file.
[[nodiscard]] int32_t Iofilemgr_Read(int32_t fileId, void* buffer, uint32_t size);
// Writes up to `size` bytes; returns the count taken.
[[nodiscard]] int32_t Iofilemgr_Write(int32_t fileId, const void* buffer, uint32_t size);
// whence 0 start, 1 current, 2 end; the new position, or an error code
// (sign-extended, so always negative).
[[nodiscard]] int64_t Iofilemgr_Seek(int32_t fileId, int64_t offset, int32_t whence);
// 0 or an error code; the id is free again either way.
int32_t Iofilemgr_Close(int32_t fileId);

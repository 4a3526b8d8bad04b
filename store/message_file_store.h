// File, number and text helpers of the message file store. Paths are device
// paths; every helper answers a CacheStatus (1, 0x80, 0x400, 0x800, 0x1000)
// and reports an allocation failure as a failure.
#pragma once

#include "store/cache_status.h"
#include "store/store_types.h"

#include <cstdint>

namespace store {

// 1 when the file's status can be read, else 0 (also when the status could
// not be asked for want of memory).
int FileExists(const Text& path);
// 1, 0x80 or 0x1000; size is UINT32_MAX unless the answer is 1.
CacheStatus GetFileSizeByPath(const Text& path, uint32_t& size);
// The whole file, or its first n bytes. Reading stops at end of file even
// when the file shrank after its size was taken.
CacheStatus ReadFileText(const Text& path, Text& out);
CacheStatus ReadFileBytes(const Text& path, Text& out, uint32_t n);
// 1, 0x80, 0x800 (exists and overwrite not asked).
CacheStatus WriteFileText(const Text& path, const Text& text, bool overwrite);
// 1, 0x80, 0x400, 0x800, 0x1000; a failed copy leaves no target behind.
CacheStatus CopyFile(const Text& source, const Text& target, bool overwrite);

// Creates "ur0:mail", "ur0:mail/temporary" and "ur0:user/00/wubmsg" (with
// the folders above it); existing ones count as made. 1, or 0 when one could
// not be made.
int CreateMailDirectories();

void FormatIntText(Text& out, int32_t value);
void FormatUIntText(Text& out, uint32_t value);
void FormatInt64Text(Text& out, int64_t value);
void FormatUInt64Text(Text& out, uint64_t value);
void FormatHex7Text(Text& out, uint32_t value);

// Appends text upper-cased; 0 for a null text, else 1.
int AppendUpperCase(const char* text, Text& out);
int CompareUpper(const char* a, const char* b);
int CompareUpperPrefix(const char* a, const char* b, size_t n);

}  // namespace store

// File operations of the cache store over the platform's kernel calls, on
// device paths ("mail0:/0000064/100.eml").
#pragma once

#include "store/store_types.h"

#include <cstdint>

namespace store {

enum class FileState { Exists, Missing, Error };

// Status of a file or directory; size is set when it exists.
FileState GetFileState(const Text& path, uint64_t* size = nullptr);
// Creates a directory; an existing one is no failure.
bool MakeDirectory(const Text& path);
// The host path behind a device path, for SQLite; false for a path the
// platform refuses.
bool HostPathOf(const Text& path, Text& hostPath);
// Reads at most maxBytes from the start of a file (all of it when maxBytes is
// 0) and stops at end of file, even when the file shrank after its status
// was read. Answers 1, 0x80 (status or read failed), 0x400 (open failed).
int ReadWholeFile(const Text& path, Text& out, uint64_t maxBytes);
// Writes bytes to path (created or truncated). Answers 1 or 0x80.
int WriteWholeFile(const Text& path, const Text& bytes);
bool RemoveFile(const Text& path);

}  // namespace store

// Test seam of the file stand-ins: a full disk for chosen files. Writes to a
// named file fail with the no-space error (ENOSPC; the file calls answer
// 0x8001001C) once a given number of bytes has been written to it, through
// LibKernel/Iofilemgr files and OruLocalFile alike.
#pragma once

#include <cstdint>

namespace qeltest {

// From now on, the file `name` takes `bytes` more bytes in all; the write
// that reaches the limit takes what is left of it, and every write after
// that takes none and fails with ENOSPC. `name` is a device path
// ("wd0:/attach/x.bin"), or a plain file name (no '/' and no ':') that
// stands for a file of that name in any folder. A rule for a name already
// given replaces it; at most 8 rules stand at once. False for a name that is
// neither, or a full table.
bool FailWritesAfter(const char* name, uint64_t bytes);
// Removes every rule; writes go to the disk again.
void ClearWriteFailures();
// Writes refused under the rule for `name` (0 when there is none).
uint64_t RefusedWriteCount(const char* name);

}  // namespace qeltest

// Test seam of the framework stand-in: the names its locks keep, and threads
// that cannot be made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

// From now on records every OruMutex, OruCond and OruRWLock made, as
// "<kind> <kept name>" with kind "mutex", "cond" or "rwlock".
void StartRecordingLockNames();
// Stops recording and returns what was recorded, in the order made.
std::vector<std::string> StopRecordingLockNames();

// The next `count` OruThread::Start calls (job-queue workers included) fail as
// if the host refused to make the thread; 0 ends the failures.
void FailNextThreadStarts(uint32_t count);

}  // namespace qeltest

// Switches behind the framework's test seam (platform/testing/oru_seam.h).
#pragma once

#include <cstdint>

namespace qelplatform {

// Called with the kind ("mutex", "cond", "rwlock") and the kept name of every
// lock as it is made; null removes the hook.
using LockNamedHook = void (*)(const char* kind, const char* name);
void SetLockNamedHook(LockNamedHook hook);

// The next `count` OruThread::Start calls fail as if the host refused to make
// the thread; 0 ends the failures.
void FailThreadStarts(uint32_t count);
// True (and one failure used up) when the calling Start must fail.
bool TakeThreadStartFailure();

}  // namespace qelplatform

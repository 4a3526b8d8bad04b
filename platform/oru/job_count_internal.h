// The count of jobs over every job queue of the process, for the host face.
#pragma once

#include <cstdint>

namespace qelplatform {

// Jobs queued or running on any OruJobQueue, each until its finish call has
// returned.
int32_t GetProcessJobCount();

}  // namespace qelplatform

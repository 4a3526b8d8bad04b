// Test seam of the work-directory mount (type 201, "wd0:").
#pragma once

#include <cstdint>

namespace qeltest {

// Work-directory mounts not yet unmounted.
int32_t WorkDirectoryMountCount();

}  // namespace qeltest

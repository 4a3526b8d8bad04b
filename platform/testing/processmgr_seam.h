// Test seam of the process query stand-in.
#pragma once

#include <cstdint>

namespace qeltest {

// What Processmgr_Unknown143BC4D6 answers from now on (0 by default).
void SetProcessQueryAnswer(int32_t answer);

}  // namespace qeltest

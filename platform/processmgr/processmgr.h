// QelProcessmgr: the one process query that the system makes (stand-in).
#pragma once

#include <cstdint>

extern "C" {

// Answers a platform setting about the calling process: 0 by default; tests
// set it through platform/testing/processmgr_seam.h. Callers use only whether
// it is zero.
int32_t Processmgr_Unknown143BC4D6(void);

}  // extern "C"

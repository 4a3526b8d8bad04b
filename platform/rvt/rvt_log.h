// The log behind the Rvt_* calls, for the host and the tests (not for the
// module). Entries are text lines:
//   uniform NAME FIRST COUNT v0 v1 ...
//   stream STREAM STRIDE
//   fragment-texture UNIT WxH | fragment-texture UNIT none
//   vertex-texture UNIT WxH | vertex-texture UNIT none
// and the framework's own drawing entries (bind, unbind, draw) written
// through RvtLog_Append. Floats print with %g.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The newest entries (at most 65,536) in order.
std::vector<std::string> RvtLog_Get();
// Entries appended since the log was made (also those already dropped).
uint64_t RvtLog_GetTotal();
void RvtLog_Clear();
// Appends one entry (cut to 255 bytes).
void RvtLog_Append(const char* entry);
// Entries kept at most.
inline constexpr uint32_t kRvtLogCapacity = 65536;

// The work area of common-dialog slot 5 and the caller's blocks it points
// to, built from the caller parameters in the host's low memory: the send
// request with its destination records, subject, data and icon path; the
// list key; the get-data request with its preview and data buffers.
#pragma once

#include <cstdint>
#include <string>

#include "tools/host/caller_params.h"
#include "tools/host/host_memory.h"

namespace host {

struct CallerBlocks {
    uint8_t* workArea = nullptr;
    uint8_t* preview = nullptr;
    uint32_t previewCapacity = 0;
    uint8_t* data = nullptr;
    uint32_t dataCapacity = 0;
};

// Builds everything for `mode`; false with a reason (a data file that
// cannot be read, memory that cannot be mapped).
bool BuildCallerBlocks(int32_t mode, const CallerParams& params, LowMemory& memory, CallerBlocks& out,
                       std::string& reason);

}  // namespace host

// The devices from which QelWubMailApi_AddAttachmentFile takes files: the
// caller's own storage, never the system's. A path that names another
// device could mail any file the shell can read (the mail storage, the
// system partitions). The list is process-wide and starts as "app0", "ux0",
// "ud0", "uma0", "imc0", "host0".
#pragma once

#include <cstdint>

namespace mailapi {

inline constexpr uint32_t kMaxAttachmentDevices = 16;

// Replaces the list. -8 (the list unchanged) for more than 16 entries, a null
// array with a count above 0, an entry that is not a device name (1 to 15
// lower-case letters and digits), or one of the system's devices "ur0",
// "os0", "vs0", "vd0", "sa0", "tm0", "pd0" and the work directory "wd0".
// A count of 0 leaves no device: every attachment file is refused.
[[nodiscard]] int32_t SetAttachmentFileDevices(const char* const* devices, uint32_t count);
// Back to the starting list.
void ResetAttachmentFileDevices();

// True when the path is "<device>:<rest>" with the device on the list and a
// rest without control characters and without a ".." component.
[[nodiscard]] bool IsAttachmentFilePath(const char* path);

}  // namespace mailapi

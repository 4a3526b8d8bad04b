// The attachment directory that the start prepares: the work directory is
// mounted (mount type 201, "wd0:"), the proxy service names its
// service-side directory (method 0x8C), and the local directory is the
// mount point followed by that text without its "ur0:temp/attach" prefix.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

inline constexpr size_t kPathSize = 256;

// Mounts the work directory, asks the service for its directory and builds
// the local one. 0, or -1 with nothing left mounted.
[[nodiscard]] int32_t PrepareAttachmentDirectory(int32_t processId);
// Unmounts the work directory when it is mounted and forgets the texts.
void ReleaseAttachmentDirectory();

// "" until prepared.
[[nodiscard]] const char* ServiceAttachmentDirectory();
[[nodiscard]] const char* LocalAttachmentDirectory();
[[nodiscard]] const char* WorkMountPoint();

// The local directory of a service-side one: it must be "ur0:temp/attach"
// followed by "/" and one plain name (not "." or "..", no "/", no control
// characters), and the local directory with "/indexIcon.png" behind it
// must fit 255 bytes. 0 with `local` filled, or -1 (local "").
[[nodiscard]] int32_t BuildLocalAttachmentDirectory(const char* serviceDirectory,
                                                    const char* mountPoint,
                                                    char (&local)[kPathSize]);

}  // namespace mailapi

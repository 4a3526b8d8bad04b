// The one folder the mail API serves: "INBOX".
#pragma once

#include <cstdint>

namespace mailapi {

// The inbox test on a name of the string mode `mode`: exactly the five
// characters of "INBOX" in any letter case (UTF-16 units in mode 0, bytes in
// the 8-bit modes). False for null.
[[nodiscard]] bool IsInboxName(const void* name, int32_t mode);

}  // namespace mailapi

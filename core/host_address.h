// The host's records keep 32-bit address fields. The host places every block
// such a field names in the low 2 GiB of the address space, so the field holds
// the block's real address; this is the one place that turns it back into a
// pointer.
#pragma once

#include <cstdint>

namespace core {

// The pointer a 32-bit host address field holds; 0 gives null.
inline void* WidenHostAddress(uint32_t address) noexcept {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

}  // namespace core

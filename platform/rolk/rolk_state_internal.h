// The client's hooks into its seam state.
#pragma once

#include <cstdint>

namespace qelplatform {

// Counts one call of the operation; true with *code when the seam scripted
// this call to answer it.
bool RolkScripted(uint32_t operation, int32_t* code);
// Keeps the block (184 bytes) as its service's last one.
void RolkRecordBlock(const uint8_t* block);

}  // namespace qelplatform

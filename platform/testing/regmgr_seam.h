// Test seam of the registry stand-in.
#pragma once

#include <cstdint>

namespace qeltest {

enum class RegistryCall : int32_t { KeysInfo = 0, GetInt = 1, SetInt = 2 };

// The next `count` calls of that kind answer `code` (count 0 ends it).
void FailRegistryCalls(RegistryCall call, int32_t code, int32_t count = 1);
// Changes a key's type in the key file; 0 or an error code.
int32_t SetRegistryKeyType(const char* category, const char* name, uint32_t type);

}  // namespace qeltest

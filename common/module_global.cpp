/*
 * Runs a table of build functions until one fails; a count of zero or less gives kOruOk.
 */
#include "common/module_global.h"

namespace common {

int32_t StartModuleGlobalList(const ModuleGlobalEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t rc = entries[i].build();
        if (rc != kOruOk) {
            return rc;
        }
    }
    return kOruOk;
}

}  // namespace common

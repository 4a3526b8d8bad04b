// The module globals the dialog core's tests need, built once per test
// program in the module's order (trace, image cache, then the dialog's).
#pragma once

#include <cstdint>

#include "core/dialog_globals.h"
#include "core/image_cache.h"
#include "core/trace.h"

namespace core {

// 0, or the first failure; later calls answer the first call's result.
inline int32_t StartDialogTestGlobals() {
    static const int32_t rc = [] {
        int32_t r = StartTraceGlobals();
        if (r == 0) {
            r = StartImageCacheGlobals();
        }
        return r != 0 ? r : StartDialogGlobals();
    }();
    return rc;
}

}  // namespace core

/*
 * Holds the process-wide string modes in two atomics and maps a mode to its charset id, a mapping
 * that SetStringModes also uses as its validity check.
 */
#include "mailapi/string_mode.h"

#include <atomic>

namespace mailapi {

namespace {

// Read by every operation on any thread, written by SetStringMode and the
// start: atomics, constant-initialised.
std::atomic<int32_t> g_conversionMode{MAILAPI_STRING_MODE_UTF16};
std::atomic<int32_t> g_argumentCopyMode{MAILAPI_STRING_MODE_UTF16};

}  // namespace

int32_t GetConversionMode() {
    return g_conversionMode.load(std::memory_order_acquire);
}

int32_t GetArgumentCopyMode() {
    return g_argumentCopyMode.load(std::memory_order_acquire);
}

int32_t SetStringModes(int32_t mode) {
    // Charset 0 marks an unknown mode: 3 falls to the default case and is refused before either
    // store, so both modes keep their values.
    if (CharsetOfStringMode(mode) == 0) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    g_conversionMode.store(mode, std::memory_order_release);
    g_argumentCopyMode.store(mode, std::memory_order_release);
    return MAILAPI_OK;
}

uint32_t CharsetOfStringMode(int32_t mode) {
    switch (mode) {
        case MAILAPI_STRING_MODE_UTF16:
            return 1;
        case MAILAPI_STRING_MODE_UTF8:
            return 2;
        case MAILAPI_STRING_MODE_SJIS:
            return 8;
        default:
            return 0;
    }
}

}  // namespace mailapi

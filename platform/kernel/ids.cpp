// Thread and process ids, delays, the open id setting and the random word.
#include "platform/kernel/kernel.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel/kernel_internal.h"
#include "platform/oru/time_internal.h"

namespace {

// Answers identity and randomness requests from settings that can be overridden at run time. The
// open id comes from the override if one is set, then from the environment, then from a built-in
// default; the override is guarded by a mutex because its flag and 16 bytes must change together.
// Random words come from the system unless SetRandomWords has switched them to a fixed sequence
// kept in three atomics.
std::mutex gOpenIdLock;
bool gOpenIdSet = false;
LibKernelOpenId gOpenId;

std::atomic<bool> gRandomFixed{false};
std::atomic<uint32_t> gRandomNext{0};
std::atomic<uint32_t> gRandomStep{0};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte: "5A" gives 5 * 16 + 10 = 90. A bad digit partway leaves the earlier
// bytes of *out already overwritten, so the caller must fill it again after a false result, as
// LibKernel_GetOpenId does with its default.
bool ParseOpenId(const char* text, LibKernelOpenId* out) {
    if (text == nullptr || std::strlen(text) != 32) {
        return false;
    }
    for (int k = 0; k < 16; ++k) {
        int hi = HexValue(text[2 * k]);
        int lo = HexValue(text[2 * k + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out->data[k] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

namespace qelplatform {

void SetOpenId(const LibKernelOpenId* openId) {
    std::lock_guard<std::mutex> hold(gOpenIdLock);
    gOpenIdSet = openId != nullptr;
    if (openId != nullptr) {
        gOpenId = *openId;
    }
}

void SetRandomWords(bool fixed, uint32_t first, uint32_t step) {
    gRandomNext.store(first);
    gRandomStep.store(step);
    // Stored last, so a reader that sees the switch to fixed words also sees the new first value
    // and step.
    gRandomFixed.store(fixed);
}

}  // namespace qelplatform

int32_t LibKernel_GetThreadId() { return static_cast<int32_t>(syscall(SYS_gettid)); }

int32_t Threadmgr_GetProcessId() { return static_cast<int32_t>(getpid()); }

int32_t LibKernel_DelayThread(uint32_t microseconds) {
    qelplatform::SleepMicroseconds(microseconds);
    return 0;
}

int32_t LibKernel_GetOpenId(LibKernelOpenId* openId) {
    if (openId == nullptr) {
        return kLibKernelErrorIllegalArgument;
    }
    {
        std::lock_guard<std::mutex> hold(gOpenIdLock);
        if (gOpenIdSet) {
            *openId = gOpenId;
            return 0;
        }
    }
    if (ParseOpenId(std::getenv("QEL_OPEN_ID"), openId)) {
        return 0;
    }
    // The stand-in console's own id.
    static const uint8_t kDefault[16] = {0x51, 0x45, 0x4c, 0x00, 0x6d, 0x73, 0x67, 0x64,
                                         0x6c, 0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(openId->data, kDefault, sizeof(kDefault));
    return 0;
}

uint32_t LibKernel_GetRandomWord() {
    if (gRandomFixed.load()) {
        // fetch_add returns the value before the addition: first 10 and step 3 give 10, 13, 16,
        // wrapping modulo 2^32.
        return gRandomNext.fetch_add(gRandomStep.load());
    }
    uint32_t value = 0;
    if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
        // The monotonic clock's low bits still change from call to call.
        value = static_cast<uint32_t>(qelplatform::MonotonicMicroseconds() * 2654435761u);
    }
    return value;
}

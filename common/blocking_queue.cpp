/*
 * Helpers for the queue template that do not depend on its level count: building object names and
 * turning a deadline into a wait time.
 */
#include "common/blocking_queue.h"

namespace common {
namespace detail {

QueueObjectName MakeQueueObjectName(const char* name, const char* suffix) {
    QueueObjectName out;
    (void)Oru_snprintf(out.text, sizeof out.text, "%s%s", name != nullptr ? name : "", suffix);
    return out;
}

uint32_t RemainingMicroseconds(std::chrono::steady_clock::time_point deadline) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
        return 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    // Less than a microsecond truncates to 0, which WaitOn would take for an expired deadline.
    if (left < 1) {
        return 1;
    }
    return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
}

}  // namespace detail
}  // namespace common

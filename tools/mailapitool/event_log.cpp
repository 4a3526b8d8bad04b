/*
 * Hands events from the callback to the steps that wait for them. KeepEvent appends a copy to a
 * list, and WaitForEvent searches that list from the start under the same lock, again after each
 * arrival. Entries are not removed, so a wait also finds an event that came before it began.
 */
#include "tools/mailapitool/event_log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace mailapitool {

namespace {

constexpr uint32_t kMaxPayloadKept = 1 << 20;

std::mutex g_lock;
std::condition_variable g_arrived;
std::vector<KeptEvent> g_events;

}  // namespace

void KeepEvent(const mailapi::MailApiEvent* event) {
    KeptEvent kept;
    kept.event = *event;
    // The pointer belongs to the caller's event, so it is cleared and the bytes are copied
    // instead, up to 1 MiB.
    kept.event.payload = 0;
    if (event->payload != 0 && event->opcode != mailapi::MAILAPI_OP_GET_PART_TYPE_ASYNC) {
        const uint32_t length =
            event->payloadLength < kMaxPayloadKept ? event->payloadLength : kMaxPayloadKept;
        kept.payload.assign(reinterpret_cast<const char*>(event->payload), length);
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.push_back(std::move(kept));
    g_arrived.notify_all();
}

bool WaitForEvent(uint32_t requestId, const std::function<bool(const KeptEvent&)>& done,
                  int64_t timeoutMs, KeptEvent* out) {
    std::unique_lock<std::mutex> hold(g_lock);
    auto find = [&] {
        for (const KeptEvent& kept : g_events) {
            if (kept.event.requestId == requestId && done(kept)) {
                *out = kept;
                return true;
            }
        }
        return false;
    };
    return g_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), find);
}

}  // namespace mailapitool

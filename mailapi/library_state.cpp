/*
 * Holds the process-wide flags and ids that the start, stop and cancel paths pass between threads.
 * Writes release and reads acquire, so a thread that sees the started flag set also sees what the
 * setting thread wrote before it.
 */
#include "mailapi/library_state.h"

#include <atomic>

namespace mailapi {

namespace {

std::atomic<bool> g_started{false};
std::atomic<bool> g_stopping{false};
std::atomic<int32_t> g_processId{0};
std::atomic<uint32_t> g_lastSendRequestId{0};
// Starts at 0, the no-handle value, so a query before the first send finds no builder.
std::atomic<MailApiBuilderHandle> g_lastSendBuilder{0};

}  // namespace

bool IsStarted() {
    return g_started.load(std::memory_order_acquire);
}

void SetStarted(bool started) {
    g_started.store(started, std::memory_order_release);
}

bool BeginStop() {
    // The exchange yields the previous mark, so of two racing callers one gets true; without a
    // later EndStop, further calls keep getting false.
    return !g_stopping.exchange(true, std::memory_order_acq_rel);
}

void EndStop() {
    g_stopping.store(false, std::memory_order_release);
}

int32_t CallerProcessId() {
    return g_processId.load(std::memory_order_acquire);
}

void SetCallerProcessId(int32_t processId) {
    g_processId.store(processId, std::memory_order_release);
}

void RecordSend(uint32_t requestId, MailApiBuilderHandle builder) {
    g_lastSendRequestId.store(requestId, std::memory_order_release);
    g_lastSendBuilder.store(builder, std::memory_order_release);
}

uint32_t LastSendRequestId() {
    return g_lastSendRequestId.load(std::memory_order_acquire);
}

MailApiBuilderHandle LastSendBuilder() {
    return g_lastSendBuilder.load(std::memory_order_acquire);
}

}  // namespace mailapi

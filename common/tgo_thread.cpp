/*
 * Start hands the argument to the new thread, where Trampoline passes it to Run and publishes the
 * returned value for GetResult. Stop blocks until the body returns, so a body that ignores the
 * exit request holds up its caller.
 */
#include "common/tgo_thread.h"

namespace common {

TgoThread::TgoThread(const char* name, uint32_t priority, uint32_t stackSize)
    : OruThread(priority, stackSize, name, 0), name_(name) {}

TgoThread::~TgoThread() {
    if (OruThread::IsRunning()) {
        OruThread::RequestExit();
        (void)OruThread::Join();
    }
    result_.store(0, std::memory_order_relaxed);
}

void TgoThread::Trampoline() {
    result_.store(Run(argument_), std::memory_order_release);
}

Result TgoThread::Start(uintptr_t argument) {
    if (OruThread::IsRunning()) {
        return Result(kThreadAlreadyRunning);
    }
    // Both stores come before the start because the new thread may already read the argument, or
    // even finish, before OruThread::Start returns.
    argument_ = argument;
    result_.store(0, std::memory_order_relaxed);
    if (OruThread::Start() != kOruOk) {
        return Result(kThreadStartFailed);
    }
    return Result();
}

Result TgoThread::Stop() {
    RequestExit();
    (void)Join();
    return Result();
}

void TgoThread::RequestExit() {
    OruThread::RequestExit();
}

Result TgoThread::Join() {
    return Result(OruThread::Join());
}

int32_t TgoThread::GetResult() const {
    return result_.load(std::memory_order_acquire);
}

}  // namespace common

// TgoThread: a thread with a body of its own over the framework thread. A
// subclass supplies Run; the wrapper starts it once with one argument, keeps
// its result, and stops it by an exit request followed by a join.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/framework_object.h"
#include "common/result.h"
#include "platform/oru/oru.h"

namespace common {

// Start while the thread runs.
inline constexpr int32_t kThreadAlreadyRunning = StatusCode(0x80af0020u);
// The framework could not start the thread.
inline constexpr int32_t kThreadStartFailed = StatusCode(0x80af0040u);

class TgoThread : public OruThread, public FrameworkObject {
  public:
    // The name is kept (not copied) and handed to the framework thread.
    TgoThread(const char* name, uint32_t priority, uint32_t stackSize);
    // A body still running is asked to end and joined before the object goes,
    // so it never works on freed memory. Subclasses whose body uses their own
    // fields stop the thread in their own destructor.
    ~TgoThread() override;

    // The entry the framework calls on the new thread: result = Run(argument).
    virtual void Trampoline();
    // 0; kThreadAlreadyRunning while the thread runs (nothing changes);
    // kThreadStartFailed when the framework cannot start it (the argument
    // stays stored, the result 0).
    [[nodiscard]] virtual Result Start(uintptr_t argument);
    // RequestExit, then Join; always 0.
    virtual Result Stop();
    // Sets the exit request that IsExitRequested reports to the body.
    virtual void RequestExit();
    // Waits until the body has returned.
    virtual Result Join();
    // What Run returned; 0 before the first run ends.
    virtual int32_t GetResult() const;
    // The thread's body.
    virtual int32_t Run(uintptr_t argument) = 0;

    // Suspends the calling thread (milliseconds).
    static void Sleep(uint32_t milliseconds) { OruThread::Sleep(milliseconds); }
    bool IsExitRequested() const { return OruThread::IsExitRequested(); }
    const char* GetThreadName() const noexcept { return name_; }
    uintptr_t GetArgument() const noexcept { return argument_; }

    using FrameworkObject::operator new;
    using FrameworkObject::operator delete;

  protected:
    void ThreadMain() override { Trampoline(); }

  private:
    const char* name_;
    uintptr_t argument_ = 0;
    std::atomic<int32_t> result_{0};
};

}  // namespace common

// How a cache query learns that it is to end: the running worker's cancel
// byte (set by QelWubMailApi_CancelSearch and the other cancels) or the
// library's stop. A scope names the worker for the statements run on its
// thread; the cache store asks between the steps of its busy waits and of
// its statements, so a locked database or a long statement gives way within
// a few milliseconds.
#pragma once

#include "mailapi/cancel_flags.h"

#include <cstdint>

namespace mailapi {

class QueryCancelScope {
  public:
    explicit QueryCancelScope(uint32_t workerIndex);
    ~QueryCancelScope();
    QueryCancelScope(const QueryCancelScope&) = delete;
    QueryCancelScope& operator=(const QueryCancelScope&) = delete;

  private:
    uint32_t previous_;
};

// True inside a scope when its worker was asked to cancel, or Stop runs.
[[nodiscard]] bool QueryCancelRequested();

// Runs a store call inside the Search worker's scope; its status.
template <typename Run>
auto Cancellable(Run&& run) {
    QueryCancelScope scope(kWorkerSearch);
    return run();
}

}  // namespace mailapi

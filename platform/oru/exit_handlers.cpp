// Exit handlers: registered in order at module start, run in reverse order by
// module stop.
#include "platform/oru/oru.h"

#include <mutex>
#include <vector>

namespace {

struct Handler {
    void (*function)(void*);
    void* argument;
};

std::mutex& HandlerLock() {
    static std::mutex lock;
    return lock;
}

std::vector<Handler>& Handlers() {
    static std::vector<Handler> handlers;
    return handlers;
}

}  // namespace

int32_t Oru_RegisterExitHandler(void (*handler)(void* argument), void* argument) {
    if (handler == nullptr) {
        return kOruErrorInvalidArgument;
    }
    std::lock_guard<std::mutex> hold(HandlerLock());
    try {
        Handlers().push_back(Handler{handler, argument});
    } catch (...) {
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

void Oru_RunExitHandlers() {
    // Each handler runs without the lock, so a handler may register or run
    // others; handlers added meanwhile run in this same pass.
    for (;;) {
        Handler next;
        {
            std::lock_guard<std::mutex> hold(HandlerLock());
            if (Handlers().empty()) {
                return;
            }
            next = Handlers().back();
            Handlers().pop_back();
        }
        next.function(next.argument);
    }
}

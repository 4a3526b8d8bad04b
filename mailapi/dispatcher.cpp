#include "mailapi/dispatcher.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/lifecycle_handlers.h"
#include "mailapi/mail_api.h"

#include <atomic>

namespace mailapi {

namespace {

struct DispatchEntry {
    uint32_t opcode;
    RequestHandler handler;
};

// One entry per opcode that has a handler.
constexpr DispatchEntry kHandlers[] = {
    {MAILAPI_OP_START, &HandleInitialise},
    {MAILAPI_OP_STOP, &HandleTerminate},
    {MAILAPI_OP_SET_STRING_MODE, &HandleSetStringMode},
    {MAILAPI_OP_GET_STRING_MODE, &HandleGetStringMode},
    {MAILAPI_OP_START_SESSION_FOR_SEARCH, &HandleStartSessionForSearch},
    {MAILAPI_OP_STOP_SESSION_FOR_SEARCH, &HandleStopSessionForSearch},
};

std::atomic<RequestHandler> g_testHandlers[kMailApiOpcodeCount];

RequestHandler HandlerOf(uint32_t opcode) {
    if (opcode < kMailApiOpcodeCount) {
        RequestHandler test = g_testHandlers[opcode].load(std::memory_order_acquire);
        if (test != nullptr) {
            return test;
        }
    }
    for (const DispatchEntry& entry : kHandlers) {
        if (entry.opcode == opcode) {
            return entry.handler;
        }
    }
    return nullptr;
}

}  // namespace

int32_t DispatchRequest(MailApiRequest* request) {
    ClearCancelByte(request->workerIndex);
    RequestHandler handler = HandlerOf(request->opcode);
    int32_t result = 0;
    if (handler != nullptr) {
        const bool getNew = request->opcode == MAILAPI_OP_GET_NEW_MESSAGES_BY_UID;
        if (getNew) {
            SetGetNewRunning(true);
        }
        result = handler(*request);
        if (getNew) {
            SetGetNewRunning(false);
        }
    }
    request->FreeCopies();
    return result;
}

void SetRequestHandlerForTesting(uint32_t opcode, RequestHandler handler) {
    if (opcode < kMailApiOpcodeCount) {
        g_testHandlers[opcode].store(handler, std::memory_order_release);
    }
}

}  // namespace mailapi

/*
 * Runs one request from start to finish: it drops an old cancel, looks up the handler by opcode,
 * calls it and frees the request's argument copies. The lookup tries a replaceable slot per opcode
 * first and then the constant table. Around a get-new request it also keeps the shared get-new
 * byte set, which other threads can read through IsGetNewRunning.
 */
#include "mailapi/dispatcher.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/invitations.h"
#include "mailapi/lifecycle_handlers.h"
#include "mailapi/mail_api.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/send_handler.h"

#include <atomic>

namespace mailapi {

namespace {

// Pairs an opcode with its handler. Several opcodes may name the same function, because a handler
// receives the whole request and not just its arguments.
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
    // Receiving: sessions, folders, new messages, flags; messages and parts;
    // the cache queries.
    {MAILAPI_OP_START_SESSION, &HandleStartSession},
    {MAILAPI_OP_STOP_SESSION, &HandleStopSession},
    {MAILAPI_OP_OPEN_SEARCH_SESSION, &HandleOpenSearchSession},
    {MAILAPI_OP_CLOSE_SEARCH_SESSION, &HandleCloseSearchSession},
    {MAILAPI_OP_SELECT_FOLDER, &HandleSelectFolder},
    {MAILAPI_OP_CHECK_SESSION, &HandleCheckSession},
    {MAILAPI_OP_EXAMINE_FOLDER, &HandleExamineFolder},
    {MAILAPI_OP_GET_NEW_MESSAGES_BY_UID, &HandleGetNewMessages},
    {MAILAPI_OP_MAIL_SET_FLAG, &HandleMailSetFlag},
    {MAILAPI_OP_SEND_GROUP_COMMAND, &HandleGroupCommand},
    {MAILAPI_OP_DELETE_MESSAGE, &HandleDeleteMessage},
    {MAILAPI_OP_GET_MESSAGE, &HandleGetMessage},
    {MAILAPI_OP_GET_PART_TYPE_ASYNC, &HandlePartOperation},
    {MAILAPI_OP_GET_PART_CHARSET_ASYNC, &HandlePartOperation},
    {MAILAPI_OP_GET_PART_TEXT_ASYNC, &HandlePartOperation},
    {MAILAPI_OP_GET_PART_TEXT_TO_BUFFER_ASYNC, &HandlePartOperation},
    {MAILAPI_OP_GET_PART_FILE_NAME_ASYNC, &HandlePartOperation},
    {MAILAPI_OP_SAVE_PART_TO_FILE_ASYNC, &HandlePartOperation},
    {MAILAPI_OP_SAVE_ATTACHMENT, &HandleSaveAttachment},
    {MAILAPI_OP_GET_FOLDER_LIST, &HandleGetFolderList},
    {MAILAPI_OP_TEST_FOLDER, &HandleTestFolder},
    {MAILAPI_OP_GET_MESSAGES_INFO, &HandleMessageList},
    {MAILAPI_OP_GET_MESSAGES_INFO_IN_FOLDER, &HandleMessageList},
    {MAILAPI_OP_GET_MESSAGES_INFO_COUNT, &HandleMessageCount},
    {MAILAPI_OP_GET_MESSAGES_INFO_COUNT_EX, &HandleMessageCount},
    {MAILAPI_OP_GET_MESSAGE_INFO, &HandleGetMessageInfo},
    {MAILAPI_OP_GET_GROUP_LIST, &HandleGetGroupList},
    {MAILAPI_OP_GET_GROUP_LIST_EX, &HandleGetGroupList},
    {MAILAPI_OP_GET_GROUP_MESSAGES_INFO, &HandleMessageList},
    {MAILAPI_OP_GET_GROUP_MESSAGES_INFO_EX, &HandleMessageList},
    {MAILAPI_OP_FIND_GROUP_BY_ID, &HandleFindGroupById},
    {MAILAPI_OP_FIND_GROUP_BY_MEMBERS, &HandleFindGroupByMembers},
    {MAILAPI_OP_SEND_MESSAGE, &HandleSendMessage},
    {MAILAPI_OP_SEARCH_INVITE, &HandleSearchInvite},
    {MAILAPI_OP_SEND_INVITE, &HandleSendInvite},
};

// Indexed directly by opcode, so every access needs the bound check against kMailApiOpcodeCount.
// Static storage starts the slots as null, which means "use the table". They are atomic because a
// slot may be replaced while a worker looks it up.
std::atomic<RequestHandler> g_testHandlers[kMailApiOpcodeCount];

RequestHandler HandlerOf(uint32_t opcode) {
    if (opcode < kMailApiOpcodeCount) {
        // The slot is loaded once into a local, so the pointer tested for null is the one returned
        // even if the slot is reset in between.
        RequestHandler test = g_testHandlers[opcode].load(std::memory_order_acquire);
        if (test != nullptr) {
            return test;
        }
    }
    // The first match wins, so a second entry for the same opcode would never be reached. The
    // order of the entries does not matter otherwise.
    for (const DispatchEntry& entry : kHandlers) {
        if (entry.opcode == opcode) {
            return entry.handler;
        }
    }
    return nullptr;
}

}  // namespace

int32_t DispatchRequest(MailApiRequest* request) {
    // This has to come before the handler runs: clearing any later could erase a cancel meant for
    // this very request. For a request with no worker of its own (index 3) the call does nothing.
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
            // Reset as soon as the handler returns, whatever its result, so a failed get-new does
            // not leave the byte at 1.
            SetGetNewRunning(false);
        }
    }
    // Reached with or without a handler, so an opcode nobody serves still releases its copies and
    // answers 0. A handler must not keep pointers into the copies beyond its return.
    request->FreeCopies();
    return result;
}

void SetRequestHandlerForTesting(uint32_t opcode, RequestHandler handler) {
    // An opcode out of range is ignored silently. A new handler takes effect at the next lookup; a
    // request already past HandlerOf finishes with the one it got.
    if (opcode < kMailApiOpcodeCount) {
        g_testHandlers[opcode].store(handler, std::memory_order_release);
    }
}

}  // namespace mailapi

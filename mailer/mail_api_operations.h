// The mail API as the mailer's jobs call it: one table of its operations.
// The default table calls the mail service client (mailapi/); tests put a
// scripted fake behind the same table, so every job runs against either.
//
// Each entry keeps the mail API's contract: posted operations return the
// request id (0 when the request could not be posted) and answer through the
// callback given to Start; synchronous and direct ones return their result.
// Handles (sessions, messages) are the mail API's small positive ids.
#pragma once

#include <cstdint>

#include "mailapi/mail_api.h"
#include "mailer/mail_api_content_operations.h"

namespace mailer {

using MailApiEvent = ::mailapi::MailApiEvent;
using MailApiCallback = ::mailapi::MailApiCallback;
using MailApiSessionHandle = ::mailapi::MailApiSessionHandle;

// Opcodes the framework's jobs use.
inline constexpr uint32_t kOpcodeStart = ::mailapi::MAILAPI_OP_START;
inline constexpr uint32_t kOpcodeSetStringMode = ::mailapi::MAILAPI_OP_SET_STRING_MODE;
inline constexpr uint32_t kOpcodeStartSession = ::mailapi::MAILAPI_OP_START_SESSION;
inline constexpr uint32_t kOpcodeStopSession = ::mailapi::MAILAPI_OP_STOP_SESSION;
inline constexpr uint32_t kOpcodeStartSessionForSearch =
    ::mailapi::MAILAPI_OP_START_SESSION_FOR_SEARCH;
inline constexpr uint32_t kOpcodeStopSessionForSearch =
    ::mailapi::MAILAPI_OP_STOP_SESSION_FOR_SEARCH;
inline constexpr uint32_t kOpcodeSelectFolder = ::mailapi::MAILAPI_OP_SELECT_FOLDER;
inline constexpr uint32_t kOpcodeTestFolder = ::mailapi::MAILAPI_OP_TEST_FOLDER;
// The message list, whose rows the job framework turns into MessageRecords.
inline constexpr uint32_t kOpcodeGetMessagesInfo = ::mailapi::MAILAPI_OP_GET_MESSAGES_INFO;

// The string mode the mailer runs the mail API in.
inline constexpr int32_t kMailApiStringModeUtf8 = ::mailapi::MAILAPI_STRING_MODE_UTF8;
// The session mode every start-session request passes.
inline constexpr int32_t kMailApiSessionMode = -1;

struct MailApiOperations {
    // 0: starts the library; the opcode-0 event reports its initialisation.
    uint32_t (*Start)(MailApiCallback callback, int32_t processId, int32_t serviceParameter);
    // 1: stops the library (direct).
    void (*Stop)();
    // The three cancels (direct): 0, -1 when not started, or the abort's
    // result.
    int32_t (*CancelReceive)();
    int32_t (*CancelSend)();
    int32_t (*CancelSearch)();
    // 5: 0, or -8 for a mode other than 0, 1 and 2 (direct).
    int32_t (*SetStringMode)(int32_t mode);
    // 7 and 8: a session of the Receive worker (posted; data 1 of the
    // opcode-7 event is the session handle).
    uint32_t (*StartSession)(int32_t mode, ::mailapi::MailApiSession* storage);
    uint32_t (*StopSession)(MailApiSessionHandle session);
    // 11 and 12: the search session of the Search worker (posted).
    uint32_t (*StartSessionForSearch)(int32_t mode, ::mailapi::MailApiSession* storage);
    uint32_t (*StopSessionForSearch)(MailApiSessionHandle session);
    // 14: selects a folder of the session (posted); the mailer selects
    // "INBOX", a text in the string mode.
    uint32_t (*SelectFolder)(MailApiSessionHandle session, const void* folder);
    // 15: 1 when the session is valid and the folder is "INBOX", else 0
    // (synchronous).
    int32_t (*TestFolder)(MailApiSessionHandle session, const void* folder);
    // The content jobs' operations.
    MailApiContentOperations content;
};

// The mail service client's own operations.
const MailApiOperations& DefaultMailApiOperations();

}  // namespace mailer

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

#if __has_include("mailapi/mail_api.h")
#include "mailapi/mail_api.h"
#define QEL_MAILER_HAS_MAILAPI 1
#endif

namespace mailer {

#ifdef QEL_MAILER_HAS_MAILAPI
using MailApiEvent = ::mailapi::MailApiEvent;
using MailApiCallback = ::mailapi::MailApiCallback;
#else
// The mail API's event record {request id, opcode, result, data 0, data 1,
// payload, payload length}; valid only during the callback.
struct MailApiEvent {
    uint32_t requestId;
    uint32_t opcode;
    int32_t result;
    int32_t data0;
    uint32_t data1;
    const void* payload;
    uint32_t payloadLength;
};
using MailApiCallback = void (*)(const MailApiEvent* event);
#endif

// Opcodes the framework's jobs use.
inline constexpr uint32_t kOpcodeStart = 0;
inline constexpr uint32_t kOpcodeSetStringMode = 5;
inline constexpr uint32_t kOpcodeStartSession = 7;
inline constexpr uint32_t kOpcodeStopSession = 8;
inline constexpr uint32_t kOpcodeStartSessionForSearch = 11;
inline constexpr uint32_t kOpcodeStopSessionForSearch = 12;
inline constexpr uint32_t kOpcodeSelectFolder = 14;
inline constexpr uint32_t kOpcodeTestFolder = 15;
// The message list, whose rows the job framework turns into MessageRecords.
inline constexpr uint32_t kOpcodeGetMessagesInfo = 19;

// The string mode the mailer runs the mail API in (UTF-8).
inline constexpr int32_t kMailApiStringModeUtf8 = 1;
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
    uint32_t (*StartSession)(int32_t mode, void* storage);
    uint32_t (*StopSession)(int32_t session);
    // 11 and 12: the search session of the Search worker (posted).
    uint32_t (*StartSessionForSearch)(int32_t mode, void* storage);
    uint32_t (*StopSessionForSearch)(int32_t session);
    // 14: selects a folder of the session (posted); the mailer selects
    // "INBOX".
    uint32_t (*SelectFolder)(int32_t session, const char* folder);
    // 15: 1 when the session is valid and the folder is "INBOX", else 0
    // (synchronous).
    int32_t (*TestFolder)(int32_t session, const char* folder);
};

// The mail service client's own operations.
const MailApiOperations& DefaultMailApiOperations();

}  // namespace mailer

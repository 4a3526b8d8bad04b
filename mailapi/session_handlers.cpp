// The session, folder, new-message and flag handlers of the Receive worker
// (opcodes 7-10, 14, 16-18, 68, 69, 72) and the operations that post them.
// Each ends with one event (get-new with one per new message and a final
// one); session set-up and tear-down run under the library mutex, which is
// released before the event.
#include "mailapi/attachment_directory.h"
#include "mailapi/event_delivery.h"
#include "mailapi/folder_name.h"
#include "mailapi/library_access.h"
#include "mailapi/library_state.h"
#include "mailapi/mail_api.h"
#include "mailapi/receive_handlers.h"
#include "mailapi/search_context.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"
#include "mailapi/session.h"
#include "mailapi/session_calls.h"
#include "mailapi/string_mode.h"
#include "mailapi/time_base.h"

#include "store/cache_database.h"

#include "platform/oru/oru.h"

#include <cstring>

namespace mailapi {

namespace {

// Flag bit 0 is the service's own; bits 1 to 7 pass.
constexpr uint32_t kSettableFlagBits = 0xFE;
// Lies inside kSettableFlagBits, so a caller can also set or clear it through the set-flag
// operation.
constexpr uint32_t kDeletedFlag = 0x08;
// 16 characters and the terminator. The longest 32-bit number, 4294967295, takes 10 digits and so
// fits as well.
constexpr uint32_t kUidTextSize = 17;

// The session record of an open (7) or search (9) session: the caller's
// storage, registered as a handle, or the built-in session.
MailApiSession* SessionStorage(MailApiSession* storage, MailApiSessionHandle* handle) {
    // Null storage selects the one built-in record, so all callers without storage share it. For
    // caller storage a registration that yields handle 0 makes the start fail as an invalid
    // argument.
    if (storage == nullptr) {
        *handle = kBuiltInSessionHandle;
        return &MailApiGlobals().mainSession;
    }
    *handle = RegisterHandle(storage);
    return *handle == 0 ? nullptr : storage;
}

// Steps 1 to 4 of a session start: the record is cleared and given its
// magic, and the service opens a session (0x01). The service's result (0
// online, 1 cached only) or a failure; *answer gets its session text.
int32_t OpenServiceSession(MailApiRequest& request, MailApiSession** opened,
                           MailApiSessionHandle* handle, ConnectAnswer* answer) {
    // Checked before any storage is registered or cleared, so a bad mode leaves an existing
    // session as it was and *opened null.
    if (ArgInt(request, 0) != -1) {
        return MAILAPI_ERROR_BAD_MODE;
    }
    MailApiSession* session = SessionStorage(ArgPointer<MailApiSession>(request, 1), handle);
    if (session == nullptr) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    // The clear must come first because it also wipes the mode and both arenas' cursors. The magic
    // is written last, so the handle does not resolve to a record that is still being filled.
    ClearSession(session);
    session->mode = -1;
    ArenaReset(&session->arenaA);
    ArenaReset(&session->arenaB);
    WriteMagic(session, MAILAPI_MAGIC_SESSION);
    *opened = session;
    uint8_t record[kConnectRecordSize];
    WriteConnectRecord(record, NextSequence(session), ServiceAttachmentDirectory(),
                       CallerProcessId());
    uint8_t bytes[kConnectAnswerSize] = {};
    uint32_t length = 0;
    const int32_t rc = ServiceRequest(kMethodConnect, record, sizeof record, bytes, sizeof bytes,
                                      kWorkerReceive, nullptr, &length);
    ReadConnectAnswer(ServiceAnswer{bytes, length}, answer);
    if (rc != MAILAPI_OK && rc != MAILAPI_RESULT_CACHE_ONLY) {
        return rc;
    }
    // Taken only when the service accepted the session. After a failure the id stays 0 from the
    // clear, and ValidSession rejects the handle.
    session->sessionId = answer->sessionId;
    return rc;
}

// Shared by opcodes 7 and 9, which differ only in where the cache handle comes from. The answer is
// declared outside the locked block because the event's payload points into its text, which must
// live until DeliverEvent returns.
int32_t StartSessionCommon(MailApiRequest& request, bool search) {
    MailApiEvent event = EventOf(request);
    ConnectAnswer answer{};
    {
        LibraryLock lock;
        MailApiSession* session = nullptr;
        MailApiSessionHandle handle = 0;
        int32_t result = OpenServiceSession(request, &session, &handle, &answer);
        if (session != nullptr && (result == MAILAPI_OK || result == MAILAPI_RESULT_CACHE_ONLY)) {
            if (search) {
                // A search session borrows the search context's cache handle and does not own it;
                // StopSessionCommon relies on this when it decides what to close.
                session->cache = MailApiGlobals().searchContext.cache;
            } else {
                store::CacheStatus status = store::CACHE_OK;
                session->cache = store::OpenCacheDatabase(store::kAccountKindMail, &status);
                if (session->cache == nullptr) {
                    // The service session is already open here. The result becomes the cache
                    // error, but the id stays set and the handle still goes out in data1, so the
                    // caller can stop the session; its null cache is then skipped.
                    result = MapCacheStatus(status);
                }
            }
            event.data1 = handle;
            event.payload = reinterpret_cast<uintptr_t>(answer.text);
            event.payloadLength = answer.textLength;
        }
        event.result = result;
    }
    DeliverEvent(&event);
    return event.result;
}

// Closes the cache first, then ends the service session, all under the library lock. The event is
// sent after the lock is released.
int32_t StopSessionCommon(MailApiRequest& request, bool search) {
    int32_t result = MAILAPI_OK;
    {
        LibraryLock lock;
        MailApiSession* session = ValidSession(ArgInt(request, 0));
        if (session == nullptr) {
            result = MAILAPI_ERROR_INVALID_SESSION;
        } else {
            // The search context's handle is shared: only its own close
            // closes it.
            store::CacheHandle shared = MailApiGlobals().searchContext.cache;
            if (!search && session->cache != nullptr && session->cache != shared) {
                (void)store::CloseCacheDatabase(session->cache);
            }
            // Cleared whatever the service answers, so a second stop of the same session cannot
            // close the cache handle twice.
            session->cache = nullptr;
            result = SendSessionMethod(session, kMethodEndSession, false, kNoWorker);
            // An ordinary session keeps its id when the service refuses, so the stop can be
            // repeated. A search session is given up in either case: its id becomes 0 and later
            // calls with the handle fail as an invalid session.
            if (result == MAILAPI_OK || search) {
                session->sessionId = 0;
            }
        }
    }
    DeliverRequestEvent(request, result);
    return result;
}

// Runs 0x0F {sequence, session id, 0, bits, clear, unique id} after a keep-alive.
int32_t SendFlagChange(MailApiSession* session, const char* uid, uint32_t bits, bool clear) {
    // The keep-alive takes a sequence number of its own. With the sequence at 4, it goes out as 5
    // and the flag record as 6, so the record must be written after it.
    SendKeepAlive(session, kWorkerReceive);
    uint8_t record[kFlagRecordSize];
    WriteFlagRecord(record, NextSequence(session), session->sessionId, bits, clear, uid);
    uint8_t answer[kWordAnswerSize] = {};
    return ServiceRequest(kMethodSetFlag, record, sizeof record, answer, sizeof answer,
                          kWorkerReceive, nullptr);
}

// A unique id the flag record carries whole: 1 to 16 characters.
bool UsableUid(const char* uid) {
    // The length limit refuses a longer id instead of letting a cut one reach the service, where
    // it could name another message.
    return uid != nullptr && uid[0] != 0 && std::strlen(uid) < kUidTextSize;
}

}  // namespace

int32_t HandleStartSession(MailApiRequest& request) {
    return StartSessionCommon(request, false);
}

int32_t HandleOpenSearchSession(MailApiRequest& request) {
    return StartSessionCommon(request, true);
}

int32_t HandleStopSession(MailApiRequest& request) {
    return StopSessionCommon(request, false);
}

int32_t HandleCloseSearchSession(MailApiRequest& request) {
    return StopSessionCommon(request, true);
}

// Accepts the inbox name and nothing else. No request goes to the service and no folder is
// remembered in the session, so later operations do not depend on this call.
int32_t HandleSelectFolder(MailApiRequest& request) {
    int32_t result = MAILAPI_OK;
    const void* name = ArgPointer<const void>(request, 1);
    if (ValidSession(ArgInt(request, 0)) == nullptr) {
        result = MAILAPI_ERROR_INVALID_SESSION;
    } else if (!IsInboxName(name, GetArgumentCopyMode())) {
        result = MAILAPI_ERROR_INVALID_FOLDER;
    }
    DeliverRequestEvent(request, result);
    return result;
}

// Looks only at the local record: a session that the service has dropped on its side still passes.
int32_t HandleCheckSession(MailApiRequest& request) {
    const int32_t result =
        ValidSession(ArgInt(request, 0)) != nullptr ? MAILAPI_OK : MAILAPI_ERROR_INVALID_SESSION;
    DeliverRequestEvent(request, result);
    return result;
}

// Asks the service about a folder by its UTF-8 name. The event carries the payload on failure too,
// with the name as the caller gave it and, when no request was made, both words 0.
int32_t HandleExamineFolder(MailApiRequest& request) {
    MailApiEvent event = EventOf(request);
    MailExamineAnswer payload{};
    const void* name = ArgPointer<const void>(request, 1);
    payload.name = name;
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    char utf8[kExamineNameSize] = {};
    int32_t result = MAILAPI_OK;
    if (session == nullptr) {
        result = MAILAPI_ERROR_INVALID_SESSION;
    } else if (IsEmptyText(name, GetArgumentCopyMode()) != 0) {
        result = MAILAPI_ERROR_INVALID_FOLDER;
    } else {
        // The lock covers the reset and use of arenaA, and ends before the service is called.
        // Texts handed out earlier from this arena are no longer valid after the reset.
        LibraryLock lock;
        ArenaReset(&session->arenaA);
        const void* converted = nullptr;
        result = ArenaCopyConverted(&converted, MAILAPI_STRING_MODE_UTF8, name,
                                    GetArgumentCopyMode(), &session->arenaA);
        const size_t n = TextByteLength(converted, MAILAPI_STRING_MODE_UTF8);
        // The conversion returns a byte count, not a status, so success is any value from 0 up. A
        // name must be shorter than the buffer to leave its terminator, which the zeroed array
        // supplies; the count is then replaced with MAILAPI_OK.
        if (result >= 0 && n >= sizeof utf8) {
            result = MAILAPI_ERROR_INVALID_FOLDER;
        } else if (result >= 0) {
            std::memcpy(utf8, converted, n);
            result = MAILAPI_OK;
        }
    }
    if (result == MAILAPI_OK) {
        SendKeepAlive(session, kWorkerReceive);
        uint8_t answer[kExamineAnswerSize] = {};
        uint32_t length = 0;
        // Form 2 is tried first, and any failure of it leads to form 1. Success with form 1 is
        // reported as MAILAPI_RESULT_CACHE_ONLY; when both fail, the result of form 1 stands. Each
        // try is a new record with its own sequence number.
        for (uint32_t form : {2u, 1u}) {
            uint8_t record[kExamineRecordSize];
            WriteExamineRecord(record, NextSequence(session), session->sessionId, form, utf8);
            // Bytes left by a failed first try must not be read as part of the second answer.
            std::memset(answer, 0, sizeof answer);
            result = ServiceRequest(kMethodExamine, record, sizeof record, answer, sizeof answer,
                                    kWorkerReceive, nullptr, &length);
            if (result == MAILAPI_OK) {
                result = form == 1 ? MAILAPI_RESULT_CACHE_ONLY : MAILAPI_OK;
                break;
            }
        }
        ReadExamineAnswer(ServiceAnswer{answer, length}, &payload.word1, &payload.word2);
    }
    event.result = result;
    event.payload = reinterpret_cast<uintptr_t>(&payload);
    event.payloadLength = sizeof payload;
    DeliverEvent(&event);
    return result;
}

// Runs in a fixed order: keep-alive, prepare, list, one event per entry, commit, final event. A
// failure in prepare or list ends the run with a single event and without the commit.
int32_t HandleGetNewMessages(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    // Only the low byte of the argument counts. The choice must be the same for the prepare and
    // list methods, so it is made once.
    const bool flagged = static_cast<uint8_t>(request.args[1]) != 0;
    if (session == nullptr) {
        DeliverRequestEvent(request, MAILAPI_ERROR_INVALID_SESSION);
        return MAILAPI_ERROR_INVALID_SESSION;
    }
    SendKeepAlive(session, kWorkerReceive);
    int32_t result = SendSessionMethod(
        session, flagged ? kMethodPrepareNewFlagged : kMethodPrepareNew, true, kNoWorker);
    if (result != MAILAPI_OK) {
        DeliverRequestEvent(request, result);
        return result;
    }
    uint8_t record[kSessionRecordSize];
    WriteSessionRecord(record, NextSequence(session), session->sessionId);
    uint8_t bytes[kNewListAnswerSize] = {};
    uint32_t length = 0;
    result = ServiceRequest(flagged ? kMethodNewListFlagged : kMethodNewList, record, sizeof record,
                            bytes, sizeof bytes, kWorkerReceive, nullptr, &length);
    if (result != MAILAPI_OK) {
        DeliverRequestEvent(request, result);
        return result;
    }
    NewEntry entries[kMaxNewEntries];
    const uint32_t count = ReadNewListAnswer(ServiceAnswer{bytes, length}, entries);
    int32_t lastValue = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // A UID is a 32-bit nz-number (RFC 3501 section 2.3.1.1): unsigned.
        char uid[kUidTextSize];
        const int32_t n = Oru_snprintf(uid, sizeof uid, "%u", entries[k].uid);
        MailApiEvent event = EventOf(request);
        // Positions count from 1, while the final event passes 0 in that place. Three new messages
        // give 1, 2, 3 and then 0.
        event.data0 = static_cast<int32_t>(k + 1);
        event.data1 = static_cast<int32_t>(entries[k].value);
        // Points to a buffer that lives for this turn of the loop, so the text is valid only
        // during DeliverEvent.
        event.payload = reinterpret_cast<uintptr_t>(uid);
        event.payloadLength = n > 0 ? static_cast<uint32_t>(n) : 0;
        DeliverEvent(&event);
        lastValue = event.data1;
    }
    // Sent after the entries are delivered. If it fails, the caller has already received them and
    // learns of the failure from the final event; the time base then keeps its old value.
    result = SendSessionMethod(session, kMethodCommitNew, false, kWorkerReceive);
    if (result == MAILAPI_OK) {
        (void)StoreTimeBaseNow();
    }
    // With an empty list no entry events are sent and lastValue is still 0.
    DeliverRequestEvent(request, result, 0, lastValue);
    return result;
}

int32_t HandleMailSetFlag(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    const char* uid = ArgPointer<const char>(request, 1);
    int32_t result = MAILAPI_OK;
    if (session == nullptr) {
        result = MAILAPI_ERROR_INVALID_SESSION;
    } else if (!UsableUid(uid)) {
        result = MAILAPI_ERROR_INVALID_ID;
    } else {
        // A request for 0x09 goes out as 0x08. If nothing is left after the mask, the record is
        // still sent with no bits.
        const uint32_t bits = static_cast<uint32_t>(request.args[2]) & kSettableFlagBits;
        // The record's field means clear, the opposite of the caller's set argument: 0 clears the
        // bits and any other value sets them.
        result = SendFlagChange(session, uid, bits, ArgInt(request, 3) == 0);
    }
    DeliverRequestEvent(request, result);
    return result;
}

// The session only has to be valid: its id and sequence number are not put in the command, and no
// keep-alive goes before it.
int32_t HandleGroupCommand(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    const char* groupId = ArgPointer<const char>(request, 1);
    int32_t result = MAILAPI_OK;
    if (session == nullptr) {
        result = MAILAPI_ERROR_INVALID_SESSION;
    } else if (groupId == nullptr) {
        result = MAILAPI_ERROR_GENERAL;
    } else {
        char text[kGroupCommandSize];
        const uint32_t size = WriteGroupCommand(text, groupId);
        // A size of 0 means that the command could not be written, so nothing is sent. The
        // service's answer has no body to read.
        result = size == 0 ? MAILAPI_ERROR_GENERAL
                           : ServiceRequest(kMethodGroupCommand, text, size, nullptr, 0, kNoWorker,
                                            nullptr);
    }
    DeliverRequestEvent(request, result);
    return result;
}

// A unique id alone marks the message deleted; an id with expunge marks it and then expunges;
// expunge alone removes what was marked before. Neither is an invalid argument, and an empty or
// overlong id is an invalid id even with expunge.
int32_t HandleDeleteMessage(MailApiRequest& request) {
    MailApiSession* session = ValidSession(ArgInt(request, 0));
    const char* uid = ArgPointer<const char>(request, 1);
    const bool expunge = static_cast<uint8_t>(request.args[2]) != 0;
    int32_t result = MAILAPI_OK;
    if (session == nullptr) {
        result = MAILAPI_ERROR_INVALID_SESSION;
    } else if (uid == nullptr && !expunge) {
        result = MAILAPI_ERROR_INVALID_ARGUMENT;
    } else if (uid != nullptr && !UsableUid(uid)) {
        result = MAILAPI_ERROR_INVALID_ID;
    } else {
        if (uid != nullptr) {
            // SendFlagChange sends a keep-alive itself, so only the other branch sends one and
            // each path has exactly one.
            result = SendFlagChange(session, uid, kDeletedFlag, false);
        } else {
            SendKeepAlive(session, kWorkerReceive);
        }
        // Skipped when the marking failed, so one failed deletion does not expunge the messages
        // marked earlier.
        if (result == MAILAPI_OK && expunge) {
            result = SendSessionMethod(session, kMethodExpunge, true, kNoWorker);
        }
    }
    DeliverRequestEvent(request, result);
    return result;
}

// ---------------------------------------------------------------------------
// The operations
// ---------------------------------------------------------------------------

namespace {

// Only the pointer is passed on. The worker fills the storage later and it remains the session's
// record, so the caller must keep it alive beyond this call.
uint32_t PostSessionStart(uint32_t opcode, int32_t mode, MailApiSession* storage) {
    return PostOperation(opcode, kWorkerReceive, [&](MailApiRequest& request) {
        SetArgInt(request, 0, mode);
        SetArgPointer(request, 1, storage);
        return true;
    });
}

}  // namespace

uint32_t QelWubMailApi_StartSession(int32_t mode, MailApiSession* storage) {
    return PostSessionStart(MAILAPI_OP_START_SESSION, mode, storage);
}

uint32_t QelWubMailApi_OpenSearchSession(int32_t mode, MailApiSession* storage) {
    return PostSessionStart(MAILAPI_OP_OPEN_SEARCH_SESSION, mode, storage);
}

namespace {

// Fixes the argument layout that the handlers read: 0 session, 1 text, 2 and 3 plain words. Ids
// pass narrow as true because they are char text; folder names leave it false and are read in the
// argument copy mode. The text copy's result decides what the callback returns.
uint32_t PostSessionOperation(uint32_t opcode, MailApiSessionHandle session,
                              const void* text = nullptr, bool narrow = false, uintptr_t word2 = 0,
                              uintptr_t word3 = 0) {
    return PostOperation(opcode, kWorkerReceive, [&](MailApiRequest& request) {
        SetArgInt(request, 0, session);
        request.args[2] = word2;
        request.args[3] = word3;
        return CopyTextArgument(&request, 1, text, narrow);
    });
}

}  // namespace

uint32_t QelWubMailApi_StopSession(MailApiSessionHandle session) {
    return PostSessionOperation(MAILAPI_OP_STOP_SESSION, session);
}

uint32_t QelWubMailApi_CloseSearchSession(MailApiSessionHandle session) {
    return PostSessionOperation(MAILAPI_OP_CLOSE_SEARCH_SESSION, session);
}

uint32_t QelWubMailApi_SelectFolder(MailApiSessionHandle session, const void* folderName) {
    return PostSessionOperation(MAILAPI_OP_SELECT_FOLDER, session, folderName);
}

uint32_t QelWubMailApi_CheckSession(MailApiSessionHandle session) {
    return PostSessionOperation(MAILAPI_OP_CHECK_SESSION, session);
}

uint32_t QelWubMailApi_ExamineFolder(MailApiSessionHandle session, const void* folderName) {
    return PostSessionOperation(MAILAPI_OP_EXAMINE_FOLDER, session, folderName);
}

// Posted directly because argument 1 is a plain word here, where PostSessionOperation would place
// a text.
uint32_t QelWubMailApi_GetNewMessagesByUid(MailApiSessionHandle session, uint8_t flag) {
    return PostOperation(MAILAPI_OP_GET_NEW_MESSAGES_BY_UID, kWorkerReceive,
                         [&](MailApiRequest& request) {
                             SetArgInt(request, 0, session);
                             request.args[1] = flag;
                             return true;
                         });
}

uint32_t QelWubMailApi_MailSetFlag(MailApiSessionHandle session, const char* uniqueId,
                                   uint32_t flagBits, int32_t set) {
    // The cast to unsigned keeps a negative set from being sign-extended into the upper half of a
    // 64-bit argument word.
    return PostSessionOperation(MAILAPI_OP_MAIL_SET_FLAG, session, uniqueId, true, flagBits,
                                static_cast<uint32_t>(set));
}

uint32_t QelWubMailApi_SendGroupCommand(MailApiSessionHandle session, const char* groupId) {
    return PostSessionOperation(MAILAPI_OP_SEND_GROUP_COMMAND, session, groupId, true);
}

uint32_t QelWubMailApi_DeleteMessage(MailApiSessionHandle session, const char* uniqueId,
                                     uint8_t expunge) {
    return PostSessionOperation(MAILAPI_OP_DELETE_MESSAGE, session, uniqueId, true, expunge);
}

}  // namespace mailapi

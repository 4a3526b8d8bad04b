// The mail API: the mail service client's public operations, QelWubMailApi_*.
//
// The caller starts the library with one event callback, opens a session and
// then issues operations. Every operation has one of three forms:
// - posted: returns a request id (never 0) at once and answers later through
//   the callback with one or more MailApiEvent records; 0 means nothing was
//   posted (library not started, worker missing, no memory) and no event
//   will come. An event may arrive before the posting call has returned.
// - synchronous: posts, waits until the worker has run it and returns its
//   result. Called on one of the library's own workers (from inside the
//   callback) it returns its failure at once instead of waiting for itself.
// - direct: runs on the caller's thread and returns its result.
// Before a successful start posted operations and QelWubMailApi_TestFolder
// return 0, the other synchronous and the direct ones -1, and no event comes.
//
// The callback runs on a worker thread, never on the caller's, one event at a
// time. The record and whatever its payload points to live only during the
// call: a callback that keeps anything copies it. A callback must not call
// QelWubMailApi_Stop (it returns at once there, doing nothing) nor a
// synchronous operation (it fails at once).
//
// Handles (sessions, messages, message builders) are small positive ids of
// one handle table, so a handle fits an event's data 1 and a signed 32-bit
// word; 0 is no handle. Each id names a record whose first word is the magic
// of its kind, and every operation that takes a handle tests that magic. An
// operation that makes a handle takes caller storage for the record or null,
// which selects the library's built-in instance (overwritten by the next such
// call with null). Caller storage must outlive every use of its handle.
//
// Texts passed in or handed out are in the current string mode (0 UTF-16,
// the default after start; 1 UTF-8; 2 Shift_JIS) and typed const void*; ids,
// unique ids, group ids, header names, charset names and file paths are
// always 8-bit text (const char*). Texts handed out point into a string arena
// of the session or message and stay valid until the next text operation on
// it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

// ---------------------------------------------------------------------------
// Results (word 2 of an event, or the return value of a synchronous or direct
// operation). 2 to 6 are positive statuses.
// ---------------------------------------------------------------------------
inline constexpr int32_t MAILAPI_OK = 0;
inline constexpr int32_t MAILAPI_RESULT_CACHE_ONLY = 1;      // session on cached data only; examine form 2
inline constexpr int32_t MAILAPI_RESULT_TRUNCATED = 2;       // text cut to the caller's buffer
inline constexpr int32_t MAILAPI_RESULT_SEND_STARTED = 3;    // opcode 67: sending began
inline constexpr int32_t MAILAPI_RESULT_SEND_PROGRESS = 4;   // data 0 = percent (also a fetch's final 100)
inline constexpr int32_t MAILAPI_RESULT_CANCELLED = 5;       // ended by a cancel operation
inline constexpr int32_t MAILAPI_RESULT_FETCH_PROGRESS = 6;  // data 0 = percent
inline constexpr int32_t MAILAPI_ERROR_GENERAL = -1;         // no closer code; also: not started
inline constexpr int32_t MAILAPI_ERROR_BAD_MODE = -2;        // session mode other than -1
inline constexpr int32_t MAILAPI_ERROR_INVALID_SESSION = -3;
inline constexpr int32_t MAILAPI_ERROR_INVALID_FOLDER = -4;  // not "INBOX", empty name or path
inline constexpr int32_t MAILAPI_ERROR_INVALID_HANDLE = -5;  // message or builder without its magic
inline constexpr int32_t MAILAPI_ERROR_INVALID_ID = -6;      // null or empty (unique) id
inline constexpr int32_t MAILAPI_ERROR_INVALID_INDEX = -7;
inline constexpr int32_t MAILAPI_ERROR_INVALID_ARGUMENT = -8;  // also: no callback
inline constexpr int32_t MAILAPI_ERROR_ACCOUNT_BUSY = -13;     // service 0x80686201
inline constexpr int32_t MAILAPI_ERROR_SERVICE_15 = -15;       // service 0x80686208; send -2
inline constexpr int32_t MAILAPI_ERROR_ARENA_FULL = -16;
inline constexpr int32_t MAILAPI_ERROR_LIST_FULL = -17;
inline constexpr int32_t MAILAPI_ERROR_SERVICE_18 = -18;       // a mail method answered -15
inline constexpr int32_t MAILAPI_ERROR_SERVICE_19 = -19;       // service 0x80686202
inline constexpr int32_t MAILAPI_ERROR_NOT_CONNECTED = -20;    // service 0x80686203
inline constexpr int32_t MAILAPI_ERROR_REGISTRY = -21;         // registry; service 0x80686205
inline constexpr int32_t MAILAPI_ERROR_CACHE_DATABASE = -30;
inline constexpr int32_t MAILAPI_ERROR_SMTP_SERVICE = -40;     // reply 421
inline constexpr int32_t MAILAPI_ERROR_SMTP_MAILBOX = -41;     // 450-452, 454, 530, 550, 552, 554
inline constexpr int32_t MAILAPI_ERROR_SMTP_SYNTAX = -42;      // 500-504, 555
inline constexpr int32_t MAILAPI_ERROR_SMTP_OTHER = -43;
inline constexpr int32_t MAILAPI_ERROR_SMTP_NO_REPLY = -45;    // reply code 0
inline constexpr int32_t MAILAPI_ERROR_SERVICE_46 = -46;       // -1 with detail 1
inline constexpr int32_t MAILAPI_ERROR_SERVICE_47 = -47;       // -9, -10, -11, -1 other detail; cache 64
inline constexpr int32_t MAILAPI_ERROR_SERVICE_48 = -48;       // -14; cache 0x2002
inline constexpr int32_t MAILAPI_ERROR_MIME = -60;
inline constexpr int32_t MAILAPI_ERROR_NO_MEMORY = -99;

// String modes.
inline constexpr int32_t MAILAPI_STRING_MODE_UTF16 = 0;
inline constexpr int32_t MAILAPI_STRING_MODE_UTF8 = 1;
inline constexpr int32_t MAILAPI_STRING_MODE_SJIS = 2;

// Magic words of the handle records.
inline constexpr uint32_t MAILAPI_MAGIC_SESSION = 0xabcdef01u;
inline constexpr uint32_t MAILAPI_MAGIC_MESSAGE = 0xabcdef02u;
inline constexpr uint32_t MAILAPI_MAGIC_BUILDER = 0xabcdef03u;

// Operation codes (word 1 of an event). 2-4 and 70-71 name no operation; the
// cancels and QelWubMailApi_GetSendingMessage have none.
enum MailApiOpcode : uint32_t {
    MAILAPI_OP_START = 0,
    MAILAPI_OP_STOP = 1,
    MAILAPI_OP_SET_STRING_MODE = 5,
    MAILAPI_OP_GET_STRING_MODE = 6,
    MAILAPI_OP_START_SESSION = 7,
    MAILAPI_OP_STOP_SESSION = 8,
    MAILAPI_OP_OPEN_SEARCH_SESSION = 9,
    MAILAPI_OP_CLOSE_SEARCH_SESSION = 10,
    MAILAPI_OP_START_SESSION_FOR_SEARCH = 11,
    MAILAPI_OP_STOP_SESSION_FOR_SEARCH = 12,
    MAILAPI_OP_GET_FOLDER_LIST = 13,
    MAILAPI_OP_SELECT_FOLDER = 14,
    MAILAPI_OP_TEST_FOLDER = 15,
    MAILAPI_OP_CHECK_SESSION = 16,
    MAILAPI_OP_EXAMINE_FOLDER = 17,
    MAILAPI_OP_GET_NEW_MESSAGES_BY_UID = 18,
    MAILAPI_OP_GET_MESSAGES_INFO = 19,
    MAILAPI_OP_GET_MESSAGES_INFO_IN_FOLDER = 20,
    MAILAPI_OP_GET_MESSAGES_INFO_COUNT = 21,
    MAILAPI_OP_GET_MESSAGES_INFO_COUNT_EX = 22,
    MAILAPI_OP_GET_MESSAGE_INFO = 23,
    MAILAPI_OP_GET_GROUP_LIST = 24,
    MAILAPI_OP_GET_GROUP_LIST_EX = 25,
    MAILAPI_OP_GET_GROUP_MESSAGES_INFO = 26,
    MAILAPI_OP_GET_GROUP_MESSAGES_INFO_EX = 27,
    MAILAPI_OP_FIND_GROUP_BY_ID = 28,
    MAILAPI_OP_FIND_GROUP_BY_MEMBERS = 29,
    MAILAPI_OP_GET_MESSAGE = 30,
    MAILAPI_OP_GET_FROM = 31,
    MAILAPI_OP_GET_RECIPIENT_COUNT = 32,
    MAILAPI_OP_GET_RECIPIENT = 33,
    MAILAPI_OP_GET_REPLY_TO = 34,
    MAILAPI_OP_GET_SUBJECT = 35,
    MAILAPI_OP_GET_HEADER = 36,
    MAILAPI_OP_GET_BODY_TEXT = 37,
    MAILAPI_OP_GET_BODY_TEXT_TO_BUFFER = 38,
    MAILAPI_OP_SELECT_PART = 39,
    MAILAPI_OP_GET_PART_COUNT = 40,
    MAILAPI_OP_GET_PART_TYPE = 41,
    MAILAPI_OP_GET_PART_TYPE_ASYNC = 42,
    MAILAPI_OP_GET_PART_CHARSET = 43,
    MAILAPI_OP_GET_PART_CHARSET_ASYNC = 44,
    MAILAPI_OP_GET_PART_TEXT = 45,
    MAILAPI_OP_GET_PART_TEXT_ASYNC = 46,
    MAILAPI_OP_GET_PART_TEXT_TO_BUFFER = 47,
    MAILAPI_OP_GET_PART_TEXT_TO_BUFFER_ASYNC = 48,
    MAILAPI_OP_GET_PART_FILE_NAME = 49,
    MAILAPI_OP_GET_PART_FILE_NAME_ASYNC = 50,
    MAILAPI_OP_SAVE_PART_TO_FILE = 51,
    MAILAPI_OP_SAVE_PART_TO_FILE_ASYNC = 52,
    MAILAPI_OP_GET_ATTACHMENT_COUNT = 53,
    MAILAPI_OP_GET_ATTACHMENT_INFO = 54,
    MAILAPI_OP_SAVE_ATTACHMENT = 55,
    MAILAPI_OP_CREATE_MESSAGE = 56,
    MAILAPI_OP_SET_FROM = 57,
    MAILAPI_OP_ADD_RECIPIENT = 58,
    MAILAPI_OP_SET_REPLY_TO = 59,
    MAILAPI_OP_SET_SUBJECT = 60,
    MAILAPI_OP_ADD_HEADER = 61,
    MAILAPI_OP_SET_CHARSET = 62,
    MAILAPI_OP_ADD_BODY = 63,
    MAILAPI_OP_ADD_BODY_AS_IS = 64,
    MAILAPI_OP_ADD_ATTACHMENT_FILE = 65,
    MAILAPI_OP_ADD_ATTACHMENT_DATA = 66,
    MAILAPI_OP_SEND_MESSAGE = 67,
    MAILAPI_OP_MAIL_SET_FLAG = 68,
    MAILAPI_OP_SEND_GROUP_COMMAND = 69,
    MAILAPI_OP_DELETE_MESSAGE = 72,
    MAILAPI_OP_SET_TIME_BASE = 73,
    MAILAPI_OP_GET_TIME_BASE = 74,
    MAILAPI_OP_SET_FETCH_INTERVAL = 75,
    MAILAPI_OP_GET_FETCH_INTERVAL = 76,
    MAILAPI_OP_SET_RESIDENT_VALUE = 77,
    MAILAPI_OP_SEARCH_INVITE = 78,
    MAILAPI_OP_SEND_INVITE = 79,
};
inline constexpr uint32_t kMailApiOpcodeCount = 80;

// ---------------------------------------------------------------------------
// Events, callback, handles
// ---------------------------------------------------------------------------
// Zero before the handler fills it.
struct MailApiEvent {
    uint32_t requestId;      // the id the posting operation returned
    uint32_t opcode;         // MailApiOpcode of the request
    int32_t result;          // a result code above
    int32_t data0;           // per operation: a row index, a percentage, a count
    int32_t data1;           // per operation: a handle (session, message), a value
    uintptr_t payload;       // address of data living only during the call, or 0
                             // (opcode 42: the type index itself)
    uint32_t payloadLength;  // bytes at the payload, or 0 (opcode 42: 4)
};

using MailApiCallback = void (*)(const MailApiEvent* event);

using MailApiHandle = int32_t;
using MailApiSessionHandle = MailApiHandle;  // magic 0xabcdef01; valid while its session id is not 0
using MailApiMessageHandle = MailApiHandle;  // magic 0xabcdef02
using MailApiBuilderHandle = MailApiHandle;  // magic 0xabcdef03

// Caller storage for the handle records (mailapi/session.h, and the message and
// builder records of their own headers).
struct MailApiSession;
struct MailApiMessage;
struct MailApiMessageBuilder;

// ---------------------------------------------------------------------------
// Records handed in and out
// ---------------------------------------------------------------------------
// Sort key of a message list: field code 0 DateTime, 1 From_, 2 Subject,
// 3 Seen, 4 UID (as a number), 5 RecvDate, 6 SendDate; direction 0
// ascending, 1 descending.
struct MailSortKey {
    uint32_t field;
    uint32_t direction;
};
static_assert(sizeof(MailSortKey) == 8);

// Condition of a message list or count: join 0 opens the next group (groups
// are joined with AND), 1 adds an alternative (OR) to the current group;
// field codes 0 Subject, 4 DateTime, 5 Seen, 6 UID, 7 MessageTypeID,
// 8 X_GrpMsg_MessageKind, 9 X_GrpMsg_TitleID, 10 X_GrpMsg_HXCommunicationID,
// 11 X_GrpMsg_TitleName, 12 X_GrpMsg_ExpiredDate, 14 the ATTACHMENT_USED
// flag, 16 ExistMyselfTo; operator codes 0 like, 1 not like, 2 =, 3 <>,
// 4 like (prefix), 5 like (suffix), 6 >, 7 >=, 8 <, 9 <=. The value is
// NUL-terminated text in the current string mode.
struct MailListCondition {
    uint32_t join;
    uint32_t field;
    uint32_t op;
    char value[256];
};
static_assert(sizeof(MailListCondition) == 268);

// MailFlag bits of a message.
inline constexpr uint32_t MAILAPI_FLAG_SEEN = 0x02;
inline constexpr uint32_t MAILAPI_FLAG_FLAGGED = 0x04;
inline constexpr uint32_t MAILAPI_FLAG_DELETED = 0x08;
inline constexpr uint32_t MAILAPI_FLAG_ANSWERED = 0x10;
inline constexpr uint32_t MAILAPI_FLAG_FORWARDED = 0x20;
inline constexpr uint32_t MAILAPI_FLAG_DRAFT = 0x40;
inline constexpr uint32_t MAILAPI_FLAG_ATTACHMENT_USED = 0x80;

inline constexpr int kMailAddressTableSize = 17;

// One entry of a message's address table.
struct MailAddressItem {
    const void* name;  // not filled from the cache (null)
    const char* text;  // points at `buffer`
    char buffer[20];   // an online id of 1 to 16 characters, or empty
};

// One message row of the cache (payload of the row events of opcodes 19, 20,
// 26, 27; the record that opcode 23 fills). Its text pointers point at its
// own buffers, or (subject) into the session's arena; a record copied with
// CopyMailMessageInfo points at its own buffers again.
struct MailMessageInfo {
    const char* uniqueId;       // -> uniqueIdBuffer
    const char* dateText;       // -> dateTextBuffer
    const char* senderAddress;  // not filled from the cache (null)
    const char* sender;         // -> senderBuffer
    char senderBuffer[20];      // "From_": the sender's online id (16 characters at most)
    const void* subject;        // string mode; null when empty
    uint32_t memberCount;       // members in "MemberList"
    uint32_t toCount;           // the same number
    MailAddressItem to[kMailAddressTableSize];  // the members in order
    uint32_t reserved0;
    uint32_t otherCount;                           // not filled from the cache (0)
    MailAddressItem other[kMailAddressTableSize];  // not filled from the cache
    const void* preview;        // -> previewBuffer
    uint32_t flags;             // MAILAPI_FLAG_* bits
    uint32_t size;
    uint32_t reserved1;
    const char* groupId;          // -> groupIdBuffer
    uint32_t messageTypeId;
    uint32_t kindCode;            // X_GrpMsg_MessageKind
    const char* titleId;          // -> titleIdBuffer
    const char* communicationId;  // -> communicationIdBuffer
    const void* titleName;        // -> titleNameBuffer
    const char* expiryDate;       // -> expiryBuffer
    const char* source;           // -> sourceBuffer
    uint8_t reserved2[8];
    uint64_t dateTick;
    uint8_t isAvatarUrl;
    uint8_t existsMyselfInTo;
    uint32_t indexIcon;
    uint32_t convertType;
    uint32_t operationId;  // low 32 bits of "OperationId"
    uint64_t receivedTick;
    char uniqueIdBuffer[17];
    char dateTextBuffer[65];
    alignas(2) char previewBuffer[1538];  // string mode, line ends LF
    char groupIdBuffer[27];
    char titleIdBuffer[11];
    char communicationIdBuffer[14];
    alignas(2) char titleNameBuffer[386];  // string mode
    char contentIdBuffer[49];
    char expiryBuffer[65];
    char sourceBuffer[7];  // "user", "server" or empty
};

// Zeroes the record and points every text pointer at its own buffer.
void SetUpMailMessageInfo(MailMessageInfo* info);
// Copies the record and points the copy's text pointers at the copy's own
// buffers (the subject's arena text is kept as it is).
void CopyMailMessageInfo(MailMessageInfo* target, const MailMessageInfo* source);

// One folder row (payload of the row events of opcode 13).
struct MailFolderInfo {
    const void* name;       // string mode
    const void* separator;  // string mode
    uint32_t attributes;
    uint32_t messageCount;  // NOT_SEEN_COUNT + SEEN_COUNT
    uint32_t unseenCount;   // NOT_SEEN_COUNT
};

// One group row (payload of the row events of opcodes 24, 25).
struct MailGroupInfo {
    const char* groupId;         // null when empty
    const char* memberList;      // null when empty
    const char* lastUpdateText;  // RFC 3339 text of lastUpdateTick
    uint32_t reserved[3];
    uint32_t messageCount;  // MESSAGES_COUNT
    uint32_t unseenCount;   // NOT_SEEN_COUNT
    uint64_t lastUpdateTick;
};

// Paths under the attachment directory made at start ("%s/photo.jpg" and
// "%s/indexIcon.png"); empty texts while the library is not started.
const char* MailApiPhotoPath();
const char* MailApiIndexIconPath();

// ---------------------------------------------------------------------------
// Lifecycle, cancels, string mode (mailapi/lifecycle.cpp)
// ---------------------------------------------------------------------------
// 0, posted to the Receive worker: its one event carries the result of the
// initialisation (0: started). callback null: the event (-8) goes only to a
// callback registered by an earlier start. One library per process: a start
// from another thread while it runs waits for its Stop (30 s at most, then
// 0); a start on the thread that holds the library answers 0 without
// initialising again when the library is started by then, else initialises.
[[nodiscard]] uint32_t QelWubMailApi_Start(MailApiCallback callback, int32_t processId,
                                           int32_t serviceParameter);
// 1: stops the workers (queued requests are not run, a synchronous caller
// they drop gets -1), ends the service calls in flight, disconnects and
// unmounts. Returns within 50 ms; a second Stop while one runs, or a Stop
// inside the callback, returns at once.
void QelWubMailApi_Stop();
// Cancel the running Receive work (method 0x300; the running handler ends
// with 5), the running send (method 0x201), the running cache query. -1 when
// not started; 0 when nothing was running; else the abort's result.
[[nodiscard]] int32_t QelWubMailApi_CancelReceive();
[[nodiscard]] int32_t QelWubMailApi_CancelSend();
[[nodiscard]] int32_t QelWubMailApi_CancelSearch();
// The builder of the last send while its magic is intact, else 0.
[[nodiscard]] MailApiBuilderHandle QelWubMailApi_GetSendingMessage();
// 5: mode 0, 1 or 2 -> 0; another value -8 and nothing changes.
[[nodiscard]] int32_t QelWubMailApi_SetStringMode(int32_t mode);
// 6
[[nodiscard]] int32_t QelWubMailApi_GetStringMode();
// 11, Search, posted: event result 0, data 1 = the built-in search context.
// mode and storage are not used.
[[nodiscard]] uint32_t QelWubMailApi_StartSessionForSearch(int32_t mode, MailApiSession* storage);
// 12, Search, posted: event result 0.
[[nodiscard]] uint32_t QelWubMailApi_StopSessionForSearch(MailApiSessionHandle session);

// ---------------------------------------------------------------------------
// Sessions, folders, new messages, flags (Receive worker)
// ---------------------------------------------------------------------------
// 7: mode must be -1. Event: data 1 = session, payload = the service's session
// text (up to 256 bytes), length its length; result 0 online, 1 cached only.
[[nodiscard]] uint32_t QelWubMailApi_StartSession(int32_t mode, MailApiSession* storage);
// 8
[[nodiscard]] uint32_t QelWubMailApi_StopSession(MailApiSessionHandle session);
// 9, as 7 sharing the search context's cache handle.
[[nodiscard]] uint32_t QelWubMailApi_OpenSearchSession(int32_t mode, MailApiSession* storage);
// 10
[[nodiscard]] uint32_t QelWubMailApi_CloseSearchSession(MailApiSessionHandle session);
// 14: event 0, -3 or -4 (only "INBOX", any case).
[[nodiscard]] uint32_t QelWubMailApi_SelectFolder(MailApiSessionHandle session,
                                                  const void* folderName);
// 16: event 0 or -3.
[[nodiscard]] uint32_t QelWubMailApi_CheckSession(MailApiSessionHandle session);
// 17: event with a 20-byte payload {name, 0, 0, answer word 1, answer word 2}.
[[nodiscard]] uint32_t QelWubMailApi_ExamineFolder(MailApiSessionHandle session,
                                                   const void* folderName);
// 18: one event per new message (data 0 = position from 1, data 1 = value,
// payload = its unique id), then a final event (data 0 = 0).
[[nodiscard]] uint32_t QelWubMailApi_GetNewMessagesByUid(MailApiSessionHandle session,
                                                         uint8_t flag);
// 68: set (1) or clear (0) flag bits 0x02-0x80 of a message.
[[nodiscard]] uint32_t QelWubMailApi_MailSetFlag(MailApiSessionHandle session,
                                                 const char* uniqueId, uint32_t flagBits,
                                                 int32_t set);
// 69
[[nodiscard]] uint32_t QelWubMailApi_SendGroupCommand(MailApiSessionHandle session,
                                                      const char* groupId);
// 72
[[nodiscard]] uint32_t QelWubMailApi_DeleteMessage(MailApiSessionHandle session,
                                                   const char* uniqueId, uint8_t expunge);

// ---------------------------------------------------------------------------
// Cache queries (Search worker)
// ---------------------------------------------------------------------------
// 13: one event per folder row (payload MailFolderInfo), then a final event.
[[nodiscard]] uint32_t QelWubMailApi_GetFolderList(MailApiSessionHandle session,
                                                   const void* namePattern, int32_t limit,
                                                   int32_t offset);
// 15, synchronous: 1 when the session is valid and the folder is "INBOX", else 0.
[[nodiscard]] int32_t QelWubMailApi_TestFolder(MailApiSessionHandle session, const void* folder);
// 19: one event per message row (data 0 = offset + row number, payload
// MailMessageInfo), then a final event.
[[nodiscard]] uint32_t QelWubMailApi_GetMessagesInfo(MailApiSessionHandle session, int32_t limit,
                                                     int32_t offset, const MailSortKey* sortKeys,
                                                     int32_t sortKeyCount,
                                                     const MailListCondition* conditions,
                                                     int32_t conditionCount);
// 20: as 19, the list cut around a key's message (relativeCount rows before
// it when positive, after it when negative).
[[nodiscard]] uint32_t QelWubMailApi_GetMessagesInfoInFolder(
    MailApiSessionHandle session, int32_t limit, int32_t offset, const MailSortKey* sortKeys,
    int32_t sortKeyCount, const MailListCondition* conditions, int32_t conditionCount,
    int32_t relativeCount, const char* key);
// 21, synchronous: the count, or a negative result.
[[nodiscard]] int32_t QelWubMailApi_GetMessagesInfoCount(MailApiSessionHandle session,
                                                         const MailListCondition* conditions,
                                                         int32_t conditionCount);
// 22, synchronous
[[nodiscard]] int32_t QelWubMailApi_GetMessagesInfoCountEx(MailApiSessionHandle session,
                                                           int32_t relativeCount, const char* key,
                                                           const MailListCondition* conditions,
                                                           int32_t conditionCount);
// 23, synchronous: 0 with the record filled; -6 when no row.
[[nodiscard]] int32_t QelWubMailApi_GetMessageInfo(MailApiSessionHandle session,
                                                   const char* messageId, MailMessageInfo* info);
// 24: one event per group that has messages (payload MailGroupInfo), then a
// final event.
[[nodiscard]] uint32_t QelWubMailApi_GetGroupList(MailApiSessionHandle session, int32_t limit,
                                                  int32_t offset);
// 25
[[nodiscard]] uint32_t QelWubMailApi_GetGroupListEx(MailApiSessionHandle session,
                                                    int32_t relativeCount, const char* key,
                                                    int32_t limit, int32_t offset);
// 26
[[nodiscard]] uint32_t QelWubMailApi_GetGroupMessagesInfo(
    MailApiSessionHandle session, const char* groupId, int32_t limit, int32_t offset,
    const MailSortKey* sortKeys, int32_t sortKeyCount, const MailListCondition* conditions,
    int32_t conditionCount);
// 27
[[nodiscard]] uint32_t QelWubMailApi_GetGroupMessagesInfoEx(
    MailApiSessionHandle session, const char* groupId, int32_t limit, int32_t offset,
    const MailSortKey* sortKeys, int32_t sortKeyCount, const MailListCondition* conditions,
    int32_t conditionCount, int32_t relativeCount, const char* key);
// 28, synchronous: the message's group id (in the session's arena).
[[nodiscard]] int32_t QelWubMailApi_FindGroupById(MailApiSessionHandle session,
                                                  const char* messageId, const char** groupId);
// 29, synchronous: the group id of that member list.
[[nodiscard]] int32_t QelWubMailApi_FindGroupByMembers(MailApiSessionHandle session,
                                                       const char* const* members,
                                                       int32_t memberCount, const char** groupId);

// ---------------------------------------------------------------------------
// Received messages (30 posted; 31-54 direct unless Async; 55 synchronous)
// ---------------------------------------------------------------------------
// 30: event data 1 = message handle; flag 1 selects the second built-in message.
[[nodiscard]] uint32_t QelWubMailApi_GetMessage(MailApiSessionHandle session,
                                                const char* uniqueId, uint8_t flag);
// 31-38: header fields and body text of the whole message. Names in the
// string mode (null when the address has none), addresses 8-bit.
[[nodiscard]] int32_t QelWubMailApi_GetFrom(MailApiMessageHandle message, const void** name,
                                            const char** address);
// kind 0 To, 1 Cc, 2 Bcc: the count or a negative result.
[[nodiscard]] int32_t QelWubMailApi_GetRecipientCount(MailApiMessageHandle message, int32_t kind);
[[nodiscard]] int32_t QelWubMailApi_GetRecipient(MailApiMessageHandle message, int32_t kind,
                                                 int32_t index, const void** name,
                                                 const char** address);
[[nodiscard]] int32_t QelWubMailApi_GetReplyTo(MailApiMessageHandle message, const void** name,
                                               const char** address);
[[nodiscard]] int32_t QelWubMailApi_GetSubject(MailApiMessageHandle message,
                                               const void** subject);
// The field's unfolded, undecoded 8-bit value; -1 when absent.
[[nodiscard]] int32_t QelWubMailApi_GetHeader(MailApiMessageHandle message, const char* name,
                                              const char** value);
[[nodiscard]] int32_t QelWubMailApi_GetBodyText(MailApiMessageHandle message, const void** text);
// size at least 3; 2 when the body was cut to the buffer.
[[nodiscard]] int32_t QelWubMailApi_GetBodyTextToBuffer(MailApiMessageHandle message,
                                                        void* buffer, uint32_t size,
                                                        uint32_t* length);
// 39-55: parts of the current level. index -2: back to the whole message.
[[nodiscard]] int32_t QelWubMailApi_SelectPart(MailApiMessageHandle message, int32_t index);
[[nodiscard]] int32_t QelWubMailApi_GetPartCount(MailApiMessageHandle message);
[[nodiscard]] int32_t QelWubMailApi_GetPartType(MailApiMessageHandle message, int32_t index,
                                                int32_t* typeIndex);
[[nodiscard]] uint32_t QelWubMailApi_GetPartTypeAsync(MailApiMessageHandle message,
                                                      int32_t index);
[[nodiscard]] int32_t QelWubMailApi_GetPartCharset(MailApiMessageHandle message, int32_t index,
                                                   const char** charset);
[[nodiscard]] uint32_t QelWubMailApi_GetPartCharsetAsync(MailApiMessageHandle message,
                                                         int32_t index);
[[nodiscard]] int32_t QelWubMailApi_GetPartText(MailApiMessageHandle message, int32_t index,
                                                const void** text, uint32_t* length);
[[nodiscard]] uint32_t QelWubMailApi_GetPartTextAsync(MailApiMessageHandle message,
                                                      int32_t index);
[[nodiscard]] int32_t QelWubMailApi_GetPartTextToBuffer(MailApiMessageHandle message,
                                                        int32_t index, void* buffer,
                                                        uint32_t size, uint32_t* length);
[[nodiscard]] uint32_t QelWubMailApi_GetPartTextToBufferAsync(MailApiMessageHandle message,
                                                              int32_t index, void* buffer,
                                                              uint32_t size);
[[nodiscard]] int32_t QelWubMailApi_GetPartFileName(MailApiMessageHandle message, int32_t index,
                                                    const void** name);
[[nodiscard]] uint32_t QelWubMailApi_GetPartFileNameAsync(MailApiMessageHandle message,
                                                          int32_t index);
[[nodiscard]] int32_t QelWubMailApi_SavePartToFile(MailApiMessageHandle message, int32_t index,
                                                   const char* path);
[[nodiscard]] uint32_t QelWubMailApi_SavePartToFileAsync(MailApiMessageHandle message,
                                                         int32_t index, const char* path);
[[nodiscard]] int32_t QelWubMailApi_GetAttachmentCount(MailApiMessageHandle message);
[[nodiscard]] int32_t QelWubMailApi_GetAttachmentInfo(MailApiMessageHandle message, int32_t index,
                                                      const void** name, int32_t* typeIndex);
[[nodiscard]] int32_t QelWubMailApi_SaveAttachment(MailApiMessageHandle message, int32_t index,
                                                   const char* path);

// ---------------------------------------------------------------------------
// Outgoing messages (56-66 direct; 67 Send worker, posted)
// ---------------------------------------------------------------------------
// 56: clears the builder (storage, or the built-in one) and hands out its handle.
[[nodiscard]] int32_t QelWubMailApi_CreateMessage(MailApiBuilderHandle* builder,
                                                  MailApiMessageBuilder* storage);
[[nodiscard]] int32_t QelWubMailApi_SetFrom(MailApiBuilderHandle builder, const char* address,
                                            const void* displayName);
// kind 0 To, 1 Cc, 2 Bcc; 17 of a kind at most.
[[nodiscard]] int32_t QelWubMailApi_AddRecipient(MailApiBuilderHandle builder, int32_t kind,
                                                 const char* address, const void* displayName);
[[nodiscard]] int32_t QelWubMailApi_SetReplyTo(MailApiBuilderHandle builder, const char* address,
                                               const void* displayName);
[[nodiscard]] int32_t QelWubMailApi_SetSubject(MailApiBuilderHandle builder, const void* subject);
[[nodiscard]] int32_t QelWubMailApi_AddHeader(MailApiBuilderHandle builder, const char* name,
                                              const void* value);
[[nodiscard]] int32_t QelWubMailApi_SetCharset(MailApiBuilderHandle builder,
                                               const char* charsetName);
[[nodiscard]] int32_t QelWubMailApi_AddBody(MailApiBuilderHandle builder, const void* text);
// The UTF-16 text is referenced, not copied: it must live until the send is over.
[[nodiscard]] int32_t QelWubMailApi_AddBodyAsIs(MailApiBuilderHandle builder,
                                                const char16_t* text);
[[nodiscard]] int32_t QelWubMailApi_AddAttachmentFile(MailApiBuilderHandle builder,
                                                      const char* path, const void* name);
// kind 2 JPEG, 3 GIF, 4 PNG, other: octet stream; the data is referenced.
[[nodiscard]] int32_t QelWubMailApi_AddAttachmentData(MailApiBuilderHandle builder, int32_t kind,
                                                      const void* data, uint32_t size,
                                                      const void* name);
// 67: events 3 (began), 4 (progress, data 0 = percent), then the final one
// (payload = the Message-ID). The mailer sends with mode -1, no texts, flag 0.
[[nodiscard]] uint32_t QelWubMailApi_SendMessage(MailApiBuilderHandle builder, int32_t sendMode,
                                                 const void* text1, const void* text2,
                                                 const char* text3, uint8_t flag);

// ---------------------------------------------------------------------------
// Service settings and notifications
// ---------------------------------------------------------------------------
// 73, 74
[[nodiscard]] int32_t QelWubMailApi_SetTimeBase();
[[nodiscard]] int32_t QelWubMailApi_GetTimeBase(uint64_t* tick);
// 75, 76: the registry's "fetch_interval" under "/CONFIG/MAIL" (selector 0)
// or "/CONFIG/HX2/WUBMSG"; 0, -1 or -21.
[[nodiscard]] int32_t QelWubMailApi_SetFetchInterval(int32_t value, uint8_t keySelector);
[[nodiscard]] int32_t QelWubMailApi_GetFetchInterval(int32_t* value, uint8_t keySelector);
// 77: 0 or -1.
[[nodiscard]] int32_t QelWubMailApi_SetResidentValue(int32_t value);
// 78, Receive, synchronous: 0 or -1; completion comes on the event flag (0x100).
[[nodiscard]] int32_t QelWubMailApi_SearchInvite(int32_t unused);
// 79, Receive, posted: event 0, -1 or -8.
[[nodiscard]] uint32_t QelWubMailApi_SendInvite(const char* messageId, const char* recipient);

}  // namespace mailapi

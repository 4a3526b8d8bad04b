// The mail API operations that the content jobs (SyncMessage,
// GetMessagesInfo, GetMessage, GetMessageDetail, SendMessage, GetNewInvite)
// call: the last part of the mailer's operation table, so that every job runs
// against the mail service client or a scripted fake alike.
//
// Each entry keeps the mail API's contract (mailapi/mail_api.h): posted
// operations return the request id (0: nothing was posted, no event comes);
// synchronous and direct ones return their result. Texts are in the string
// mode the Initialize job selects (UTF-8); ids, unique ids, header names and
// paths are 8-bit.
#pragma once

#include <cstdint>

#include "mailapi/mail_api.h"

namespace mailer {

inline constexpr uint32_t kOpcodeCheckSession = ::mailapi::MAILAPI_OP_CHECK_SESSION;
inline constexpr uint32_t kOpcodeGetNewMessagesByUid =
    ::mailapi::MAILAPI_OP_GET_NEW_MESSAGES_BY_UID;
inline constexpr uint32_t kOpcodeGetMessagesInfoCount =
    ::mailapi::MAILAPI_OP_GET_MESSAGES_INFO_COUNT;
inline constexpr uint32_t kOpcodeGetMessageInfo = ::mailapi::MAILAPI_OP_GET_MESSAGE_INFO;
inline constexpr uint32_t kOpcodeGetMessage = ::mailapi::MAILAPI_OP_GET_MESSAGE;
inline constexpr uint32_t kOpcodeGetPartCount = ::mailapi::MAILAPI_OP_GET_PART_COUNT;
inline constexpr uint32_t kOpcodeGetPartType = ::mailapi::MAILAPI_OP_GET_PART_TYPE;
inline constexpr uint32_t kOpcodeGetPartTextToBuffer =
    ::mailapi::MAILAPI_OP_GET_PART_TEXT_TO_BUFFER;
inline constexpr uint32_t kOpcodeSavePartToFile = ::mailapi::MAILAPI_OP_SAVE_PART_TO_FILE;
inline constexpr uint32_t kOpcodeCreateMessage = ::mailapi::MAILAPI_OP_CREATE_MESSAGE;
inline constexpr uint32_t kOpcodeSetFrom = ::mailapi::MAILAPI_OP_SET_FROM;
inline constexpr uint32_t kOpcodeAddRecipient = ::mailapi::MAILAPI_OP_ADD_RECIPIENT;
inline constexpr uint32_t kOpcodeSetSubject = ::mailapi::MAILAPI_OP_SET_SUBJECT;
inline constexpr uint32_t kOpcodeAddHeader = ::mailapi::MAILAPI_OP_ADD_HEADER;
inline constexpr uint32_t kOpcodeAddBody = ::mailapi::MAILAPI_OP_ADD_BODY;
inline constexpr uint32_t kOpcodeAddAttachmentFile = ::mailapi::MAILAPI_OP_ADD_ATTACHMENT_FILE;
inline constexpr uint32_t kOpcodeAddAttachmentData = ::mailapi::MAILAPI_OP_ADD_ATTACHMENT_DATA;
inline constexpr uint32_t kOpcodeSendMessage = ::mailapi::MAILAPI_OP_SEND_MESSAGE;
inline constexpr uint32_t kOpcodeMailSetFlag = ::mailapi::MAILAPI_OP_MAIL_SET_FLAG;
inline constexpr uint32_t kOpcodeSearchInvite = ::mailapi::MAILAPI_OP_SEARCH_INVITE;
inline constexpr uint32_t kOpcodeSendInvite = ::mailapi::MAILAPI_OP_SEND_INVITE;

// Results of the mail API the content jobs tell apart.
inline constexpr int32_t kMailApiResultTruncated = ::mailapi::MAILAPI_RESULT_TRUNCATED;
inline constexpr int32_t kMailApiResultSendStarted = ::mailapi::MAILAPI_RESULT_SEND_STARTED;
inline constexpr int32_t kMailApiResultSendProgress = ::mailapi::MAILAPI_RESULT_SEND_PROGRESS;
inline constexpr int32_t kMailApiErrorInvalidId = ::mailapi::MAILAPI_ERROR_INVALID_ID;
inline constexpr int32_t kMailApiErrorInvalidArgument = ::mailapi::MAILAPI_ERROR_INVALID_ARGUMENT;

// Part type index of application/octet-stream (the message's data).
inline constexpr int32_t kMailApiPartTypeOctetStream = 5;
// Recipient kinds.
inline constexpr int32_t kMailApiRecipientTo = 0;
inline constexpr int32_t kMailApiRecipientBcc = 2;
// Data kind of an attachment given in memory: any kind but 2-4 is sent as
// application/octet-stream.
inline constexpr int32_t kMailApiDataKindOctetStream = 5;
// The send mode the mailer sends with (the group-message envelope).
inline constexpr int32_t kMailApiSendModeGroup = -1;

struct MailApiContentOperations {
    // 16, posted: event 0 for a valid session, else -3.
    uint32_t (*CheckSession)(::mailapi::MailApiSessionHandle session);
    // 18, posted: one event per new message (data 0 = its position from 1,
    // data 1 = its type word, payload = its UID), then a final event with
    // data 0 = 0.
    uint32_t (*GetNewMessagesByUid)(::mailapi::MailApiSessionHandle session, uint8_t flag);
    // 19, posted: one event per row (data 0 = offset + row number, payload a
    // MailMessageInfo), then a final event with data 0 = 0.
    uint32_t (*GetMessagesInfo)(::mailapi::MailApiSessionHandle session, int32_t limit,
                                int32_t offset, const ::mailapi::MailSortKey* sortKeys,
                                int32_t sortKeyCount,
                                const ::mailapi::MailListCondition* conditions,
                                int32_t conditionCount);
    // 21, synchronous: the count, or a negative result.
    int32_t (*GetMessagesInfoCount)(::mailapi::MailApiSessionHandle session,
                                    const ::mailapi::MailListCondition* conditions,
                                    int32_t conditionCount);
    // 23, synchronous: 0 with the record filled; -6 when no such message.
    int32_t (*GetMessageInfo)(::mailapi::MailApiSessionHandle session, const char* messageId,
                              ::mailapi::MailMessageInfo* info);
    // 30, posted: data 1 of the event is the message handle.
    uint32_t (*GetMessage)(::mailapi::MailApiSessionHandle session, const char* uniqueId,
                           uint8_t flag);
    // 40, 41, 47, 51, direct: the parts of a loaded message.
    int32_t (*GetPartCount)(::mailapi::MailApiMessageHandle message);
    int32_t (*GetPartType)(::mailapi::MailApiMessageHandle message, int32_t index,
                           int32_t* typeIndex);
    // 2 when the part was cut to the buffer.
    int32_t (*GetPartTextToBuffer)(::mailapi::MailApiMessageHandle message, int32_t index,
                                   void* buffer, uint32_t size, uint32_t* length);
    int32_t (*SavePartToFile)(::mailapi::MailApiMessageHandle message, int32_t index,
                              const char* path);
    // 56-66, direct: the built-in message builder.
    int32_t (*CreateMessage)(::mailapi::MailApiBuilderHandle* builder,
                             ::mailapi::MailApiMessageBuilder* storage);
    int32_t (*SetFrom)(::mailapi::MailApiBuilderHandle builder, const char* address,
                       const void* displayName);
    int32_t (*AddRecipient)(::mailapi::MailApiBuilderHandle builder, int32_t kind,
                            const char* address, const void* displayName);
    int32_t (*SetSubject)(::mailapi::MailApiBuilderHandle builder, const void* subject);
    int32_t (*AddHeader)(::mailapi::MailApiBuilderHandle builder, const char* name,
                         const void* value);
    int32_t (*AddBody)(::mailapi::MailApiBuilderHandle builder, const void* text);
    int32_t (*AddAttachmentFile)(::mailapi::MailApiBuilderHandle builder, const char* path,
                                 const void* name);
    int32_t (*AddAttachmentData)(::mailapi::MailApiBuilderHandle builder, int32_t kind,
                                 const void* data, uint32_t size, const void* name);
    // 67, posted: events 3 (began) and 4 (progress), then the final one whose
    // payload is the Message-ID.
    uint32_t (*SendMessage)(::mailapi::MailApiBuilderHandle builder, int32_t sendMode,
                            const void* text1, const void* text2, const char* text3,
                            uint8_t flag);
    // 68, posted: set (1) or clear (0) flag bits of a message.
    uint32_t (*MailSetFlag)(::mailapi::MailApiSessionHandle session, const char* uniqueId,
                            uint32_t flagBits, int32_t set);
    // 78, synchronous: 0 when the resident search started; its completion
    // comes on the event flag.
    int32_t (*SearchInvite)(int32_t unused);
    // 79, posted: one invitation notice.
    uint32_t (*SendInvite)(const char* messageId, const char* recipient);
    // Where a message's index icon is saved ("" while the mail API is not
    // started).
    const char* (*IndexIconPath)();
    // How long a send may still take to answer once it was cancelled, in
    // milliseconds (the mail API's bound of one service call).
    uint32_t (*SendAnswerBoundMs)();
};

// The default entry of SendAnswerBoundMs: the mail API's call bound.
uint32_t MailApiSendAnswerBoundMs();

// The mail service client's own operations.
inline constexpr MailApiContentOperations kDefaultContentOperations = {
    &::mailapi::QelWubMailApi_CheckSession,
    &::mailapi::QelWubMailApi_GetNewMessagesByUid,
    &::mailapi::QelWubMailApi_GetMessagesInfo,
    &::mailapi::QelWubMailApi_GetMessagesInfoCount,
    &::mailapi::QelWubMailApi_GetMessageInfo,
    &::mailapi::QelWubMailApi_GetMessage,
    &::mailapi::QelWubMailApi_GetPartCount,
    &::mailapi::QelWubMailApi_GetPartType,
    &::mailapi::QelWubMailApi_GetPartTextToBuffer,
    &::mailapi::QelWubMailApi_SavePartToFile,
    &::mailapi::QelWubMailApi_CreateMessage,
    &::mailapi::QelWubMailApi_SetFrom,
    &::mailapi::QelWubMailApi_AddRecipient,
    &::mailapi::QelWubMailApi_SetSubject,
    &::mailapi::QelWubMailApi_AddHeader,
    &::mailapi::QelWubMailApi_AddBody,
    &::mailapi::QelWubMailApi_AddAttachmentFile,
    &::mailapi::QelWubMailApi_AddAttachmentData,
    &::mailapi::QelWubMailApi_SendMessage,
    &::mailapi::QelWubMailApi_MailSetFlag,
    &::mailapi::QelWubMailApi_SearchInvite,
    &::mailapi::QelWubMailApi_SendInvite,
    &::mailapi::MailApiIndexIconPath,
    &MailApiSendAnswerBoundMs,
};

}  // namespace mailer

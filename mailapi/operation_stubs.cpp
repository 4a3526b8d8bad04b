// The operations whose handlers are not built yet. Each answers as the
// library does before it has started (posted 0, TestFolder and the counts 0,
// the other synchronous and the direct ones -1), so the module links and a
// caller sees a clean refusal. Each goes when its handler lands.
#include "mailapi/mail_api.h"

#include <cstring>

namespace mailapi {

uint32_t QelWubMailApi_StartSession(int32_t, MailApiSession*) {
    return 0;
}

uint32_t QelWubMailApi_StopSession(MailApiSessionHandle) {
    return 0;
}

uint32_t QelWubMailApi_OpenSearchSession(int32_t, MailApiSession*) {
    return 0;
}

uint32_t QelWubMailApi_CloseSearchSession(MailApiSessionHandle) {
    return 0;
}

uint32_t QelWubMailApi_SelectFolder(MailApiSessionHandle, const void*) {
    return 0;
}

uint32_t QelWubMailApi_CheckSession(MailApiSessionHandle) {
    return 0;
}

uint32_t QelWubMailApi_ExamineFolder(MailApiSessionHandle, const void*) {
    return 0;
}

uint32_t QelWubMailApi_GetNewMessagesByUid(MailApiSessionHandle, uint8_t) {
    return 0;
}

uint32_t QelWubMailApi_MailSetFlag(MailApiSessionHandle, const char*, uint32_t, int32_t) {
    return 0;
}

uint32_t QelWubMailApi_SendGroupCommand(MailApiSessionHandle, const char*) {
    return 0;
}

uint32_t QelWubMailApi_DeleteMessage(MailApiSessionHandle, const char*, uint8_t) {
    return 0;
}

uint32_t QelWubMailApi_GetFolderList(MailApiSessionHandle, const void*, int32_t, int32_t) {
    return 0;
}

int32_t QelWubMailApi_TestFolder(MailApiSessionHandle, const void*) {
    return 0;
}

uint32_t QelWubMailApi_GetMessagesInfo(MailApiSessionHandle, int32_t, int32_t, const MailSortKey*, int32_t, const MailListCondition*, int32_t) {
    return 0;
}

uint32_t QelWubMailApi_GetMessagesInfoInFolder(MailApiSessionHandle, int32_t, int32_t, const MailSortKey*, int32_t, const MailListCondition*, int32_t, int32_t, const char*) {
    return 0;
}

int32_t QelWubMailApi_GetMessagesInfoCount(MailApiSessionHandle, const MailListCondition*, int32_t) {
    return 0;
}

int32_t QelWubMailApi_GetMessagesInfoCountEx(MailApiSessionHandle, int32_t, const char*, const MailListCondition*, int32_t) {
    return 0;
}

int32_t QelWubMailApi_GetMessageInfo(MailApiSessionHandle, const char*, MailMessageInfo*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetGroupList(MailApiSessionHandle, int32_t, int32_t) {
    return 0;
}

uint32_t QelWubMailApi_GetGroupListEx(MailApiSessionHandle, int32_t, const char*, int32_t, int32_t) {
    return 0;
}

uint32_t QelWubMailApi_GetGroupMessagesInfo(MailApiSessionHandle, const char*, int32_t, int32_t, const MailSortKey*, int32_t, const MailListCondition*, int32_t) {
    return 0;
}

uint32_t QelWubMailApi_GetGroupMessagesInfoEx(MailApiSessionHandle, const char*, int32_t, int32_t, const MailSortKey*, int32_t, const MailListCondition*, int32_t, int32_t, const char*) {
    return 0;
}

int32_t QelWubMailApi_FindGroupById(MailApiSessionHandle, const char*, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_FindGroupByMembers(MailApiSessionHandle, const char* const*, int32_t, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetMessage(MailApiSessionHandle, const char*, uint8_t) {
    return 0;
}

int32_t QelWubMailApi_GetFrom(MailApiMessageHandle, const void**, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetRecipientCount(MailApiMessageHandle, int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetRecipient(MailApiMessageHandle, int32_t, int32_t, const void**, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetReplyTo(MailApiMessageHandle, const void**, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetSubject(MailApiMessageHandle, const void**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetHeader(MailApiMessageHandle, const char*, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetBodyText(MailApiMessageHandle, const void**) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetBodyTextToBuffer(MailApiMessageHandle, void*, uint32_t, uint32_t*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SelectPart(MailApiMessageHandle, int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetPartCount(MailApiMessageHandle) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetPartType(MailApiMessageHandle, int32_t, int32_t*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetPartTypeAsync(MailApiMessageHandle, int32_t) {
    return 0;
}

int32_t QelWubMailApi_GetPartCharset(MailApiMessageHandle, int32_t, const char**) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetPartCharsetAsync(MailApiMessageHandle, int32_t) {
    return 0;
}

int32_t QelWubMailApi_GetPartText(MailApiMessageHandle, int32_t, const void**, uint32_t*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetPartTextAsync(MailApiMessageHandle, int32_t) {
    return 0;
}

int32_t QelWubMailApi_GetPartTextToBuffer(MailApiMessageHandle, int32_t, void*, uint32_t, uint32_t*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetPartTextToBufferAsync(MailApiMessageHandle, int32_t, void*, uint32_t) {
    return 0;
}

int32_t QelWubMailApi_GetPartFileName(MailApiMessageHandle, int32_t, const void**) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_GetPartFileNameAsync(MailApiMessageHandle, int32_t) {
    return 0;
}

int32_t QelWubMailApi_SavePartToFile(MailApiMessageHandle, int32_t, const char*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_SavePartToFileAsync(MailApiMessageHandle, int32_t, const char*) {
    return 0;
}

int32_t QelWubMailApi_GetAttachmentCount(MailApiMessageHandle) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetAttachmentInfo(MailApiMessageHandle, int32_t, const void**, int32_t*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SaveAttachment(MailApiMessageHandle, int32_t, const char*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_CreateMessage(MailApiBuilderHandle*, MailApiMessageBuilder*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetFrom(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddRecipient(MailApiBuilderHandle, int32_t, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetReplyTo(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetSubject(MailApiBuilderHandle, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddHeader(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetCharset(MailApiBuilderHandle, const char*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddBody(MailApiBuilderHandle, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddBodyAsIs(MailApiBuilderHandle, const char16_t*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddAttachmentFile(MailApiBuilderHandle, const char*, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_AddAttachmentData(MailApiBuilderHandle, int32_t, const void*, uint32_t, const void*) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_SendMessage(MailApiBuilderHandle, int32_t, const void*, const void*, const char*, uint8_t) {
    return 0;
}

int32_t QelWubMailApi_SetTimeBase() {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetTimeBase(uint64_t*) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetFetchInterval(int32_t, uint8_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_GetFetchInterval(int32_t*, uint8_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SetResidentValue(int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

int32_t QelWubMailApi_SearchInvite(int32_t) {
    return MAILAPI_ERROR_GENERAL;
}

uint32_t QelWubMailApi_SendInvite(const char*, const char*) {
    return 0;
}

void SetUpMailMessageInfo(MailMessageInfo* info) {
    if (info != nullptr) {
        std::memset(info, 0, sizeof *info);
    }
}

void CopyMailMessageInfo(MailMessageInfo* target, const MailMessageInfo*) {
    if (target != nullptr) {
        std::memset(target, 0, sizeof *target);
    }
}

const char* MailApiPhotoPath() {
    return "";
}

const char* MailApiIndexIconPath() {
    return "";
}

}  // namespace mailapi

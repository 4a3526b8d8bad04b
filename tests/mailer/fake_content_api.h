// The content operations of the fake mail API (the last part of its
// operation table). Posted ones go through FakeMailApi::Post and answer as
// scripted there (rows, payloads, delays, silence, refusals); synchronous and
// direct ones are recorded through FakeMailApi::Synchronous, so a scripted
// result (or delay, silence, cancel) of their opcode comes first, and a 0
// lets them answer from the messages set here.
//
// Recorded call texts: GetMessage, MailSetFlag and GetMessageInfo the UID
// (MailSetFlag's argument the flag bits); SetFrom "ADDRESS|NAME";
// AddRecipient "KIND|ADDRESS|NAME"; SetSubject, AddBody the text; AddHeader
// "NAME: VALUE"; AddAttachmentFile "PATH|NAME" (NAME "-" for none);
// AddAttachmentData "KIND|SIZE|NAME"; SendInvite "MESSAGE-ID|RECIPIENT";
// SavePartToFile "INDEX|PATH"; GetPartType and GetPartTextToBuffer the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailapi/mail_api.h"
#include "mailer/mail_api_content_operations.h"

namespace mailer_test {

struct FakePart {
    int32_t type = 0;  // the part type index (5: application/octet-stream)
    std::vector<uint8_t> bytes;
};

struct FakeMessage {
    // What opcode 23 fills (its text pointers are set again on each copy; the
    // subject, the sender's address and the members' names at the texts below).
    ::mailapi::MailMessageInfo info{};
    std::string subject;
    // The sender's address and the members' names, which the cache leaves
    // out (null when empty).
    std::string senderAddress;
    std::vector<std::string> memberNames;
    // The parts of the loaded message (opcodes 40, 41, 47).
    std::vector<FakePart> parts;
};

// A row of the message list as opcode 19 delivers it (a whole record).
std::vector<uint8_t> RowPayload(const ::mailapi::MailMessageInfo& info);
// A record with these texts in its own buffers (UTF-8; cut to the buffers).
::mailapi::MailMessageInfo MakeInfo(const std::string& uid, uint32_t kindCode, uint32_t flags,
                                    const std::string& preview = "",
                                    const std::string& sender = "",
                                    const std::vector<std::string>& members = {});

struct FakeListCall {
    int32_t limit = 0;
    int32_t offset = 0;
    std::vector<::mailapi::MailSortKey> sortKeys;
    std::vector<::mailapi::MailListCondition> conditions;
};

class FakeContentApi {
  public:
    static FakeContentApi& Instance();

    // Forgets every message and recorded argument; the index-icon path and
    // the send bound go back to their defaults.
    void Reset();
    void SetMessage(const std::string& uid, const FakeMessage& message);
    void SetIndexIconPath(const std::string& path);
    void SetSendAnswerBoundMs(uint32_t ms);
    // Sends (67) are accepted and never answered, not even by their cancel.
    void SetSendUnanswered(bool unanswered);

    // The arguments of every opcode-19 call and the conditions of every
    // opcode-21 call, in order.
    std::vector<FakeListCall> ListCalls();
    std::vector<std::vector<::mailapi::MailListCondition>> CountCalls();

    struct State;

  private:
    FakeContentApi() = default;
};

// The table's entries.
namespace fake_content {
uint32_t CheckSession(::mailapi::MailApiSessionHandle session);
uint32_t GetNewMessagesByUid(::mailapi::MailApiSessionHandle session, uint8_t flag);
uint32_t GetMessagesInfo(::mailapi::MailApiSessionHandle session, int32_t limit, int32_t offset,
                         const ::mailapi::MailSortKey* sortKeys, int32_t sortKeyCount,
                         const ::mailapi::MailListCondition* conditions, int32_t conditionCount);
int32_t GetMessagesInfoCount(::mailapi::MailApiSessionHandle session,
                             const ::mailapi::MailListCondition* conditions,
                             int32_t conditionCount);
int32_t GetMessageInfo(::mailapi::MailApiSessionHandle session, const char* messageId,
                       ::mailapi::MailMessageInfo* info);
uint32_t GetMessage(::mailapi::MailApiSessionHandle session, const char* uniqueId, uint8_t flag);
int32_t GetPartCount(::mailapi::MailApiMessageHandle message);
int32_t GetPartType(::mailapi::MailApiMessageHandle message, int32_t index, int32_t* typeIndex);
int32_t GetPartTextToBuffer(::mailapi::MailApiMessageHandle message, int32_t index, void* buffer,
                            uint32_t size, uint32_t* length);
int32_t SavePartToFile(::mailapi::MailApiMessageHandle message, int32_t index, const char* path);
int32_t CreateMessage(::mailapi::MailApiBuilderHandle* builder,
                      ::mailapi::MailApiMessageBuilder* storage);
int32_t SetFrom(::mailapi::MailApiBuilderHandle builder, const char* address,
                const void* displayName);
int32_t AddRecipient(::mailapi::MailApiBuilderHandle builder, int32_t kind, const char* address,
                     const void* displayName);
int32_t SetSubject(::mailapi::MailApiBuilderHandle builder, const void* subject);
int32_t AddHeader(::mailapi::MailApiBuilderHandle builder, const char* name, const void* value);
int32_t AddBody(::mailapi::MailApiBuilderHandle builder, const void* text);
int32_t AddAttachmentFile(::mailapi::MailApiBuilderHandle builder, const char* path,
                          const void* name);
int32_t AddAttachmentData(::mailapi::MailApiBuilderHandle builder, int32_t kind, const void* data,
                          uint32_t size, const void* name);
uint32_t SendMessage(::mailapi::MailApiBuilderHandle builder, int32_t sendMode, const void* text1,
                     const void* text2, const char* text3, uint8_t flag);
uint32_t MailSetFlag(::mailapi::MailApiSessionHandle session, const char* uniqueId,
                     uint32_t flagBits, int32_t set);
int32_t SearchInvite(int32_t unused);
uint32_t SendInvite(const char* messageId, const char* recipient);
const char* IndexIconPath();
uint32_t SendAnswerBoundMs();
}  // namespace fake_content

inline constexpr mailer::MailApiContentOperations kFakeContentOperations = {
    &fake_content::CheckSession,        &fake_content::GetNewMessagesByUid,
    &fake_content::GetMessagesInfo,     &fake_content::GetMessagesInfoCount,
    &fake_content::GetMessageInfo,      &fake_content::GetMessage,
    &fake_content::GetPartCount,        &fake_content::GetPartType,
    &fake_content::GetPartTextToBuffer, &fake_content::SavePartToFile,
    &fake_content::CreateMessage,       &fake_content::SetFrom,
    &fake_content::AddRecipient,        &fake_content::SetSubject,
    &fake_content::AddHeader,           &fake_content::AddBody,
    &fake_content::AddAttachmentFile,   &fake_content::AddAttachmentData,
    &fake_content::SendMessage,         &fake_content::MailSetFlag,
    &fake_content::SearchInvite,        &fake_content::SendInvite,
    &fake_content::IndexIconPath,       &fake_content::SendAnswerBoundMs,
};

}  // namespace mailer_test

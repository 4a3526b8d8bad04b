// The request handlers of the receiving side, for the dispatcher's table:
// sessions, folders, new messages and flags (Receive worker), loaded
// messages and their posted and synchronous part operations (Receive), and
// the cache queries (Search). Each reads its request's argument words as
// the operation that posts it stores them, delivers its events and returns
// its result (the answer of a synchronous operation).
#pragma once

#include "mailapi/request.h"

#include <cstdint>

namespace mailapi {

// The payload of opcode 17's event.
struct MailExamineAnswer {
    const void* name;  // the caller's folder name
    uint32_t reserved[2];
    uint32_t word1;  // the service's answer words 1 and 2
    uint32_t word2;
};

// 7, 8, 9, 10, 14, 16, 17, 18, 68, 69, 72
[[nodiscard]] int32_t HandleStartSession(MailApiRequest& request);
[[nodiscard]] int32_t HandleStopSession(MailApiRequest& request);
[[nodiscard]] int32_t HandleOpenSearchSession(MailApiRequest& request);
[[nodiscard]] int32_t HandleCloseSearchSession(MailApiRequest& request);
[[nodiscard]] int32_t HandleSelectFolder(MailApiRequest& request);
[[nodiscard]] int32_t HandleCheckSession(MailApiRequest& request);
[[nodiscard]] int32_t HandleExamineFolder(MailApiRequest& request);
[[nodiscard]] int32_t HandleGetNewMessages(MailApiRequest& request);
[[nodiscard]] int32_t HandleMailSetFlag(MailApiRequest& request);
[[nodiscard]] int32_t HandleGroupCommand(MailApiRequest& request);
[[nodiscard]] int32_t HandleDeleteMessage(MailApiRequest& request);

// 30: words 0 session, 1 unique id (8-bit copy), 2 flag byte; the event
// carries the result and, on success, data 1 = the message handle. -3
// invalid session; -6 a null, empty or over-long unique id (more than 16
// characters: never cut); LoadMessageSource's results. 42, 44, 46, 48, 50,
// 52 (posted) and 55 (synchronous): the accessors' answers.
[[nodiscard]] int32_t HandleGetMessage(MailApiRequest& request);
[[nodiscard]] int32_t HandlePartOperation(MailApiRequest& request);
[[nodiscard]] int32_t HandleSaveAttachment(MailApiRequest& request);

// 13, 15, 19-29
[[nodiscard]] int32_t HandleGetFolderList(MailApiRequest& request);
[[nodiscard]] int32_t HandleTestFolder(MailApiRequest& request);
[[nodiscard]] int32_t HandleMessageList(MailApiRequest& request);
[[nodiscard]] int32_t HandleMessageCount(MailApiRequest& request);
[[nodiscard]] int32_t HandleGetMessageInfo(MailApiRequest& request);
[[nodiscard]] int32_t HandleGetGroupList(MailApiRequest& request);
[[nodiscard]] int32_t HandleFindGroupById(MailApiRequest& request);
[[nodiscard]] int32_t HandleFindGroupByMembers(MailApiRequest& request);

}  // namespace mailapi

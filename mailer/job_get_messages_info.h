// The GetMessagesInfo job (types 2, 3 and 4, "TgoMailerJob_GetMessagesInfo"):
// reads one page of the message list from the cache. It opens a search
// session (11), asks for `count` rows after `offset` that the proxy's list
// query and the listable conditions (mailer/listable_query.h) match, in the
// query's order (19), appends every row to the proxy's result list as the
// item {id = its 1-based position in the whole result, key, record}, and
// closes the search session (12).
//
// Results: 0, or 1 when the search session runs on the cache only; -1 a
// request could not be posted; -2 a reply failed (a failed row event always
// records its pair; a session reply only when none is recorded); -3
// cancelled. Rows appended before a failure or a cancel stay in the list.
#pragma once

#include <cstdint>

#include "mailer/content_job.h"
#include "mailer/get_messages_info_job_machine.h"
#include "mailer/mail_list_query.h"
#include "mailer/mailer_job_table.h"

namespace mailer {

class TgoMailerJobGetMessagesInfo;

// The entry actions of the GetMessagesInfo machine.
class TgoMailerJobGetMessagesInfoActions : public TgoMailerJobActions {
  public:
    ~TgoMailerJobGetMessagesInfoActions() override = default;
    virtual void StartSessionForSearch();
    // 19 with the page, the query's sort keys and its conditions.
    virtual void GetMessagesInfo();
    virtual void StopSessionForSearch();
    virtual void CancelRequest();
    virtual void End();

  private:
    TgoMailerJobGetMessagesInfo& Job() const;
};

class TgoMailerJobGetMessagesInfo
    : public TgoMachineJob<TgoContentJob, TgoMailerJobGetMessagesInfoActions,
                           TgoMailerJobGetMessagesInfoContext> {
  public:
    // jobType 2, 3 or 4; the page, the query and the result list of the
    // arguments.
    TgoMailerJobGetMessagesInfo(int32_t jobType, const MailerJobEnvironment& environment,
                                const MailerJobArguments& arguments);
    ~TgoMailerJobGetMessagesInfo() override;

    const TgoMailerJobGetMessagesInfoState& GetState() const { return context_.GetState(); }

  protected:
    TgoSessionMachine& Machine() override { return context_; }
    // A row (or the final event) of opcode 19.
    void OnMessagesInfoRow(const MessagesInfoReplyNotification& row) override;

  private:
    friend class TgoMailerJobGetMessagesInfoActions;

    void GetMessagesInfo();

    int32_t count_;
    int32_t offset_;
    MailListQuery query_;
    MessageItemList* resultList_;
};

}  // namespace mailer

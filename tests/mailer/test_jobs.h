// Jobs the mailer's tests put into the proxy's job table, and the probe
// session machine that exercises the shared pattern the way a content job
// does: StartSession -> SelectFolder (posted, opcode 14) -> TestFolder
// (synchronous, opcode 15) -> StopSession -> End.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/message_record.h"
#include "mailer/job_machine_pattern.h"
#include "mailer/mailer_job_table.h"

namespace mailer_test {

// What the scripted jobs do, set by a test before it queues them.
struct TestJobScript {
    // List jobs (types 2-4): how many items a page delivers at most (the
    // page asked for bounds it too), and the result.
    int32_t available = 1000;
    int32_t listResult = 0;
    // GetNewInvite (type 9): the record delivered (none when its key is
    // empty), whether the job waits for the search-completed event, the
    // result.
    core::MessageRecord invitation;
    bool waitForCompletion = false;
    // While it waits: a deadline (0: none) after which it goes on as if the
    // search had completed (logged "deadline 9").
    uint32_t inviteDeadlineMs = 0;
    int32_t inviteResult = 0;
    // Type 1: the counts the job writes.
    uint32_t syncCount = 0;
    uint32_t syncUnread = 0;
    // Types 1 and 5-7: wait for a cancel (then -3, calling nothing) instead
    // of ending at once with 0.
    bool blockUntilCancel = false;
};

// The script, for tests that set it before any job is made.
TestJobScript& Script();
// Changes the script while jobs may be made on other threads.
template <class Change>
void UpdateScript(Change&& change);
void ResetScript();
std::mutex& ScriptLock();

template <class Change>
void UpdateScript(Change&& change) {
    std::lock_guard<std::mutex> hold(ScriptLock());
    change(Script());
}

// What the scripted jobs saw: one line per event ("start 9", "cancel 5",
// "completed 9", "page 3 20 9" for type, count, offset).
std::vector<std::string> JobLog();
bool WaitForJobLog(const std::string& line, size_t count = 1);

// The default table with the scripted jobs in the types 1-7 and 9.
mailer::MailerJobTable ScriptedJobTable();
// The scripted table with the probe session job as type 1.
mailer::MailerJobTable ProbeJobTable();
// The scripted table with a list job as type 2: one opcode-19 request to the
// fake mail API; each row an item of the result list (reserved to the page
// size); the final event ends it with 0, a cancel with -3.
mailer::MailerJobTable RowListJobTable();

// A record of an invitation with that key and communication id.
core::MessageRecord MakeInvitation(const char* key, const char* communicationId);

// Probe job's machine state name, for tests that look at it.
const char* ProbeStateName(const mailer::TgoMailerJob& job);

}  // namespace mailer_test

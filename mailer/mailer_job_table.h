// The job table: how the proxy makes the job of each type. The default table
// makes every type's job. Tests put their own makers in (a job of their own
// for a type, or the unbuilt job below).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/message_param.h"
#include "core/message_record.h"
#include "mailer/mail_list_query.h"
#include "mailer/mailer_job.h"
#include "mailer/mailer_proxy_interface.h"
#include "platform/oru/oru.h"

namespace mailer {

// What the proxy's operations hand the job they queue; each type reads its
// own fields. Pointers are the proxy's fields, which outlive the job.
struct MailerJobArguments {
    // Types 1-4: a copy of the proxy's list query.
    MailListQuery query{};
    // Type 1: the caller's word (unused by the job) and the two counts the
    // job writes.
    uint32_t word = 0;
    std::atomic<uint32_t>* syncMessageCount = nullptr;
    std::atomic<uint32_t>* syncUnreadCount = nullptr;
    // Types 2-4: the page asked for and the list the job fills. The list is
    // empty when the job starts; the proxy takes its items when the job ends.
    int32_t count = 0;
    int32_t offset = 0;
    MessageItemList* resultList = nullptr;
    // Types 5 and 6: the message's key.
    OruString key;
    // Type 5: where the job puts the message it read.
    core::MessageParam* jobMessage = nullptr;
    // Type 6: the caller's buffers and length places, and the mark-used flag.
    char* previewBuffer = nullptr;
    uint32_t previewCapacity = 0;
    uint32_t* previewLength = nullptr;
    uint8_t* dataBuffer = nullptr;
    uint32_t dataCapacity = 0;
    uint32_t* dataLength = nullptr;
    uint8_t markUsed = 0;
    // Type 7: the message to send (the job keeps a copy).
    const core::MessageParam* message = nullptr;
    // Type 9: where the job puts the invitation it read; the proxy takes and
    // clears it when the job ends.
    core::MessageRecord* jobInvitation = nullptr;
};

// Makes a job of jobType, or null when it cannot be allocated.
using MailerJobMaker = TgoMailerJob* (*)(int32_t jobType, const MailerJobEnvironment& environment,
                                         const MailerJobArguments& arguments);

struct MailerJobTable {
    MailerJobMaker makers[kJobTypeCount];
};

const MailerJobTable& DefaultMailerJobTable();

// The framework job name of a type ("TgoMailerJob_Initialize", ...); "" for
// a type out of range.
const char* MailerJobName(int32_t jobType);

// The maker of the types whose machines are not entered: a job that ends with
// -1 and the pair (0, 0) as soon as it starts.
TgoMailerJob* MakeUnbuiltJob(int32_t jobType, const MailerJobEnvironment& environment,
                             const MailerJobArguments& arguments);

}  // namespace mailer

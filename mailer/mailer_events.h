// The events of the mailer's jobs (TgoMailerEvent): notifications {code,
// argument 1, argument 2} posted into a job's own event queue, or sent by a
// job to its observers. Arguments are -1, -1 where nothing else is said.
#pragma once

#include <cstdint>

#include "common/blocking_queue.h"

namespace mailer {

// Into the job's own queue.
inline constexpr uint32_t kJobStart = 0x101;   // first event of every job: "Start" (or "Cancel")
inline constexpr uint32_t kJobDone = 0x102;    // ends the job's run loop
inline constexpr uint32_t kJobReply = 0x4011;  // a reply record (payload kind 6)
inline constexpr uint32_t kJobMessagesInfoReply = 0x4012;      // a list row (payload kind 7)
inline constexpr uint32_t kJobCancel = 0x4013;                 // "Cancel"
inline constexpr uint32_t kJobRequestNg = 0x4017;              // "Request_Ng"
inline constexpr uint32_t kJobReplyOk = 0x4018;                // "Reply_Ok"
inline constexpr uint32_t kJobReplyNg = 0x4019;                // "Reply_Ng"
inline constexpr uint32_t kJobEnd = 0x401A;                    // "End"
inline constexpr uint32_t kJobSetFlagOn = 0x401D;              // the flag trigger with 1
inline constexpr uint32_t kJobSetFlagOff = 0x401E;             // the flag trigger with 0
inline constexpr uint32_t kJobStop = 0x401F;                   // "Stop"
inline constexpr uint32_t kJobSearchInviteCompleted = 0x4020;  // from the new-mail watch
// Into the job's own queue when a deadline armed by an entry action passes
// (Run hands it to HandleEvent like any other event).
inline constexpr uint32_t kJobDeadlinePassed = 0x4021;

// To the job's observers (the proxy).
inline constexpr uint32_t kJobStarted = 0x4014;   // argument 1: the job type
inline constexpr uint32_t kJobFinished = 0x401B;  // payload kind 10: TgoMailerJobResult

// A post to a job that has no open event queue: not started yet, finished,
// or cancelled by the framework.
inline constexpr int32_t kJobNoEventQueue = common::kQueueClosed;

}  // namespace mailer

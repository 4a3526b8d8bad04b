// MailApiRequest: one posted or synchronous operation, run by a worker. The
// operation fills its argument words (integers, handles and caller pointers
// unchanged, or copies the request owns); posting gives it an id and a
// worker; the worker dispatches it, frees the copies and deletes it (posted)
// or hands its result to the waiting caller (synchronous).
#pragma once

#include "mailapi/cancel_flags.h"
#include "mailapi/mail_api.h"

#include "common/framework_object.h"

#include "platform/oru/oru.h"

#include <cstdint>

namespace mailapi {

inline constexpr int kRequestArgumentWords = 16;

struct MailApiRequest : common::FrameworkObject {
    explicit MailApiRequest(uint32_t opcode);
    ~MailApiRequest();
    MailApiRequest(const MailApiRequest&) = delete;
    MailApiRequest& operator=(const MailApiRequest&) = delete;

    uint32_t opcode;
    uint32_t reserved = 0;
    uint32_t requestId = 0;
    uint32_t workerIndex = kNoWorker;
    int32_t result = 0;                // of a synchronous request
    OruCond* waiterCond = nullptr;     // the synchronous caller's, or null
    OruMutex* waiterMutex = nullptr;
    bool done = false;                 // under waiterMutex: the result is there
    uintptr_t args[kRequestArgumentWords] = {};
    uint32_t ownedCopies = 0;          // bit k: args[k] is a copy freed with the request
    MailApiEvent event{};              // the event record of this request (progress reuses it)

    // Frees the argument copies (the dispatcher, after the handler).
    void FreeCopies();
};

// Stores a text argument: null stays 0. A narrow text, or any text while the
// argument-copy mode is not 0, is copied as 8-bit text with its terminator;
// otherwise as UTF-16 with its terminator unit. False when out of memory.
[[nodiscard]] bool CopyTextArgument(MailApiRequest* request, int word, const void* text,
                                    bool narrow);
// Stores a copy of count elements of elementSize bytes; null stays 0 (and so
// does a count below 1). False when out of memory.
[[nodiscard]] bool CopyBlockArgument(MailApiRequest* request, int word, const void* block,
                                     int32_t count, uint32_t elementSize);

// The next request id: the process-wide counter moves on under its mutex and
// skips 0 (0xFFFFFFFF is followed by 1).
[[nodiscard]] uint32_t NextRequestId();

// What an operation answers when its request cannot run (library not
// started, no memory, no worker, dropped by Stop, called on a worker):
// synchronous 15, 21, 22 give 0, the other synchronous ones -1; posted ones
// give request id 0, which is also 0.
[[nodiscard]] int32_t NotRunResult(uint32_t opcode);

// Test-only: the counter's value, so that the next id is last + 1 (or 1).
void SetLastRequestIdForTesting(uint32_t last);

}  // namespace mailapi

// The service request: runs one method of the resident services for a
// worker, honours that worker's cancel byte before and after the call, and
// turns the service's answer into an API result.
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>

namespace mailapi {

// Runs the method: input and output are the request and answer records
// (either may be null with size 0); workerIndex 0, 1 or 2 names the worker
// whose cancel byte applies, 3 none; progress (may be null) is the request's
// event record for the progress events. *outLength (may be null) gets the
// answer bytes fetched.
//
// Results: 5 when the cancel byte was set before the call (nothing is
// sent) or came during it (but a send, 0x200, that the service completed
// reports 0); -1 when the call could not run; else the service result
// mapped by the method's range:
// - 0x01-0xFF: 0, 2, 3, 4, 6 -> 0; 1 -> 1; -33 -> -30; -15 -> -18;
//   -14 -> -48; -11, -10, -9 -> -47; -7 -> -1; -1 -> the detail query
//   (0xFE): 1 -> -46, another detail -47, the query failing -1;
// - 0x100-0x300: 0 -> 0; -2 -> -15; -3 -> 5; -4 -> -30; -1 -> by the reply
//   code of a 0x200 answer (421 -40; 450-452, 454, 530, 550, 552, 554 -41;
//   500-504, 555 -42; 0 -45; any other -43), -1 for the other methods;
//   anything else -1;
// - 0x1001-0x1016: 1 -> 0; -1 -> -30;
// - everywhere else, and what the tables above leave: 0 -> 0;
//   0x80686201 -> -13; 0x80686202 -> -19; 0x80686203 -> -20;
//   0x80686205 -> -21; 0x80686208 -> -15; anything else -1.
[[nodiscard]] int32_t ServiceRequest(uint32_t method, const void* input, uint32_t inputSize,
                                     void* output, uint32_t outputSize, uint32_t workerIndex,
                                     MailApiEvent* progress, uint32_t* outLength = nullptr);

// The first word of the record that the Receive worker last sent (the abort
// record of QelWubMailApi_CancelReceive names it).
[[nodiscard]] uint32_t LastReceiveRequestWord();

}  // namespace mailapi

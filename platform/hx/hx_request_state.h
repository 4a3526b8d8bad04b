// The platform's part of a transaction's request record: its HTTP transfer
// and its XML parser. Internal to the network platform stand-in.
#pragma once

#include <cstdint>

#include "platform/hx/hx.h"
#include "platform/oru/http_transfer.h"

namespace qelplatform {

HxRequestState* NewHxRequestState();
// Frees the transfer and the parser.
void DeleteHxRequestState(HxRequestState* state);
// Aborts the transfer in progress, if any (any thread).
void AbortHxRequestState(HxRequestState* state);

// Downloads an http(s) address into the buffer (at most `size` bytes) through
// the request's state, so that an abort of the transaction reaches it.
int32_t HxDownload(HxRequest* request, const char* url, void* buffer, uint32_t size,
                   uint32_t* outSize);

HttpTimeouts HxHttpTimeouts();
int32_t ToHxStatus(HttpStatus status);

}  // namespace qelplatform

// The client of the two resident mail services, through the request
// library: "QelWubMailRs" (the resident service: notifications, methods from
// 0x2000 up, 0x8A and 0x8B) and "QelMailProxy" (the proxy service: every
// other method). The proxy client is made and connected by the
// resident-call thread "QelWubMailApiResidentCall" when the resident service
// notifies, and rebuilt at every later notification; at most 5 proxy calls
// are in flight.
//
// Bounds (mailapi/bounds.h): each call ends within its bound; a proxy call
// waits for the session lock and a unit of the counter within its bound,
// then answers 0x80686203; a send answered "pending" is waited for within
// its bound. AbortServiceCalls (Stop) ends every wait at once: calls in
// flight and later ones answer as if the peer were gone, without the
// one-second pause.
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>

namespace mailapi {

// Service results of the client layer itself.
inline constexpr int32_t kServicePending = 1;
inline constexpr int32_t kServiceNotConnected = static_cast<int32_t>(0x80686203u);

// The event delivery that reports progress.
using ProgressDelivery = void (*)(const MailApiEvent* event);

// Makes the counter, the mutexes, the resident client (connected) and the
// resident-call thread, which makes the proxy client. 0, or -1 with
// whatever was made taken down again (Disconnect).
[[nodiscard]] int32_t ConnectServices(ProgressDelivery progress, int32_t processId,
                                      int32_t serviceParameter);
// Ends the resident-call thread (which takes the proxy client down),
// disconnects and destroys the resident client, deletes the counter and the
// mutexes. 0.
int32_t DisconnectServices();
// Stop's first step: every call in flight and every later one ends at once
// as "peer gone" (the clients are aborted, the pauses and waits woken) until
// ResetServiceAbort (the next start).
void AbortServiceCalls();
void ResetServiceAbort();

// Runs one method: 0 when the call ran (*serviceResult tells how it went; it
// is preset by the caller), -1 when it could not (refused method 0x2100 to
// 0x21FF, start or wait failure, the bound passed). *outLength (may be null)
// gets the answer bytes fetched. progress (may be null) is the request's
// event record, reused for the progress events of 0x200, 0x203 and 0x0D.
[[nodiscard]] int32_t RouteServiceMethod(uint32_t method, const void* input, uint32_t inputSize,
                                         int32_t* serviceResult, void* output,
                                         uint32_t outputSize, uint32_t* outLength,
                                         MailApiEvent* progress);

// Method 0x301 {word, pid}: the percentage of a fetch, or -1.
[[nodiscard]] int32_t QueryFetchProgress(uint32_t word);

// The proxy connection state (0 not connected, 1 connected, 2 rebuilding).
[[nodiscard]] uint32_t ProxyConnectionState();
// True while method 0x8A or 0x8B is in flight.
[[nodiscard]] bool IsGetNewInFlight();

}  // namespace mailapi

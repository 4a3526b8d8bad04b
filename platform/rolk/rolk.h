// QelRolk: the inter-process request library (stand-in).
//
// A client object lives in work memory that its caller allocates
// (Rolk_GetClientWorkSize bytes) and reaches one service over a Unix domain
// socket, $QEL_ROOT/run/<service name>. A call is started with a request,
// answered later by the service; its answer raises the call's event bit,
// which Wait returns, and FetchResult then copies the answer out.
//
// Contract:
// - Every operation answers 0 or one of the kRolk* codes below.
// - Call ids come from one process-wide counter and are never 0.
// - Event bits are kept per starting thread: a call raises its bit for the
//   thread that started it, so threads sharing a client never take each
//   other's answers. Wait returns the thread's raised bits of the pattern
//   (mode 5: any bit, the returned bits cleared); after a fetch the bit rises
//   again while another answered, unfetched call of that thread shares it.
// - Time-outs are in microseconds, passed by pointer (in: the limit, out: the
//   time left, 0 after a time-out); a null pointer means no limit.
// - A malformed frame from the service closes the connection (as a drop).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kRolkOk = 0;
// No service accepted (Connect), or the client is not connected; also what a
// wait answers when another thread disconnected the client.
inline constexpr int32_t kRolkErrorNotConnected = static_cast<int32_t>(0x8002051B);
// The answer is not there yet (FetchResult), or too many calls in flight
// (StartCall).
inline constexpr int32_t kRolkErrorBusy = static_cast<int32_t>(0x80020501);
// Calls are in flight (Disconnect), or the client is connected or in use by
// another thread (Destroy).
inline constexpr int32_t kRolkErrorInUse = static_cast<int32_t>(0x8002050A);
// The wait's time-out passed.
inline constexpr int32_t kRolkErrorWaitTimeout = static_cast<int32_t>(0x80028005);
// No notification came within the time-out.
inline constexpr int32_t kRolkErrorNoNotification = static_cast<int32_t>(0x8002051A);
// The service went away (connection dropped, or it sent a malformed frame).
inline constexpr int32_t kRolkErrorPeerGone = static_cast<int32_t>(0x8002058E);
// A null pointer, a bad size or mode, an unknown call id.
inline constexpr int32_t kRolkErrorInvalidArgument = static_cast<int32_t>(0x80020003);

// The client parameter block (184 bytes, little-endian words at these byte
// offsets).
inline constexpr size_t kRolkParamBlockSize = 184;
inline constexpr size_t kRolkParamServiceName = 0;      // 16 bytes, NUL-padded
inline constexpr size_t kRolkParamMaxRequest = 24;      // largest request; 0: 65,536
inline constexpr size_t kRolkParamMaxAnswer = 28;       // largest answer; 0: 65,536
inline constexpr size_t kRolkParamMaxCalls = 32;        // calls in flight; 0: 1
inline constexpr size_t kRolkParamNotifications = 48;   // 1 asks for notifications
inline constexpr size_t kRolkParamNotificationSize = 52;
inline constexpr size_t kRolkParamServiceParameter = 180;
inline constexpr size_t kRolkServiceNameSize = 16;

// Longest notification and the number a client keeps unreceived (older ones
// are dropped first).
inline constexpr uint32_t kRolkMaxNotification = 256;
inline constexpr uint32_t kRolkNotificationQueue = 16;

// Wait modes (as the kernel's event flags): 0x1 any bit of the pattern (else
// all), 0x2 clear every bit on return, 0x4 clear the returned bits.
inline constexpr uint32_t kRolkWaitOr = 0x1;
inline constexpr uint32_t kRolkWaitClearAll = 0x2;
inline constexpr uint32_t kRolkWaitClearPattern = 0x4;

// The last argument of StartCall.
struct RolkCallOptions {
    uint32_t reserved;  // 0
    uint32_t eventBit;  // the bit the answer raises (not 0)
};

// The client object's operations.
class RolkClient {
  public:
    // Opens $QEL_ROOT/run/<service name> and sends the hello: the parameter
    // block, the process id and the account (the device of the process's
    // mail-storage mount point, "mail0" unless the application manager's
    // setting names another). 0 once the service welcomed it;
    // kRolkErrorNotConnected when nothing listens there, the path is too long
    // for a socket, no welcome came within 2 s, or the service refused the
    // hello (*status, when given, gets the service's refusal; 0 on success).
    // kRolkErrorInUse when already connected.
    [[nodiscard]] virtual int32_t Connect(uint32_t reserved0, uint32_t reserved1,
                                          int32_t* status) = 0;
    // kRolkErrorInUse while calls are in flight (started and not fetched on a
    // live connection); else closes the connection and wakes every thread
    // waiting in the client (they answer kRolkErrorNotConnected). 0 also when
    // not connected.
    [[nodiscard]] virtual int32_t Disconnect() = 0;
    // Closes at once, calls in flight or not, and wakes the waiters.
    virtual int32_t AbortAndDisconnect() = 0;
    // Ends the client (the work memory is the caller's to free afterwards).
    // kRolkErrorInUse while connected or while another thread is inside the
    // client.
    [[nodiscard]] virtual int32_t Destroy() = 0;
    // Sends the request and gives its call id. kRolkErrorBusy when as many
    // calls as the block's word 32 are in flight; kRolkErrorNotConnected,
    // kRolkErrorPeerGone; kRolkErrorInvalidArgument for a null call id or
    // options, an event bit of 0, or a request larger than the block allows.
    [[nodiscard]] virtual int32_t StartCall(uint32_t method, const void* input, uint32_t inputSize,
                                            uint32_t* callId, const RolkCallOptions* options) = 0;
    // Waits until the pattern is met among the calling thread's raised bits
    // (modes above; *outBits gets those bits). kRolkErrorWaitTimeout after the
    // time-out, kRolkErrorPeerGone when the connection dropped,
    // kRolkErrorNotConnected when not connected (or disconnected meanwhile).
    [[nodiscard]] virtual int32_t Wait(uint32_t reserved, uint32_t pattern, uint32_t mode,
                                       uint32_t* outBits, uint32_t* timeoutUs) = 0;
    // The answer of a call: the service's result and at most outputSize bytes
    // of its answer (*outLength gets the bytes copied; output may be null when
    // outputSize is 0). The call then ends. kRolkErrorBusy before the answer;
    // kRolkErrorPeerGone when the connection dropped before it;
    // kRolkErrorNotConnected; kRolkErrorInvalidArgument for an unknown id.
    [[nodiscard]] virtual int32_t FetchResult(uint32_t callId, int32_t* serviceResult,
                                              void* output, uint32_t* outLength,
                                              uint32_t outputSize) = 0;
    // The oldest queued notification, at most bufferSize bytes of it.
    // kRolkErrorNoNotification after the time-out; kRolkErrorNotConnected.
    [[nodiscard]] virtual int32_t ReceiveNotification(uint32_t reserved, void* buffer,
                                                      uint32_t* outLength, uint32_t bufferSize,
                                                      uint32_t* timeoutUs) = 0;

  protected:
    ~RolkClient() = default;
};

extern "C" {

// Bytes of work memory a client of this parameter block needs (0 for a null
// block).
uint32_t Rolk_GetClientWorkSize(const void* paramBlock);
// Builds a client in `workMemory` (at least Rolk_GetClientWorkSize bytes,
// aligned to 16) from the block, which is copied. *client points into the
// work memory. kRolkErrorInvalidArgument for a null pointer, a non-zero
// `reserved`, an empty service name or one that is not NUL-terminated.
[[nodiscard]] int32_t Rolk_CreateClient(RolkClient** client, const void* paramBlock,
                                        uint32_t reserved, void* workMemory);

}  // extern "C"

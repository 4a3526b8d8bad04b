// What the operations of the receiving side share: whether the library can
// take operations, the library mutex held for a scope, and the posting of an
// operation's request with its argument words.
#pragma once

#include "mailapi/mail_api_globals.h"
#include "mailapi/request.h"
#include "mailapi/worker.h"

#include <cstdint>
#include <new>

namespace mailapi {

// The globals are built and the initialisation handler has started the library.
[[nodiscard]] bool LibraryUsable();

// Holds "QelWubMailApi" (recursive) for its scope.
class LibraryLock {
  public:
    LibraryLock();
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

// Makes the operation's request, lets `fill` store its argument words (false:
// out of memory) and posts it to the worker: the request id, or 0 when the
// library is not usable, memory ran out or the worker refused it.
template <typename Fill>
[[nodiscard]] uint32_t PostOperation(uint32_t opcode, uint32_t worker, Fill&& fill) {
    if (!LibraryUsable()) {
        return 0;
    }
    auto* request = new MailApiRequest(opcode);
    if (request == nullptr) {
        return 0;
    }
    if (!fill(*request)) {
        delete request;
        return 0;
    }
    return PostRequest(worker, request);
}

// The same for a synchronous operation: its handler's result, or the
// operation's not-run result.
template <typename Fill>
[[nodiscard]] int32_t CallOperation(uint32_t opcode, uint32_t worker, Fill&& fill) {
    if (!LibraryUsable()) {
        return NotRunResult(opcode);
    }
    auto* request = new MailApiRequest(opcode);
    if (request == nullptr) {
        return NotRunResult(opcode);
    }
    if (!fill(*request)) {
        delete request;
        return NotRunResult(opcode);
    }
    return CallSynchronously(worker, request);
}

// An event of the request: request id and opcode, the other words 0.
[[nodiscard]] MailApiEvent EventOf(const MailApiRequest& request);
// Delivers {id, opcode, result, data 0, data 1}.
void DeliverRequestEvent(const MailApiRequest& request, int32_t result, int32_t data0 = 0,
                         int32_t data1 = 0);

// Argument words.
[[nodiscard]] inline int32_t ArgInt(const MailApiRequest& request, int word) {
    return static_cast<int32_t>(static_cast<uint32_t>(request.args[word]));
}
template <typename T>
[[nodiscard]] T* ArgPointer(const MailApiRequest& request, int word) {
    return reinterpret_cast<T*>(request.args[word]);
}
inline void SetArgInt(MailApiRequest& request, int word, int32_t value) {
    request.args[word] = static_cast<uintptr_t>(static_cast<uint32_t>(value));
}
inline void SetArgPointer(MailApiRequest& request, int word, const void* pointer) {
    request.args[word] = reinterpret_cast<uintptr_t>(pointer);
}

}  // namespace mailapi

/*
 * Ties a thread's cache statements to one worker's cancel byte through a thread-local index, which
 * nested scopes save and restore.
 */
#include "mailapi/query_cancel.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/service_client_internal.h"

#include "store/cache_connection.h"

namespace mailapi {

namespace {

thread_local uint32_t t_worker = kNoWorker;

}  // namespace

bool QueryCancelRequested() {
    // Statements outside a scope (other threads, other components) never end.
    return t_worker < kWorkerCount &&
           (GetCancelByte(t_worker) || ClientState().aborting.load(std::memory_order_relaxed));
}

QueryCancelScope::QueryCancelScope(uint32_t workerIndex) : previous_(t_worker) {
    // No scope removes this hook again; outside a scope the worker index alone makes it answer
    // false.
    store::SetStatementCancelCheck(&QueryCancelRequested);
    t_worker = workerIndex;
}

QueryCancelScope::~QueryCancelScope() {
    t_worker = previous_;
}

}  // namespace mailapi

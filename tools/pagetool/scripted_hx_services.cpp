/*
 * Replaces the pages' identity services with functions that answer from a ScriptedHxServices. The
 * services are plain function pointers with no argument for the script, so they all reach it
 * through g_script, which must be set for as long as they can be called. Contexts and transactions
 * are only counted on creation and deletion, while aborts are remembered by transaction number so
 * that a running look-up can notice its own.
 */
#include "tools/pagetool/scripted_hx_services.h"

#include <cstring>
#include <thread>

#include "core/hx_lookup_client.h"
#include "pages/hx_check_services.h"

namespace pagetool {
namespace {

constexpr int32_t kContext = 7;
constexpr int32_t kFirstTransaction = 100;

ScriptedHxServices* g_script = nullptr;

std::string TextOf(const char* data, size_t size) {
    return std::string(data, strnlen(data, size));
}

int32_t GetOwnHxId(HxId* out) {
    if (g_script->ownFailure != 0) {
        return g_script->ownFailure;
    }
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->onlineId.data, kScriptedOwnId, std::strlen(kScriptedOwnId));
    return 0;
}

int32_t CreateTitleContext(const void*, const HxId* id) {
    if (id == nullptr) {
        return core::kLookupMissingArgument;
    }
    if (g_script->contextFailure != 0) {
        return g_script->contextFailure;
    }
    ++g_script->openContexts;
    return kContext;
}

int32_t CreateTransaction(int32_t context) {
    // Counted before any check, so refused calls also move towards transactionFailAt. With
    // transactionFailAt at 2, three calls give 101, the failure code and 103; numbers are not
    // reused, so an old abort cannot hit a new transaction.
    const int32_t made = ++g_script->transactionsMade;
    if (context != kContext) {
        return core::kLookupMissingArgument;
    }
    if (made == g_script->transactionFailAt) {
        return g_script->transactionFailure;
    }
    ++g_script->openTransactions;
    return kFirstTransaction + made;
}

int32_t AbortTransaction(int32_t transaction) {
    // The lock is needed because an abort can come from the cancelling thread while a look-up
    // reads the set.
    std::lock_guard<std::mutex> hold(g_script->lock);
    ++g_script->aborted;
    g_script->abortedTransactions.insert(transaction);
    return 0;
}

bool IsAborted(int32_t transaction) {
    std::lock_guard<std::mutex> hold(g_script->lock);
    return g_script->abortedTransactions.count(transaction) != 0;
}

int32_t GetHxIdByOnlineId(int32_t transaction, const HxOnlineId* record, HxId* out, int32_t) {
    const int32_t lookup = ++g_script->lookups;
    if (lookup == g_script->cancelAt && g_script->job != nullptr) {
        // The cancel comes from another thread while this look-up runs.
        std::thread canceller([] { g_script->job->Cancel(); });
        // Joining here means Cancel has returned before the look-up goes on. Cancel must therefore
        // not wait for this look-up to end, or both threads would hang.
        canceller.join();
    }
    for (int32_t i = 0; i < g_script->lookupYields && !IsAborted(transaction); ++i) {
        std::this_thread::yield();
    }
    // Checked again after the yields, since the loop also ends by running out, and is skipped when
    // lookupYields is 0.
    if (IsAborted(transaction)) {
        return core::kLookupAborted;
    }
    const std::string id = TextOf(record->data, sizeof record->data);
    for (const auto& [failing, code] : g_script->failures) {
        // The record holds only so many characters, so a longer scripted id is cut to the same
        // length before comparing.
        if (failing.substr(0, sizeof record->data) == id) {
            return code;
        }
    }
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->onlineId.data, record->data, sizeof record->data);
    return 0;
}

int32_t DeleteTransaction(int32_t) {
    --g_script->openTransactions;
    return 0;
}

int32_t DeleteTitleContext(int32_t) {
    --g_script->openContexts;
    return 0;
}

void IdToAddress(common::Result& result, const HxId& id, OruString& out) {
    const std::string online = TextOf(id.onlineId.data, sizeof id.onlineId.data);
    out = OruString((online + "@example.net").c_str());
    result.SetCode(0);
}

}  // namespace

void InstallScriptedHxServices(ScriptedHxServices* script) {
    g_script = script;
    pages::HxCheckServices services;
    services.getHxId = &GetOwnHxId;
    services.createTitleContext = &CreateTitleContext;
    services.createTransaction = &CreateTransaction;
    services.getHxIdByOnlineId = &GetHxIdByOnlineId;
    services.abortTransaction = &AbortTransaction;
    services.deleteTransaction = &DeleteTransaction;
    services.deleteTitleContext = &DeleteTitleContext;
    services.hxIdToAddress = &IdToAddress;
    pages::SetHxCheckServices(services);
}

void UninstallScriptedHxServices() {
    // The services go back first, so none of the scripted functions is still installed when
    // g_script becomes null.
    pages::ResetHxCheckServices();
    g_script = nullptr;
}

}  // namespace pagetool

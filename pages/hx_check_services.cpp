/*
 * Holds the one table of identity calls that the pages use, starting as a copy of the platform's
 * defaults. Installing a table fills each entry from the given one or from the defaults, and a
 * reset copies the defaults back.
 */
#include "pages/hx_check_services.h"

#include "core/hx_identity.h"
#include "core/hx_lookup_client.h"

namespace pages {

namespace {

// The entries are matched to the struct's fields by position. Four of them share one signature
// (createTransaction, abortTransaction, deleteTransaction, deleteTitleContext), so swapping those
// would still compile.
const HxCheckServices kDefault = {
    &HxManager_GetHxId,
    &core::HxLookupClient::CreateTitleContext,
    &core::HxLookupClient::CreateTransaction,
    &core::HxLookupClient::GetHxIdByOnlineId,
    &core::HxLookupClient::AbortTransaction,
    &core::HxLookupClient::DeleteTransaction,
    &core::HxLookupClient::DeleteTitleContext,
    &core::HxIdToAddress,
};

// Plain data, constant-initialised.
HxCheckServices g_services = kDefault;

template <class F>
void Take(F& slot, F given, F fallback) {
    // The fallback is the default, not the entry in use: installing a table with only getHxId and
    // then one with only hxIdToAddress puts getHxId back to the default.
    slot = given != nullptr ? given : fallback;
}

}  // namespace

const HxCheckServices& DefaultHxCheckServices() {
    return kDefault;
}

// This refers to the live table, so a later install shows through it; whoever needs a stable set
// must copy it.
const HxCheckServices& GetHxCheckServices() {
    return g_services;
}

void SetHxCheckServices(const HxCheckServices& s) {
    Take(g_services.getHxId, s.getHxId, kDefault.getHxId);
    Take(g_services.createTitleContext, s.createTitleContext, kDefault.createTitleContext);
    Take(g_services.createTransaction, s.createTransaction, kDefault.createTransaction);
    Take(g_services.getHxIdByOnlineId, s.getHxIdByOnlineId, kDefault.getHxIdByOnlineId);
    Take(g_services.abortTransaction, s.abortTransaction, kDefault.abortTransaction);
    Take(g_services.deleteTransaction, s.deleteTransaction, kDefault.deleteTransaction);
    Take(g_services.deleteTitleContext, s.deleteTitleContext, kDefault.deleteTitleContext);
    Take(g_services.hxIdToAddress, s.hxIdToAddress, kDefault.hxIdToAddress);
}

void ResetHxCheckServices() {
    g_services = kDefault;
}

}  // namespace pages

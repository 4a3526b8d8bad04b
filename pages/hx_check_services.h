// The identity services the pages reach the network platform through: the
// user's own identity, the look-up client's title contexts, transactions and
// identity look-up by online id, and the address text of an identity. By
// default they are the network platform's (HxManager_GetHxId, the six
// core::HxLookupClient calls, core::HxIdToAddress); tests and pagetool
// install scripted ones.
//
// The table is replaced only while no page or destination check uses it; a
// destination check copies it when it is made.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "platform/hx/hx.h"
#include "platform/oru/oru.h"

namespace pages {

struct HxCheckServices {
    // The own identity: 0 or the platform's code.
    int32_t (*getHxId)(HxId* out) = nullptr;
    // A title context of the identity (>= 0) or a negative code.
    int32_t (*createTitleContext)(const void* communication, const HxId* id) = nullptr;
    // A transaction on the context (> 0) or a negative code.
    int32_t (*createTransaction)(int32_t context) = nullptr;
    // The identity of the online id record; negative on failure (0x8055081B:
    // no such user; an aborted transaction answers with its own code).
    int32_t (*getHxIdByOnlineId)(int32_t transaction, const HxOnlineId* onlineId, HxId* out,
                                 int32_t reserved) = nullptr;
    // May come from any thread while a look-up of that transaction runs.
    int32_t (*abortTransaction)(int32_t transaction) = nullptr;
    int32_t (*deleteTransaction)(int32_t transaction) = nullptr;
    int32_t (*deleteTitleContext)(int32_t context) = nullptr;
    // The identity's address text; result 0 on success.
    void (*hxIdToAddress)(common::Result& result, const HxId& id, OruString& out) = nullptr;
};

// The network platform's services.
const HxCheckServices& DefaultHxCheckServices();
// The services in use (the default ones until others are installed).
const HxCheckServices& GetHxCheckServices();
// Installs `services` (copied); an entry left null keeps the default one.
void SetHxCheckServices(const HxCheckServices& services);
// Back to the default services.
void ResetHxCheckServices();

}  // namespace pages

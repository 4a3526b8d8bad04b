// Network identity helpers: the user's own identity and address text, another
// user's identity by online id, the name part of an address, and the syntax
// check of a typed online id. Each reports through a Result holder; the one
// error code is kIdentityError (the platform's own codes are not passed on),
// and on failure the output is left as it was. Every buffer, context and
// transaction is released on every path. No state; any thread.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "platform/hx/hx.h"
#include "platform/oru/oru.h"

namespace core {

inline constexpr int32_t kIdentityError = static_cast<int32_t>(0x80102CC0u);
inline constexpr uint32_t kOnlineIdMinLength = 3;
inline constexpr uint32_t kOnlineIdMaxLength = 16;

// The own identity (HxManager_GetHxId).
void GetOwnHxId(common::Result& result, HxId* out);
// The identity's address text, through the platform's two-pass conversion.
void HxIdToAddress(common::Result& result, const HxId& id, OruString& out);
// The own identity's address text.
void GetOwnAddress(common::Result& result, OruString& out);
// Another user's identity, looked up in a title context of the own identity.
// Only the first 16 characters of the id are used.
void LookUpHxIdByOnlineId(common::Result& result, const char* onlineId, HxId* out);
// The look-up followed by the address conversion.
void LookUpAddressByOnlineId(common::Result& result, const char* onlineId, OruString& out);
// The characters before the first '@' (possibly none). Fails for an empty
// address or one without '@'.
void SplitAddress(common::Result& result, const OruString& address, OruString& name);
// 3 to 16 characters: an ASCII letter, then letters, digits, '_' or '-'.
bool IsValidOnlineId(const char* text);

// Copies an online id text (at most 16 characters) into a zeroed record.
void MakeOnlineIdRecord(const char* onlineId, HxOnlineId* out);

}  // namespace core

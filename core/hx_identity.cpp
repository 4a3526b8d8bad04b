/*
 * Turns the user's own identity, an online id or a typed id into the form a caller needs, and
 * folds each platform failure into the one error code. The look-up opens a title context for the
 * own identity, then a transaction on it, asks for the other identity and takes both down in
 * reverse order. The address helpers share one conversion, which asks the platform for each buffer
 * size before it fills the buffer. Nothing is kept between calls.
 */
#include "core/hx_identity.h"

#include <cstring>

#include "core/hx_lookup_client.h"

namespace core {

namespace {

// Plain ASCII ranges, so accented letters and other bytes outside them are refused whatever the
// locale.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsIdCharacter(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The two-pass address conversion; false on any failure (nothing assigned).
bool ConvertAddress(const HxId& id, OruString& out) {
    uint32_t workSize = 0;
    // The first pass has no object and no work buffer; it only yields the work size. A size of 0
    // counts as failure, so nothing is allocated for it.
    if (HxCommon_InitAddressFromHxId(nullptr, &id, nullptr, 0, &workSize) < 0 || workSize == 0) {
        return false;
    }
    void* work = Oru_AllocTemp(workSize);
    if (work == nullptr) {
        return false;
    }
    HxAddress object{};
    uint32_t textSize = 0;
    char* text = nullptr;
    // The second pass builds the object over the work buffer. The && order matters: the text size
    // is asked for only once the object exists, and a size of 0 ends the conversion.
    bool ok = HxCommon_InitAddressFromHxId(&object, &id, work, workSize, nullptr) >= 0 &&
              HxCommon_GetAddressText(&object, nullptr, 0, &textSize) >= 0 && textSize > 0;
    if (ok) {
        text = static_cast<char*>(Oru_AllocTemp(textSize));
        ok = text != nullptr && HxCommon_GetAddressText(&object, text, textSize, nullptr) >= 0;
    }
    if (ok) {
        // The text ends within its size: the platform wrote its terminator.
        text[textSize - 1] = '\0';
        ok = out.Set(text);
    }
    if (text != nullptr) {
        Oru_FreeTemp(text);
    }
    // The object was built with this buffer, so it is freed only after the text has been read out
    // and stored.
    Oru_FreeTemp(work);
    return ok;
}

}  // namespace

void MakeOnlineIdRecord(const char* onlineId, HxOnlineId* out) {
    std::memset(out, 0, sizeof(*out));
    if (onlineId == nullptr) {
        return;
    }
    // The record was zeroed first, so a short id is followed by zeros. An id of 20 characters is
    // cut to its first 16.
    for (size_t i = 0; i < kOnlineIdMaxLength && onlineId[i] != '\0'; ++i) {
        out->data[i] = onlineId[i];
    }
}

void GetOwnHxId(common::Result& result, HxId* out) {
    if (out == nullptr || HxManager_GetHxId(out) < 0) {
        result.SetCode(kIdentityError);
        return;
    }
    result.SetCode(0);
}

void HxIdToAddress(common::Result& result, const HxId& id, OruString& out) {
    result.SetCode(ConvertAddress(id, out) ? 0 : kIdentityError);
}

void GetOwnAddress(common::Result& result, OruString& out) {
    HxId own;
    if (HxManager_GetHxId(&own) < 0) {
        result.SetCode(kIdentityError);
        return;
    }
    HxIdToAddress(result, own, out);
}

void LookUpHxIdByOnlineId(common::Result& result, const char* onlineId, HxId* out) {
    // Failure is set up front, so each early return below reports it; only the last line replaces
    // it with 0.
    result.SetCode(kIdentityError);
    HxId own;
    if (out == nullptr || HxManager_GetHxId(&own) < 0) {
        return;
    }
    const int32_t context = HxLookupClient::CreateTitleContext(nullptr, &own);
    if (context < 0) {
        return;
    }
    const int32_t transaction = HxLookupClient::CreateTransaction(context);
    if (transaction < 0) {
        (void)HxLookupClient::DeleteTitleContext(context);
        return;
    }
    HxOnlineId record;
    MakeOnlineIdRecord(onlineId, &record);
    // The answer goes into a local first, so a failed look-up writes nothing to out.
    HxId found;
    if (HxLookupClient::GetHxIdByOnlineId(transaction, &record, &found) < 0) {
        (void)HxLookupClient::DeleteTransaction(transaction);
        (void)HxLookupClient::DeleteTitleContext(context);
        return;
    }
    std::memcpy(out, &found, sizeof(HxId));
    if (HxLookupClient::DeleteTransaction(transaction) < 0) {
        (void)HxLookupClient::DeleteTitleContext(context);
        return;
    }
    if (HxLookupClient::DeleteTitleContext(context) < 0) {
        return;
    }
    result.SetCode(0);
}

void LookUpAddressByOnlineId(common::Result& result, const char* onlineId, OruString& out) {
    HxId id;
    LookUpHxIdByOnlineId(result, onlineId, &id);
    // id holds an identity only after a successful look-up; otherwise the error already in result
    // stands.
    if (result.IsOk()) {
        HxIdToAddress(result, id, out);
    }
}

void SplitAddress(common::Result& result, const OruString& address, OruString& name) {
    const char* text = address.GetText();
    const char* at = address.IsEmpty() ? nullptr : Oru_strchr(text, '@');
    // The distance to the first '@' is the name's length: "abc@host" gives 3 and the name "abc".
    if (at == nullptr || !name.Set(text, static_cast<int32_t>(at - text))) {
        result.SetCode(kIdentityError);
        return;
    }
    result.SetCode(0);
}

bool IsValidOnlineId(const char* text) {
    if (text == nullptr) {
        return false;
    }
    const size_t length = Oru_strlen(text);
    // Length is tested before the first character is read. "ab" fails at 2 characters, "a-1"
    // passes, and "1ab" fails because a digit cannot lead.
    if (length < kOnlineIdMinLength || length > kOnlineIdMaxLength || !IsLetter(text[0])) {
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        if (!IsIdCharacter(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace core

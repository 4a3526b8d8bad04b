// QelHxManager and QelHxCommon: the own identity, the communication id, the
// dialog's open notice and the address texts.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/hx/hx.h"
#include "platform/hx/hx_directory.h"
#include "platform/hx/hx_state.h"

namespace {

// Answers who the running account is, remembers the last dialog notice, and builds and reads back
// address texts. The identity calls go through ReadHxDirectory each time and keep nothing, while
// the manager state is one atomic and the notice fields share one mutex. A caller can build an
// address in two steps: a first call with a null object gives the size, and a second one fills a
// buffer of that size. HxCommon_GetAddressText later reads the text from that same buffer.
constexpr uint32_t kAddressMagic = 0x48584144;  // "HXAD"

std::atomic<int32_t> g_managerState{1};

// Guards the count and both texts as one, so that a reader gets the name and id of a single notice
// and not a mix of two.
std::mutex g_noticeLock;
int32_t g_noticeCount = 0;
char g_noticeName[33];
char g_noticeCommunicationId[33];

// The size includes the terminator, so a 40-character text put into a 33-byte field keeps its
// first 32 characters. A null or zero-size destination is skipped, which lets
// QelHxState_GetOpenNotice be called for one text or for the count alone.
void CopyCut(char* out, uint32_t size, const char* text) {
    if (out != nullptr && size > 0) {
        std::snprintf(out, size, "%s", text);
    }
}

}  // namespace

extern "C" {

int32_t HxManager_GetState(void) { return g_managerState.load(); }

void QelHxState_SetManagerState(int32_t state) { g_managerState.store(state); }

int32_t HxManager_GetHxId(HxId* out) {
    if (out == nullptr) {
        return kHxErrorInvalidArgument;
    }
    const qelplatform::HxDirectory d = qelplatform::ReadHxDirectory();
    const qelplatform::HxUserEntry* self = d.FindUser(qelplatform::HxSelfOnlineId(d).c_str());
    if (d.self.empty() || self == nullptr) {
        return kHxErrorNotSignedIn;
    }
    qelplatform::MakeHxId(*self, out);
    return 0;
}

int32_t HxManager_GetCommunicationId(HxCommunicationId* out) {
    if (out == nullptr) {
        return kHxErrorInvalidArgument;
    }
    const qelplatform::HxDirectory d = qelplatform::ReadHxDirectory();
    if (!d.hasCommunicationId) {
        return kHxErrorNotSignedIn;
    }
    // Clearing first pads a short text with zeros up to the end of data. A text that fills data
    // completely has no terminator inside it.
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->data, d.communicationIdText.data(),
                std::min(d.communicationIdText.size(), sizeof(out->data)));
    out->number = d.communicationIdNumber;
    return 0;
}

int32_t HxManager_NotifyDialogOpen(const char* name, const char* communicationId,
                                   const void* buffer32) {
    std::lock_guard<std::mutex> hold(g_noticeLock);
    // One byte longer than the copy and zeroed, so the text ends even when buffer32 holds no zero
    // byte. A non-null buffer32 must have 32 readable bytes, even when name is the one used.
    char fromBuffer[33] = {};
    if (buffer32 != nullptr) {
        std::memcpy(fromBuffer, buffer32, 32);
    }
    // Any non-null name wins, even an empty one; the buffer's text counts only when name is null.
    // With both null the stored name is empty.
    CopyCut(g_noticeName, sizeof(g_noticeName), name != nullptr ? name : fromBuffer);
    CopyCut(g_noticeCommunicationId, sizeof(g_noticeCommunicationId),
            communicationId != nullptr ? communicationId : "");
    ++g_noticeCount;
    return 0;
}

int32_t QelHxState_GetOpenNotice(char* name, uint32_t nameSize, char* communicationId,
                                 uint32_t communicationIdSize) {
    std::lock_guard<std::mutex> hold(g_noticeLock);
    CopyCut(name, nameSize, g_noticeCount > 0 ? g_noticeName : "");
    CopyCut(communicationId, communicationIdSize, g_noticeCount > 0 ? g_noticeCommunicationId : "");
    return g_noticeCount;
}

int32_t HxCommon_InitAddressFromHxId(HxAddress* object, const HxId* id, void* work,
                                     uint32_t workSize, uint32_t* outSize) {
    if (id == nullptr) {
        return kHxErrorInvalidArgument;
    }
    const std::string onlineId = qelplatform::OnlineIdOf(id->onlineId);
    if (onlineId.empty()) {
        return kHxErrorInvalidArgument;
    }
    const qelplatform::HxDirectory d = qelplatform::ReadHxDirectory();
    if (d.domain.empty()) {
        return kHxErrorNotSignedIn;
    }
    const std::string text = onlineId + "@" + d.domain;
    // Counts the terminator: a 5-character online id and a 9-character domain need 5 + 1 + 9 + 1 =
    // 16 bytes.
    const uint32_t needed = static_cast<uint32_t>(text.size() + 1);
    if (object == nullptr) {
        // A null object asks for the size only, so it needs outSize and takes no work buffer.
        if (outSize == nullptr || work != nullptr) {
            return kHxErrorInvalidArgument;
        }
        *outSize = needed;
        return 0;
    }
    if (work == nullptr) {
        return kHxErrorInvalidArgument;
    }
    if (workSize < needed) {
        return kHxErrorBufferTooSmall;
    }
    std::memcpy(work, text.c_str(), needed);
    object->magic = kAddressMagic;
    object->size = needed;
    // The object points into the caller's buffer and holds no copy, so that buffer must outlive
    // the object's use. The size kept beside it is the text's length with terminator, not
    // workSize.
    object->work = static_cast<char*>(work);
    if (outSize != nullptr) {
        *outSize = needed;
    }
    return 0;
}

int32_t HxCommon_GetAddressText(const HxAddress* object, char* text, uint32_t size,
                                uint32_t* outSize) {
    // HxCommon_InitAddressFromHxId sets the magic only when it succeeds, so an object without it
    // is refused before its work pointer is followed.
    if (object == nullptr || object->magic != kAddressMagic || object->work == nullptr) {
        return kHxErrorInvalidArgument;
    }
    if (text == nullptr) {
        if (outSize == nullptr) {
            return kHxErrorInvalidArgument;
        }
        *outSize = object->size;
        return 0;
    }
    if (size < object->size) {
        return kHxErrorBufferTooSmall;
    }
    std::memcpy(text, object->work, object->size);
    if (outSize != nullptr) {
        *outSize = object->size;
    }
    return 0;
}

int32_t HxCommon_StrToUInt(const char* text, uint32_t* out) {
    if (text == nullptr || out == nullptr || text[0] == '\0') {
        return kHxErrorInvalidArgument;
    }
    uint64_t value = 0;
    int32_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // Ten digits give at most 9999999999, which fits easily in 64 bits, so the range check
        // after the loop sees the true number: 4294967295 passes and 4294967296 is refused.
        // Leading zeros count as digits, so 00000000001 is refused, as are signs and spaces.
        if (*p < '0' || *p > '9' || ++digits > 10) {
            return kHxErrorInvalidArgument;
        }
        value = value * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return kHxErrorInvalidArgument;
    }
    *out = static_cast<uint32_t>(value);
    return 0;
}

}  // extern "C"

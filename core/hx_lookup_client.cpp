// HxLookupClient: title contexts, transactions, identity look-up, profile
// and the title-information request around its fetch.
#include "core/hx_lookup_client.h"

#include <cstring>

namespace core {

namespace {

bool Ready() { return HxUtility_IsInitialized() == 1; }

// Smallest avatar buffer of each size class.
uint32_t AvatarBufferMinimum(int32_t sizeClass) {
    // Classes 2 and 3 share the default, the smallest minimum. The caller has already refused
    // classes outside 0 to 3.
    switch (sizeClass) {
        case 0:
            return 204800;
        case 1:
            return 102400;
        default:
            return 10240;
    }
}

// Reads the atomic flag afresh at each call, because an abort can arrive from another thread
// between two steps of a request.
bool Aborted(const HxRequest* request) { return request->aborted.load() != 0; }

// Runs `body` as the transaction's one request of `kind`: busy when another
// runs, aborted when the transaction was aborted meanwhile.
template <class Body>
int32_t RunRequest(int32_t transaction, int32_t kind, Body body) {
    HxRequest* request = nullptr;
    int32_t rc = HxUtility_GetRequest(transaction, &request);
    if (rc < 0) {
        return rc;
    }
    // The kind doubles as the busy mark. A busy request is released untouched, so the one already
    // running keeps its own kind.
    if (request->kind != kRequestKindIdle) {
        (void)HxUtility_ReleaseRequest(request);
        return kLookupBusyOrRange;
    }
    request->kind = kind;
    rc = body(request);
    // An abort outranks whatever the body returned, even success, so the caller gets
    // kLookupAborted and not a half-finished result.
    if (Aborted(request)) {
        rc = kLookupAborted;
    }
    // Back to idle on success, failure and abort alike; if this were skipped, each later request
    // on the transaction would be refused as busy. It is done before the release, while the record
    // is still held.
    request->kind = kRequestKindIdle;
    (void)HxUtility_ReleaseRequest(request);
    return rc;
}

}  // namespace

int32_t HxLookupClient::CreateTitleContext(const void* communication, const HxId* id) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    if (id == nullptr) {
        return kLookupMissingArgument;
    }
    int32_t handle = HxUtility_CreateUserHandle(id, id, 0);
    // This one code is not treated as a failure: the context is made with handle 0, meaning no
    // user handle. Other negative codes end the call.
    if (handle == kLookupUserHandleZero) {
        handle = 0;
    } else if (handle < 0) {
        return handle;
    }
    const int32_t context = HxUtility_CreateTitleContext(communication, id, handle, 0);
    if (context < 0) {
        // Without a context nothing else would own the handle, so it is dropped here; 0 means
        // there is none to drop.
        if (handle != 0) {
            (void)HxUtility_DeleteUserHandle(handle);
        }
        return context;
    }
    return context;
}

int32_t HxLookupClient::DeleteTitleContext(int32_t context) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    HxTitleContextObject* object = nullptr;
    const int32_t rc = HxUtility_GetTitleContextObject(context, &object);
    if (rc < 0) {
        return rc;
    }
    if (object == nullptr) {
        return kLookupNoContextObject;
    }
    // Matches CreateTitleContext, where 0 stands for no handle. The handle has to be read from the
    // object before the object is released, and the object is released before the context itself
    // is deleted.
    if (object->userHandle != 0) {
        (void)HxUtility_DeleteUserHandle(object->userHandle);
    }
    (void)HxUtility_ReleaseTitleContextObject(object);
    return HxUtility_DeleteTitleContext(context, 0);
}

int32_t HxLookupClient::CreateTransaction(int32_t context) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    HxTitleContextObject* object = nullptr;
    const int32_t rc = HxUtility_GetTitleContextObject(context, &object);
    if (rc < 0) {
        return rc;
    }
    if (object == nullptr) {
        return kLookupNoContextObject;
    }
    // The transaction takes its identity and service word from the context object. The object is
    // borrowed for this call only and is released whether or not a transaction was made.
    const int32_t transaction =
        HxUtility_CreateTransaction(object, 0, &object->hxId, object->serviceWord);
    (void)HxUtility_ReleaseTitleContextObject(object);
    return transaction;
}

int32_t HxLookupClient::DeleteTransaction(int32_t transaction) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    return HxUtility_DeleteTransaction(transaction);
}

int32_t HxLookupClient::AbortTransaction(int32_t transaction) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    return HxUtility_AbortTransaction(transaction);
}

int32_t HxLookupClient::GetHxIdByOnlineId(int32_t transaction, const HxOnlineId* onlineId,
                                          HxId* out, int32_t reserved) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    return HxUtility_GetHxIdByOnlineId(transaction, onlineId, out, reserved);
}

int32_t HxLookupClient::GetAvatarImage(int32_t transaction, int32_t sizeClass, int32_t option,
                                       const HxId* id, HxUserProfile* profile, void* avatar,
                                       uint32_t avatarSize, uint32_t* outAvatarSize, void* picture,
                                       uint32_t pictureSize, uint32_t* outPictureSize,
                                       int32_t reserved) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    if (id == nullptr || profile == nullptr) {
        return kLookupMissingArgument;
    }
    if (reserved != 0) {
        return kLookupBadArgument;
    }
    // The size class is checked only when an avatar is wanted; without a buffer it goes to the
    // profile call as given. The option is likewise tied to the picture buffer.
    if (avatar != nullptr) {
        if (outAvatarSize == nullptr) {
            return kLookupMissingArgument;
        }
        if (sizeClass < 0 || sizeClass > 3) {
            return kLookupBusyOrRange;
        }
        // Class 1 with a 100,000-byte buffer is refused here, since it needs 102,400, before the
        // transaction's request is touched.
        if (avatarSize < AvatarBufferMinimum(sizeClass)) {
            return kLookupMissingArgument;
        }
    }
    if (picture != nullptr) {
        if (outPictureSize == nullptr) {
            return kLookupMissingArgument;
        }
        if (option < 0 || option > 2) {
            return kLookupBusyOrRange;
        }
    }
    // The profile comes first because it supplies both download addresses. All three steps run as
    // one request, so no other request can slip in between them.
    return RunRequest(transaction, kRequestKindProfile, [&](HxRequest* request) {
        int32_t rc = HxUtility_GetUserProfile(transaction, id, sizeClass, option, profile);
        // An abort seen here skips the download and leaves rc as it was; RunRequest then turns it
        // into kLookupAborted. Progress restarts at 0 for each download.
        if (rc >= 0 && avatar != nullptr && !Aborted(request)) {
            request->progress = 0;
            rc = HxUtility_DownloadAvatar(transaction, profile->avatarUrl, outAvatarSize,
                                          avatarSize, avatar, 0);
        }
        // The second picture is fetched only if the avatar step did not fail and the profile says
        // there is one. Otherwise the call can succeed without writing the picture or its size.
        if (rc >= 0 && picture != nullptr &&
            profile->secondPictureKind == kHxSecondPictureKindPresent && !Aborted(request)) {
            request->kind = kRequestKindProfile;
            request->progress = 0;
            rc = HxUtility_DownloadImage(transaction, profile->secondPictureUrl, outPictureSize,
                                         pictureSize, picture, 0);
        }
        return rc;
    });
}

int32_t HxLookupClient::GetTitleInfo(int32_t transaction, const char* titleId, uint32_t language,
                                     TitleInfo* out) {
    if (!Ready()) {
        return kLookupNotReady;
    }
    // The id becomes part of the download path: only a plain id is sent.
    if (titleId == nullptr || out == nullptr || !IsAcceptedTitleId(titleId)) {
        return kLookupMissingArgument;
    }
    // The argument checks come before this, so a refused id never marks the transaction busy. The
    // fetch runs under its own request kind.
    return RunRequest(transaction, kRequestKindTitleInfo, [&](HxRequest*) {
        return FetchTitleInfo(transaction, titleId, language, out);
    });
}

}  // namespace core

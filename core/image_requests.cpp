/*
 * Turns page requests into queued load jobs and hands each finished job to the registered pages.
 * QueueJob equips a job and enqueues it; its completion later takes the UI lock and calls the
 * matching page slot. Avatars take extra steps: the cache is tried first, g_pending stops a second
 * load of the same id, and the completion clears the id and fills the cache. g_pending holds bare
 * pointers, so a job has to be off the list before its completion returns.
 */
#include "core/image_requests.h"

#include "common/module_global.h"
#include "common/shared_ref.h"
#include "common/vector.h"
#include "core/dialog_plugin.h"
#include "core/image_queue_gate.h"
#include "core/ui_lock_hold.h"

namespace core {

namespace {

// The avatar loads queued and not yet completed; under the UI lock.
common::ModuleGlobal<common::Vector<QelTgoJobAvatarImageLoad*>> g_pending;

bool SameKey(const OruString& a, const char* b) {
    return b != nullptr && a == b;
}

void RemovePending(const OruString& key) {
    if (!g_pending.IsBuilt()) {
        return;
    }
    common::Vector<QelTgoJobAvatarImageLoad*>& pending = g_pending.Get();
    for (QelTgoJobAvatarImageLoad** it = pending.begin(); it != pending.end();) {
        // Erase gives the position to go on from, so the walk steps forward only when nothing was
        // removed.
        it = (*it)->GetKey() == key ? pending.Erase(it) : it + 1;
    }
}

struct AvatarBroadcast {
    const OruString* key;
    const OruSharedRef<QelTgoJobAvatarImageLoad>* job;
};

void AvatarCompletion(int32_t, const OruSharedRef<QelTgoJobAvatarImageLoad>& job, void* requester) {
    if (!job) {
        return;
    }
    UiLockHold hold;
    // Always taken off the list: the job goes once its completion returns.
    RemovePending(job->GetKey());
    // The requester is only tested for null and never dereferenced, so the page may be gone by
    // now. Leaving here also skips the cache.
    if (requester == nullptr || FindDialogPlugin() == nullptr || GetRegisteredPageCount() == 0) {
        return;
    }
    AvatarBroadcast b{&job->GetKey(), &job};
    ForEachRegisteredPage(
        [](TgoPageHandler* page, void* context) {
            const AvatarBroadcast* a = static_cast<const AvatarBroadcast*>(context);
            page->OnAvatarImage(*a->key, *a->job);
        },
        &b);
    QelTgoCacheManager* cache = GetImageCache();
    if (cache != nullptr && job->PeekImage() != nullptr) {
        // The entry takes its own references on both images, so they outlive the job. If the key
        // is already cached, Add frees this new entry.
        cache->Add(new TgoImageCacheEntry(job->GetKey(), job->PeekImage(), job->GetColor(),
                                          job->PeekSecondImage()));
    }
}

template <class Job>
struct JobBroadcast {
    const OruString* key;
    const OruSharedRef<Job>* job;
};

// The slot is a template argument, so one body serves file images and icons. The requester is
// ignored, and a job whose load failed is broadcast too, with a null image.
template <class Job, void (TgoPageHandler::*Slot)(const OruString&, const OruSharedRef<Job>&)>
void BroadcastCompletion(int32_t, const OruSharedRef<Job>& job, void*) {
    if (!job) {
        return;
    }
    UiLockHold hold;
    JobBroadcast<Job> b{&job->GetKey(), &job};
    ForEachRegisteredPage(
        [](TgoPageHandler* page, void* context) {
            const JobBroadcast<Job>* j = static_cast<const JobBroadcast<Job>*>(context);
            (page->*Slot)(*j->key, *j->job);
        },
        &b);
}

// Gives the job its completion and its reference to itself and queues it;
// the queue's code when it cannot be queued (the job then goes).
template <class Job>
int32_t QueueJob(Job* job, typename Job::Completion completion, void* requester) {
    if (job == nullptr) {
        return kOruErrorNoMemory;
    }
    job->SetCompletion(completion, requester);
    OruSharedRef<Job> ref = common::MakeSharedRef<Job>(job);
    if (!ref) {
        return kOruErrorNoMemory;
    }
    // This has to come before the enqueue: the worker may finish the job at once, and Finish
    // passes a copy of this reference to the completion.
    job->SetSelfReference(ref);
    const int32_t rc = EnqueueDialogImageJob(ref);
    if (rc != kOruOk) {
        // Finish will not run for a job that was not queued, so the job's hold on itself has to be
        // broken here.
        job->Release();
    }
    return rc;
}

}  // namespace

TgoImageCacheEntry* RequestAvatarImage(TgoPageHandler* requester, const char* onlineId) {
    if (onlineId == nullptr) {
        return nullptr;
    }
    UiLockHold hold;
    QelTgoCacheManager* cache = GetImageCache();
    if (cache != nullptr) {
        TgoImageCacheEntry* entry = cache->Find(onlineId);
        if (entry != nullptr) {
            return entry;
        }
    }
    // The count covers file and icon jobs too. With 8 jobs the avatar is still queued as the
    // ninth; with 9 the request is dropped, and the caller gets the same null as for a queued one.
    if (GetDialogImageJobCount() > kAvatarQueueLimit || !g_pending.IsBuilt()) {
        return nullptr;
    }
    for (QelTgoJobAvatarImageLoad* pending : g_pending.Get()) {
        if (SameKey(pending->GetKey(), onlineId)) {
            return nullptr;
        }
    }
    QelTgoJobAvatarImageLoad* job = new QelTgoJobAvatarImageLoad(OruString(onlineId));
    if (QueueJob(job, &AvatarCompletion, requester) == kOruOk) {
        // The worker may already have finished the job here, but its completion waits for the UI
        // lock held since the top of this function. So the job is on the list before RemovePending
        // looks for it, and no dead pointer stays behind.
        g_pending.Get().PushBack(job);
    }
    return nullptr;
}

void CancelAvatarRequest(const char* onlineId) {
    UiLockHold hold;
    if (!g_pending.IsBuilt()) {
        return;
    }
    for (QelTgoJobAvatarImageLoad* pending : g_pending.Get()) {
        if (SameKey(pending->GetKey(), onlineId)) {
            // The job stays on the list until its completion runs, so a new request for the same
            // id queues nothing until then.
            pending->Cancel();
            return;
        }
    }
}

void RequestFileImage(common::Result& result, TgoPageHandler* requester, const char* path,
                      int32_t width, int32_t height) {
    result.SetCode(QueueJob(new QelTgoJobFileImageLoad(OruString(path), width, height),
                            &BroadcastCompletion<QelTgoJobFileImageLoad, &TgoPageHandler::OnFileImage>,
                            requester));
}

void RequestIconImage(common::Result& result, TgoPageHandler* requester, const char* titleId) {
    result.SetCode(QueueJob(new QelTgoJobIconImageLoad(OruString(titleId)),
                            &BroadcastCompletion<QelTgoJobIconImageLoad, &TgoPageHandler::OnIconImage>,
                            requester));
}

int32_t GetPendingAvatarCount() {
    UiLockHold hold;
    return g_pending.IsBuilt() ? g_pending.Get().Count() : 0;
}

// The jobs themselves run on and still reach the pages. CancelAvatarRequest no longer finds them,
// and the same id can be queued again.
void ClearPendingAvatars() {
    if (g_pending.IsBuilt()) {
        g_pending.Get().Clear();
    }
}

int32_t StartImageRequestGlobals() {
    return g_pending.Build();
}

}  // namespace core

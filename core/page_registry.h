// The page registry: the meeting point of the dialog's framework pages and
// the rest of the core. It keeps the list of open pages (oldest first),
// creates and closes the framework page of the dialog's plug-in as pages
// register and unregister, routes the framework's page-created, page and
// widget call-backs to the page they belong to, and broadcasts the dialog's
// notifications (wake-up, shown, activated) to every page. The image-request
// broker (image_requests.h) hands loaded images to every page through it.
//
// Threads: registration, the flags and the broadcasts run on the UI thread;
// the image completions walk the list on the image job queue's worker. Every
// change and walk of the list holds the framework's global UI lock.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "core/avatar_image_load_job.h"
#include "core/file_image_load_job.h"
#include "core/icon_image_load_job.h"
#include "platform/oru/oru.h"

namespace core {

// The page-side interface of the registry, a second base of every page.
class TgoPageHandler {
  public:
    // Broadcasts: the dialog wakes up, the mailer's session came up (the page
    // is shown), a message dialog was answered or a send cancelled.
    virtual void OnWakeUp() {}
    virtual void OnShown() {}
    virtual void OnActivated() {}
    // A finished image job, with the key it was asked for; called under the
    // UI lock on the image job queue's worker. A page that used the job's
    // result calls the job's Release.
    virtual void OnAvatarImage(const OruString& key, const OruSharedRef<QelTgoJobAvatarImageLoad>& job) {
        (void)key;
        (void)job;
    }
    virtual void OnFileImage(const OruString& key, const OruSharedRef<QelTgoJobFileImageLoad>& job) {
        (void)key;
        (void)job;
    }
    virtual void OnIconImage(const OruString& key, const OruSharedRef<QelTgoJobIconImageLoad>& job) {
        (void)key;
        (void)job;
    }

    virtual ~TgoPageHandler() = default;
    // The page's own page id {name, hash}; the registry keys pages by the hash.
    virtual void GetPageName(OruIdParam& out) const = 0;
    // The framework built the page's tree: forwards to OnPageCreated.
    virtual void DispatchPageCreated(uintptr_t word, OruPage* page, uintptr_t first, uintptr_t second) {
        OnPageCreated(word, page, first, second);
    }
    // The page's set-up.
    virtual void OnPageCreated(uintptr_t word, OruPage* page, uintptr_t first, uintptr_t second) {
        (void)word;
        (void)page;
        (void)first;
        (void)second;
    }
    // The framework's page events 0x10000001 (A) and 0x10000003 (B).
    virtual void OnPageEventA(uint32_t code, OruPage* page, OruEvent* event) {
        (void)code;
        (void)page;
        (void)event;
    }
    virtual void OnPageEventB(uint32_t code, OruPage* page, OruEvent* event) {
        (void)code;
        (void)page;
        (void)event;
    }
    // A widget event routed to this page; the result goes back to the framework.
    virtual int32_t OnWidgetEvent(uint32_t code, OruWidget* widget, OruEvent* event, uintptr_t userData) {
        (void)code;
        (void)widget;
        (void)event;
        (void)userData;
        return 0;
    }
    // Finds the child `id` under `root` and attaches the registry's widget
    // routing for `code` to it, as a callback (carrying `userData`) or as its
    // plain handler. Nothing when the child is not found.
    virtual void AddWidgetEventCallback(OruWidget* root, const OruIdParam& id, uint32_t code,
                                        uintptr_t userData);
    virtual void SetWidgetEventHandler(OruWidget* root, const OruIdParam& id, uint32_t code);
    // Removes from the child `id` under `root` the routing callbacks that
    // AddWidgetEventCallback attached for `code`. Nothing when the child is
    // not found.
    virtual void RemoveWidgetEventCallback(OruWidget* root, const OruIdParam& id, uint32_t code);
};

// The framework page events the pages route through the registry.
inline constexpr uint32_t kPageEventA = 0x10000001u;
inline constexpr uint32_t kPageEventB = 0x10000003u;

// Appends the page to the list; when the plug-in is loaded, creates and
// switches on its framework page (mode 2) under the UI lock. Always 0.
void RegisterPage(common::Result& result, TgoPageHandler* page);
// Removes the first entry with the page's hash, cancels every image job and,
// when the plug-in is loaded, closes the framework page and forgets the
// pending avatar requests under the UI lock.
void UnregisterPage(common::Result& result, TgoPageHandler* page);
// Adds the registry's routing of the framework page events A and B to a
// created page; the pages call it from their set-up.
void AddPageEventCallbacks(OruPage* page);

// Clears the shown flag, tells every page, then sets up the activity-panel
// effects.
void NotifyPagesWakeUp(common::Result& result);
// Sets the shown flag and tells every page.
void NotifyPagesShown();
// Sets the active flag and tells every page.
void NotifyPagesActivated();
bool IsPageShown();
bool IsPageActive();
void SetPageActive(bool active);
// The dialog finishes: clears the page root and the shown flag, clears the
// image cache and releases the activity-panel effects.
void ResetPageRegistry(common::Result& result);

// Pages registered now, oldest first (for the image broadcasts and tests).
int32_t GetRegisteredPageCount();
// Calls visit(page) for every registered page, oldest first, under the UI
// lock.
void ForEachRegisteredPage(void (*visit)(TgoPageHandler* page, void* context), void* context);

// Builds the registry (the empty list and the flags) with its destruction
// registered for module stop. 0 or the failure.
[[nodiscard]] int32_t StartPageRegistryGlobals();

}  // namespace core

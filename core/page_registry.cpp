/*
 * Keeps the page handlers of the dialog and routes framework callbacks to them by the hash of the
 * page id. StartPageRegistryGlobals has to run first; until then registering does nothing and no
 * handler is reached. RegisterPage records a handler and asks the dialog plugin for the page,
 * whose creation, page events and widget events then come back through the routing functions. The
 * notify functions call every handler and keep the shared shown and active flags. List walks run
 * under the UI lock, on a copy of the list.
 */
#include "core/page_registry.h"

#include "common/function_callback.h"
#include "common/module_global.h"
#include "common/vector.h"
#include "core/dialog_factories.h"
#include "core/dialog_plugin.h"
#include "core/image_cache.h"
#include "core/image_queue_gate.h"
#include "core/ui_lock_hold.h"
#include "core/image_requests.h"

namespace core {

namespace {

// Holds the hash taken at registration, so routing need not ask the page for its name again. The
// page pointer is not owned.
struct Node {
    uint32_t hash;
    TgoPageHandler* page;
};

// pageRoot is the page created last, or null when that creation failed or the registry was reset.
struct Registry {
    common::Vector<Node> pages;
    OruPage* pageRoot = nullptr;
    bool shown = false;
    bool active = false;
};

common::ModuleGlobal<Registry> g_registry;

// The pages with `hash` (every page when all), oldest first, taken under the
// lock so that a page may register or unregister while it is called.
common::Vector<TgoPageHandler*> PagesWith(uint32_t hash, bool all) {
    // Takes no lock itself; each caller holds a UiLockHold around both this call and the loop over
    // the result.
    common::Vector<TgoPageHandler*> out;
    if (!g_registry.IsBuilt()) {
        return out;
    }
    for (const Node& node : g_registry.Get().pages) {
        if (all || node.hash == hash) {
            out.PushBack(node.page);
        }
    }
    return out;
}

// The framework calls this for a page requested by RegisterPage; every handler registered under
// the page's hash gets it.
void PageCreated(uintptr_t word, OruPage* page, uintptr_t first, uintptr_t second) {
    if (page == nullptr) {
        return;
    }
    UiLockHold hold;
    for (TgoPageHandler* handler : PagesWith(page->GetPageId().GetHash(), false)) {
        handler->DispatchPageCreated(word, page, first, second);
    }
}

// The framework page events A and B, to every page with the page's hash.
void RoutePageEvent(uint32_t code, OruWidget* widget, OruEvent* event, uintptr_t) {
    // The event may come from a widget inside the page, so the page is found through the widget's
    // root. Without one there is no hash to look up.
    OruPage* page = widget != nullptr ? widget->GetRoot() : nullptr;
    if (page == nullptr) {
        return;
    }
    UiLockHold hold;
    for (TgoPageHandler* handler : PagesWith(page->GetPageId().GetHash(), false)) {
        // AddPageEventCallbacks attaches this function for two codes only, so whatever is not A is
        // B.
        if (code == kPageEventA) {
            handler->OnPageEventA(code, page, event);
        } else {
            handler->OnPageEventB(code, page, event);
        }
    }
}

// A widget event, to the first page with the hash of the widget's page.
int32_t RouteWidgetEvent(uint32_t code, OruWidget* widget, OruEvent* event, uintptr_t userData) {
    OruPage* page = widget != nullptr ? widget->GetRoot() : nullptr;
    if (page == nullptr) {
        return 0;
    }
    UiLockHold hold;
    // A widget event returns one answer, so a single handler may give it: the oldest with this
    // hash. With no handler the answer is 0.
    common::Vector<TgoPageHandler*> pages = PagesWith(page->GetPageId().GetHash(), false);
    return pages.Count() > 0 ? pages[0]->OnWidgetEvent(code, widget, event, userData) : 0;
}

void Broadcast(void (TgoPageHandler::*slot)()) {
    UiLockHold hold;
    for (TgoPageHandler* page : PagesWith(0, true)) {
        (page->*slot)();
    }
}

}  // namespace

namespace {

// The function of the routing callbacks AddWidgetEventCallback attaches.
void RouteWidgetCallback(uint32_t code, OruWidget* widget, OruEvent* event, uintptr_t userData) {
    (void)RouteWidgetEvent(code, widget, event, userData);
}

// The cast gives null for callbacks of other classes, and the function comparison leaves other
// callbacks of our own class in place.
bool IsRoutingCallback(OruCallback* callback, void*) {
    const common::Callback* own = dynamic_cast<const common::Callback*>(callback);
    return own != nullptr && own->GetFunction() == &RouteWidgetCallback;
}

}  // namespace

// Does nothing when the root or the child is missing. The user data travels inside the callback
// and reaches OnWidgetEvent unchanged.
void TgoPageHandler::AddWidgetEventCallback(OruWidget* root, const OruIdParam& id, uint32_t code,
                                            uintptr_t userData) {
    OruWidget* child = root != nullptr ? root->FindChild(id) : nullptr;
    if (child == nullptr) {
        return;
    }
    common::FunctionCallback* callback = new common::FunctionCallback(&RouteWidgetCallback, userData);
    if (callback != nullptr) {
        (void)child->AddEventCallback(code, callback, 0);
    }
}

// Removes every routing callback the child has for this code, whatever user data it was added
// with.
void TgoPageHandler::RemoveWidgetEventCallback(OruWidget* root, const OruIdParam& id, uint32_t code) {
    OruWidget* child = root != nullptr ? root->FindChild(id) : nullptr;
    if (child != nullptr) {
        (void)child->RemoveEventCallbacks(code, &IsRoutingCallback, nullptr);
    }
}

// Attaches RouteWidgetEvent directly, so the handler's return value reaches the framework; the
// callback route above drops it. User data is 0.
void TgoPageHandler::SetWidgetEventHandler(OruWidget* root, const OruIdParam& id, uint32_t code) {
    OruWidget* child = root != nullptr ? root->FindChild(id) : nullptr;
    if (child != nullptr) {
        (void)child->SetEventHandler(code, &RouteWidgetEvent, 0);
    }
}

void AddPageEventCallbacks(OruPage* page) {
    if (page == nullptr) {
        return;
    }
    for (uint32_t code : {kPageEventA, kPageEventB}) {
        // Each code gets a callback object of its own.
        common::FunctionCallback* callback = new common::FunctionCallback(&RoutePageEvent, 0);
        if (callback != nullptr) {
            (void)page->AddEventCallback(code, callback, 0);
        }
    }
}

// The page's id; false when there is no page or no registry.
bool PageIdOf(TgoPageHandler* page, OruIdParam& id) {
    if (page == nullptr || !g_registry.IsBuilt()) {
        return false;
    }
    page->GetPageName(id);
    return true;
}

// The result is 0 on every path, so callers cannot learn from it whether the page was created.
void RegisterPage(common::Result& result, TgoPageHandler* page) {
    result.SetCode(0);
    OruIdParam id;
    if (!PageIdOf(page, id)) {
        return;
    }
    UiLockHold hold;
    Registry& r = g_registry.Get();
    // The entry must be in the list before CreatePage, because PageCreated finds the handler by
    // this hash. It stays there even when there is no plugin.
    r.pages.PushBack(Node{id.GetHash(), page});
    OruPlugin* plugin = FindDialogPlugin();
    if (plugin == nullptr) {
        return;
    }
    OruPageCreateRecord record;
    record.name = id;
    record.function = &PageCreated;
    OruPageOption option;
    option.mode = 2;
    r.pageRoot = plugin->CreatePage(record, option);
    if (r.pageRoot != nullptr) {
        r.pageRoot->Activate(1);
    }
}

// Works in order: the handler leaves the list so that no more events reach it, image jobs are
// cancelled, then the page is closed and pending avatars are cleared.
void UnregisterPage(common::Result& result, TgoPageHandler* page) {
    result.SetCode(0);
    OruIdParam id;
    if (!PageIdOf(page, id)) {
        return;
    }
    {
        UiLockHold hold;
        common::Vector<Node>& pages = g_registry.Get().pages;
        for (Node* it = pages.begin(); it != pages.end(); ++it) {
            // Compares hashes, not pointers, and removes the oldest match only. Erasing moves the
            // later entries, so the loop must end here.
            if (it->hash == id.GetHash()) {
                pages.Erase(it);
                break;
            }
        }
    }
    // Called with the UI lock released by the block above; the lock is taken again for closing the
    // page.
    CancelDialogImageJobs();
    OruPlugin* plugin = FindDialogPlugin();
    if (plugin == nullptr) {
        return;
    }
    UiLockHold hold;
    OruPageOption option;
    option.mode = 2;
    (void)plugin->ClosePage(id, option);
    ClearPendingAvatars();
}

// Clears the shown flag before the broadcast, so a page that asks IsPageShown from OnWakeUp gets
// false. The shaders are created after the pages have been called, if the factory offers that
// function.
void NotifyPagesWakeUp(common::Result& result) {
    result.SetCode(0);
    if (g_registry.IsBuilt()) {
        g_registry.Get().shown = false;
    }
    Broadcast(&TgoPageHandler::OnWakeUp);
    const PageFactory& factory = GetPageFactory();
    if (factory.createActivityPanelShaders != nullptr) {
        factory.createActivityPanelShaders();
    }
}

// Sets the flag first, so pages already see IsPageShown as true inside OnShown.
void NotifyPagesShown() {
    if (g_registry.IsBuilt()) {
        g_registry.Get().shown = true;
    }
    Broadcast(&TgoPageHandler::OnShown);
}

void NotifyPagesActivated() {
    SetPageActive(true);
    Broadcast(&TgoPageHandler::OnActivated);
}

bool IsPageShown() {
    return g_registry.IsBuilt() && g_registry.Get().shown;
}

bool IsPageActive() {
    return g_registry.IsBuilt() && g_registry.Get().active;
}

void SetPageActive(bool active) {
    if (g_registry.IsBuilt()) {
        g_registry.Get().active = active;
    }
}

// Forgets the page root, clears the shown flag, empties the image cache and releases the shaders.
// Registered handlers and the active flag stay as they are.
void ResetPageRegistry(common::Result& result) {
    result.SetCode(0);
    if (g_registry.IsBuilt()) {
        UiLockHold hold;
        g_registry.Get().pageRoot = nullptr;
        g_registry.Get().shown = false;
    }
    QelTgoCacheManager* cache = GetImageCache();
    if (cache != nullptr) {
        UiLockHold hold;
        cache->Clear();
    }
    const PageFactory& factory = GetPageFactory();
    if (factory.releaseActivityPanelShaders != nullptr) {
        factory.releaseActivityPanelShaders();
    }
}

int32_t GetRegisteredPageCount() {
    UiLockHold hold;
    return g_registry.IsBuilt() ? g_registry.Get().pages.Count() : 0;
}

// Visits a copy, oldest first, with the UI lock held throughout, so visit should be short.
void ForEachRegisteredPage(void (*visit)(TgoPageHandler* page, void* context), void* context) {
    UiLockHold hold;
    for (TgoPageHandler* page : PagesWith(0, true)) {
        visit(page, context);
    }
}

// A registry that fails to build stops the start, and its code is returned before the image
// request globals are touched.
int32_t StartPageRegistryGlobals() {
    const int32_t rc = g_registry.Build();
    if (rc != 0) {
        return rc;
    }
    return StartImageRequestGlobals();
}

}  // namespace core

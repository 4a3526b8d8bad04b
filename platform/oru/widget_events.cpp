// Widget lifetime and events: making and freeing widgets, the dispatch of
// events to callbacks and handlers, deferred frees, posted (forwarded)
// events and the event list the host reads.
#include <algorithm>
#include <new>

#include "platform/oru/oru.h"
#include "platform/oru/surface_bridge.h"
#include "platform/oru/ui_internal.h"

namespace qelplatform {
namespace {

// Upper bound for the recorded event list. RecordEvent drops the oldest entry before it adds one
// to a full list, so the 4097th event pushes out the first.
constexpr size_t kEventListCapacity = 4096;
// Limits how many posts one outermost LeaveDispatch delivers. Handlers may post again while posts
// are being delivered, so two widgets answering each other would otherwise keep the loop running
// for good.
constexpr int32_t kPostedDeliveryBound = 10000;

// Everything the widget owns goes; the widget is no longer in any tree.
void FreeTree(OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    for (OruWidget* child : s->children) {
        FreeTree(child);
    }
    s->children.clear();
    UiRuntime& ui = Ui();
    ui.timed.erase(widget);
    if (ui.focus == widget) {
        ui.focus = nullptr;
    }
    for (auto& r : s->callbacks) {
        delete r.callback;
    }
    s->callbacks.clear();
    delete s->layoutHandler;
    s->layoutHandler = nullptr;
    delete s->visibilityCallback;
    s->visibilityCallback = nullptr;
    for (auto& t : s->transitions) {
        delete t.onEnd;
        t.onEnd = nullptr;
    }
    for (auto& d : s->drawables) {
        for (OruSurface*& texture : d.textures) {
            SurfaceRelease(texture);
            texture = nullptr;
        }
        d.effect.Reset();
    }
    if (widget->GetKind() == OruWidgetKind::kList) {
        DestroyListState(static_cast<OruListView*>(widget));
    }
    if (s->pageState != nullptr) {
        s->pageState->~PageState();
        Oru_OperatorDelete(s->pageState);
        s->pageState = nullptr;
    }
    // The state was built with placement new on memory from Oru_OperatorNew, so its destructor is
    // called by hand and the memory goes back through the matching call. A plain delete would use
    // the wrong allocator.
    s->~OruWidgetState();
    Oru_OperatorDelete(s);
    OruWidgetAccess::Delete(widget);
}

// Flags the whole subtree while its memory stays readable. From here RaiseEvent refuses these
// widgets, and leaving the timed set tells a running FrameTimers to pass over them.
void MarkDestroyed(OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    s->destroyed = true;
    UiRuntime& ui = Ui();
    ui.timed.erase(widget);
    if (ui.focus == widget) {
        ui.focus = nullptr;
    }
    for (OruWidget* child : s->children) {
        MarkDestroyed(child);
    }
}

void ReleaseRowsInTree(OruWidget* widget) {
    if (widget->GetKind() == OruWidgetKind::kList) {
        ReleaseListRows(static_cast<OruListView*>(widget));
    }
    // The rows' own widgets leave the tree as they are released, so walk a copy.
    std::vector<OruWidget*> children = widget->GetState()->children;
    for (OruWidget* child : children) {
        // A child released earlier in this walk is flagged but not yet freed, because
        // ReleaseWidget holds the dispatch depth above zero. That is why its state can still be
        // read here.
        if (!child->GetState()->destroyed) {
            ReleaseRowsInTree(child);
        }
    }
}

bool IsDestroyedTarget(const PostedEvent& posted) {
    return posted.target == nullptr || posted.target->GetState()->destroyed;
}

// Call this only when the widget's own dispatchDepth is zero. RaiseEvent walks the list by index,
// so compacting it during a walk would shift entries past the loop, and the deleted callback could
// be the one running.
void PurgeRemovedCallbacks(OruWidgetState* s) {
    auto& list = s->callbacks;
    for (auto& r : list) {
        if (r.removed) {
            delete r.callback;
            r.callback = nullptr;
        }
    }
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Registration& r) { return r.removed; }),
               list.end());
    s->hasRemovedCallbacks = false;
}

}  // namespace

UiRuntime& Ui() {
    // Made on first use and never deleted, so code that runs during static destruction at exit can
    // still reach it.
    static UiRuntime* runtime = new UiRuntime();
    return *runtime;
}

void EnterDispatch() { ++Ui().dispatchDepth; }

// Every EnterDispatch needs one matching call. Inner levels only count down. The outermost one
// delivers the posts, then frees what was released meanwhile unless a frame is running.
void LeaveDispatch() {
    UiRuntime& ui = Ui();
    if (ui.dispatchDepth > 1) {
        --ui.dispatchDepth;
        return;
    }
    // Still at depth 1 while posts are delivered, so that frees wait for them.
    for (int32_t delivered = 0; !ui.posted.empty() && delivered < kPostedDeliveryBound;
         ++delivered) {
        // Copied and popped before delivery, since the handler may post more and change the queue.
        // Such new posts join the back and go out in this same loop.
        PostedEvent posted = ui.posted.front();
        ui.posted.pop_front();
        if (!IsDestroyedTarget(posted)) {
            posted.target->RaiseEvent(posted.event.GetCode(), &posted.event);
        }
    }
    // Posts left over after the delivery bound are dropped, not kept for the next dispatch.
    ui.posted.clear();
    if (!ui.inFrame) {
        FreeDeferred();
    }
    --ui.dispatchDepth;
}

void FreeDeferred() {
    UiRuntime& ui = Ui();
    // Destructors may release more widgets or retire more handlers. Each batch is swapped out
    // first so those additions land in fresh vectors, and the loop goes round until both lists
    // stay empty.
    while (!ui.deferredFrees.empty() || !ui.retiredHandlers.empty()) {
        std::vector<OruWidget*> frees;
        frees.swap(ui.deferredFrees);
        for (OruWidget* widget : frees) {
            FreeTree(widget);
        }
        std::vector<OruHandlerBase*> handlers;
        handlers.swap(ui.retiredHandlers);
        for (OruHandlerBase* handler : handlers) {
            delete handler;
        }
    }
}

// Takes a widget out of use at once but leaves its memory until the outermost dispatch ends, so
// callers further up the stack can still read its state. A widget already flagged, also as part of
// a released parent, is ignored and so is never queued twice.
void ReleaseWidget(OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    if (s->destroyed) {
        return;
    }
    EnterDispatch();
    // List rows are given up while the tree is still whole and unflagged; ReleaseRowsInTree skips
    // children that are already destroyed.
    ReleaseRowsInTree(widget);
    DetachWidget(widget);
    MarkDestroyed(widget);
    auto& posted = Ui().posted;
    // Queued posts hold plain pointers. Those aimed at the flagged subtree must go before the
    // widgets are freed.
    posted.erase(std::remove_if(posted.begin(), posted.end(), IsDestroyedTarget), posted.end());
    Ui().deferredFrees.push_back(widget);
    LeaveDispatch();
}

// Gives the child indices from the page down. For the third child of the page's first child the
// upward walk collects 2 then 0, and reading them backwards yields "0/2". A widget without a root
// gives "-".
std::string WidgetPath(const OruWidget* widget) {
    if (widget == nullptr || widget->GetRoot() == nullptr) {
        return "-";
    }
    if (widget->GetKind() == OruWidgetKind::kPage) {
        return "root";
    }
    std::vector<int32_t> indices;
    for (const OruWidget* w = widget; w->GetParent() != nullptr; w = w->GetParent()) {
        const auto& siblings = w->GetParent()->GetState()->children;
        auto it = std::find(siblings.begin(), siblings.end(), w);
        indices.push_back(static_cast<int32_t>(it - siblings.begin()));
    }
    std::string path;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        if (!path.empty()) {
            path += '/';
        }
        path += std::to_string(*it);
    }
    return path;
}

void RecordEvent(uint32_t code, const OruWidget* widget) {
    UiRuntime& ui = Ui();
    if (!ui.recordEvents) {
        return;
    }
    if (ui.events.size() >= kEventListCapacity) {
        ui.events.pop_front();
    }
    ui.events.emplace_back(code, WidgetPath(widget));
}

void MarkTimed(OruWidget* widget) { Ui().timed.insert(widget); }

}  // namespace qelplatform

using namespace qelplatform;

// ---------------------------------------------------------------------------
// Making widgets
// ---------------------------------------------------------------------------

OruWidget* OruWidgetAccess::Make(OruWidgetKind kind, const OruIdParam& id) {
    // Stays null for a kind the switch does not list, which makes the call return null.
    OruWidget* widget = nullptr;
    switch (kind) {
        case OruWidgetKind::kBare: widget = new OruWidget(kind, id); break;
        case OruWidgetKind::kA: widget = new OruWidgetTypeA(id); break;
        case OruWidgetKind::kB: widget = new OruWidgetTypeB(id); break;
        case OruWidgetKind::kC: widget = new OruWidgetTypeC(id); break;
        case OruWidgetKind::kD: widget = new OruWidgetTypeD(id); break;
        case OruWidgetKind::kE: widget = new OruWidgetTypeE(id); break;
        case OruWidgetKind::kG: widget = new OruWidgetTypeG(id); break;
        case OruWidgetKind::kH: widget = new OruWidgetTypeH(id); break;
        case OruWidgetKind::kI: widget = new OruWidgetTypeI(id); break;
        case OruWidgetKind::kJ: widget = new OruWidgetTypeJ(id); break;
        case OruWidgetKind::kK: widget = new OruWidgetTypeK(id); break;
        case OruWidgetKind::kList: widget = new OruListView(id); break;
        case OruWidgetKind::kPage: widget = new OruPage(id); break;
    }
    if (widget == nullptr) {
        return nullptr;
    }
    void* raw = Oru_OperatorNew(sizeof(OruWidgetState));
    if (raw == nullptr) {
        delete widget;
        return nullptr;
    }
    auto* state = new (raw) OruWidgetState();
    state->self = widget;
    state->props[kPropColor] = OruVector4(1.0f, 1.0f, 1.0f, 1.0f);
    // Opacity uses only the x component, in the same way as SetOpacity.
    state->props[kPropOpacity] = OruVector4(1.0f, 0.0f, 0.0f, 0.0f);
    state->autoSize = kind == OruWidgetKind::kB;
    for (int32_t i = 0; i < 3; ++i) {
        InitDrawable(&state->drawables[i].face, widget, i);
    }
    // Must be set before InitListState and FreeTree, which are handed only the widget.
    widget->state_ = state;
    if (kind == OruWidgetKind::kPage) {
        void* pageRaw = Oru_OperatorNew(sizeof(PageState));
        if (pageRaw == nullptr) {
            state->~OruWidgetState();
            Oru_OperatorDelete(state);
            delete widget;
            return nullptr;
        }
        state->pageState = new (pageRaw) PageState();
        state->pageState->pageId = id;
        OruPageAccess::SetDispatcherPage(&state->pageState->dispatcher,
                                         static_cast<OruPage*>(widget));
        // A page is its own root, so GetDispatcher works on the page as well as on the widgets
        // below it.
        state->page = static_cast<OruPage*>(widget);
        state->pageState->hashCount[id.GetHash()] = 1;
        state->props[kPropSize] = OruVector4(960.0f, 544.0f, 0.0f, 0.0f);
    }
    if (kind == OruWidgetKind::kList && !InitListState(static_cast<OruListView*>(widget))) {
        FreeTree(widget);
        return nullptr;
    }
    return widget;
}

OruPage* OruWidgetAccess::MakePage(const OruIdParam& id) {
    return static_cast<OruPage*>(Make(OruWidgetKind::kPage, id));
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

int32_t OruWidget::AddEventCallback(uint32_t code, OruCallback* callback, uint32_t flag) {
    int32_t status = RegisterCallback(code, callback, 0.0f);
    if (status == kOruOk) {
        // RegisterCallback appends on success, so the last entry is the one just added.
        state_->callbacks.back().flag = flag;
    }
    return status;
}

// Ownership passes to the widget with the call: the callback is deleted on failure too, so the
// caller must not touch it after an error.
int32_t OruWidget::RegisterCallback(uint32_t word, OruCallback* callback, float value) {
    if (callback == nullptr) {
        return kOruErrorInvalidArgument;
    }
    if (state_->destroyed) {
        delete callback;
        return kOruErrorGone;
    }
    Registration r;
    r.code = word;
    r.callback = callback;
    r.value = value;
    try {
        state_->callbacks.push_back(r);
    } catch (...) {
        delete callback;
        return kOruErrorNoMemory;
    }
    return kOruOk;
}

int32_t OruWidget::RemoveEventCallback(uint32_t code, OruCallback* callback) {
    return RemoveEventCallbacks(
        code, [](OruCallback* candidate, void* wanted) { return candidate == wanted; }, callback);
}

// A null match takes every live callback for the code. Entries are only flagged here. They are
// deleted at once when this widget is not dispatching, otherwise when its outermost RaiseEvent
// ends, so a callback can remove itself while it runs.
int32_t OruWidget::RemoveEventCallbacks(uint32_t code,
                                        bool (*match)(OruCallback* callback, void* context),
                                        void* context) {
    int32_t removed = 0;
    for (auto& r : state_->callbacks) {
        if (!r.removed && r.code == code && (match == nullptr || match(r.callback, context))) {
            r.removed = true;
            ++removed;
        }
    }
    if (removed > 0) {
        state_->hasRemovedCallbacks = true;
        if (state_->dispatchDepth == 0) {
            PurgeRemovedCallbacks(state_);
        }
    }
    return removed;
}

// Keeps at most one plain handler per code: the old one is erased first, and a null handler just
// removes it.
int32_t OruWidget::SetEventHandler(uint32_t code, OruEventHandler handler, uintptr_t userData) {
    auto& handlers = state_->handlers;
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [code](const PlainHandler& h) { return h.code == code; }),
                   handlers.end());
    if (handler != nullptr) {
        handlers.push_back(PlainHandler{code, handler, userData});
    }
    return kOruOk;
}

// The widget owns the handler. During a dispatch or frame the old one may be on the call stack, so
// it is retired for FreeDeferred instead of deleted. Setting the same handler again deletes
// nothing.
int32_t OruWidget::SetLayoutHandler(OruHandlerBase* handler) {
    OruHandlerBase* old = state_->layoutHandler;
    state_->layoutHandler = handler;
    if (handler != nullptr) {
        handler->owner_ = this;
    }
    if (old != nullptr && old != handler) {
        if (Ui().dispatchDepth > 0 || Ui().inFrame) {
            Ui().retiredHandlers.push_back(old);
        } else {
            delete old;
        }
    }
    return kOruOk;
}

OruHandlerBase* OruWidget::GetLayoutHandler() const { return state_->layoutHandler; }

// Callbacks run first in order of registration, then the plain handler. All callbacks run even
// after one fails, and the first status other than kOruOk is returned. Handler results do not
// count.
int32_t OruWidget::RaiseEvent(uint32_t code, OruEvent* event) {
    OruWidgetState* s = state_;
    if (s == nullptr || s->destroyed) {
        return kOruErrorGone;
    }
    OruEvent local(code);
    local.words[2] = GetHash();
    if (event == nullptr) {
        event = &local;
    }
    // Recorded before any callback runs, so the path shows where the widget was when the event was
    // raised. Frame events are left out of the list.
    if ((code & kOruFrameEventBit) == 0) {
        RecordEvent(code, this);
    }
    EnterDispatch();
    ++s->dispatchDepth;
    int32_t first = kOruOk;
    for (size_t i = 0; i < s->callbacks.size() && !s->destroyed; ++i) {
        // Copied, and walked by index, because a callback may register another and make the vector
        // reallocate. One added for the same code is reached in this same pass.
        Registration r = s->callbacks[i];
        if (r.removed || r.code != code) {
            continue;
        }
        int32_t status = r.callback->Invoke(code, this, event);
        if (status != kOruOk && first == kOruOk) {
            first = status;
        }
    }
    if (!s->destroyed) {
        // Works on a copy, so SetEventHandler called from a handler takes effect from the next
        // event.
        std::vector<PlainHandler> handlers = s->handlers;
        for (const auto& h : handlers) {
            if (h.code == code && !s->destroyed) {
                h.handler(code, this, event, h.userData);
            }
        }
    }
    if (--s->dispatchDepth == 0 && s->hasRemovedCallbacks) {
        PurgeRemovedCallbacks(s);
    }
    LeaveDispatch();
    return first;
}

OruWidget* OruWidget::GetForwardTarget(OruForwardQuery* query) const {
    (void)query;
    return OruListView::FindItem(this, nullptr, nullptr, nullptr);
}

OruEventDispatcher* OruWidget::GetDispatcher() const {
    OruPage* root = state_->page;
    if (root == nullptr) {
        return nullptr;
    }
    return &root->GetState()->pageState->dispatcher;
}

// The event is copied, with its target overwritten by the one given here. Inside a dispatch it
// waits for the outermost LeaveDispatch; if the target is destroyed before then, the post is
// silently dropped even though kOruOk was returned.
int32_t OruEventDispatcher::Post(OruWidget* target, const OruForwardedEvent& event,
                                 const OruForwardQuery* query) {
    (void)query;
    if (target == nullptr || target->GetState()->destroyed) {
        return kOruErrorInvalidArgument;
    }
    PostedEvent posted;
    posted.target = target;
    posted.event = event;
    posted.event.target = target;
    try {
        Ui().posted.push_back(posted);
    } catch (...) {
        return kOruErrorNoMemory;
    }
    // Outside any dispatch the post is delivered now.
    EnterDispatch();
    LeaveDispatch();
    return kOruOk;
}

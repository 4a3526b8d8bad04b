// The host face: plug-in loading, frames (manual or live), time, inspection
// and injection, each run on the UI thread or under the UI lock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/commongui/commongui_internal.h"
#include "platform/oru/frame_internal.h"
#include "platform/oru/host_internal.h"
#include "platform/oru/job_count_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"
#include "platform/oru/plugin_internal.h"
#include "platform/oru/ui_internal.h"
#include "platform/oru/ui_thread_internal.h"
#include "platform/rtc/clock.h"
#include "platform/rvt/rvt_log.h"

namespace qelplatform {
namespace {

// Lets a host drive and inspect the UI from another thread. Most entry points wrap their work in a
// lambda and pass it through OnUi to OruHost_RunOnUi, which runs it in place under the UI lock or
// posts it to the main queue and waits. Frames come either from OruHost_Frame or from a pump
// thread that posts one at a steady pace. Injected input first goes through Refusal, then raises
// the widget's events inside a dispatch and answers with a short text.
struct UiCall {
    void (*function)(void*) = nullptr;
    void* argument = nullptr;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::atomic<int32_t> holders{2};
};

void ReleaseCall(UiCall* call) {
    // The waiting thread and the queued call hold one share each; whichever lets go last deletes
    // the record.
    if (call->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete call;
    }
}

void RunCall(void* raw) {
    auto* call = static_cast<UiCall*>(raw);
    call->function(call->argument);
    {
        // Set under the lock so that the waiter cannot miss the change between testing the flag
        // and going to sleep. The notify after it is still valid, because this side keeps its
        // share until ReleaseCall.
        std::lock_guard<std::mutex> hold(call->lock);
        call->finished = true;
    }
    call->done.notify_all();
    ReleaseCall(call);
}

struct LivePump {
    std::mutex lock;
    std::thread thread;
    bool running = false;
    bool stop = false;
    std::condition_variable wake;
    std::atomic<bool> framePosted{false};
};

LivePump& Pump() {
    // Allocated once and never destroyed: destroying a std::thread that is still joinable would
    // end the process at exit.
    static LivePump* pump = new LivePump();
    return *pump;
}

void LiveFrame(void*) {
    RunFrame();
    // Cleared after the frame has run, so the pump does not queue a second frame while one is
    // waiting or running.
    Pump().framePosted.store(false, std::memory_order_release);
}

void PumpMain() {
    LivePump& pump = Pump();
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(pump.lock);
    while (!pump.stop) {
        // Counted from the previous deadline and not from the current time, so small delays do not
        // add up. A step of 16667 microseconds gives about 60 frames a second.
        next += std::chrono::microseconds(16667);
        pump.wake.wait_until(hold, next, [&pump] { return pump.stop; });
        if (pump.stop) {
            break;
        }
        // The old value true means the last posted frame has not finished, and this tick is
        // skipped.
        if (!pump.framePosted.exchange(true, std::memory_order_acq_rel)) {
            if (OruCallQueue::MainQueue()->Post(&LiveFrame, nullptr, "frame") != kOruOk) {
                // Without this reset a single failed post would keep framePosted set and stop the
                // live frames for good.
                pump.framePosted.store(false, std::memory_order_release);
            }
        }
    }
}

// Prefers the newest live page of layer 0 and falls back to the newest live page of any layer.
// With live pages A and B on layer 0 and then C on layer 2, this gives B, while InputPage gives C.
OruPage* TopPage() {
    OruPage* top = nullptr;
    for (OruPage* page : Ui().pages) {
        if (PageIsLive(page) && page->GetLayer() == 0) {
            top = page;
        }
    }
    if (top == nullptr) {
        for (OruPage* page : Ui().pages) {
            if (PageIsLive(page)) {
                top = page;
            }
        }
    }
    return top;
}

// The page input goes to: the newest live page of the highest layer.
OruPage* InputPage() {
    OruPage* best = nullptr;
    for (OruPage* page : Ui().pages) {
        if (PageIsLive(page) && (best == nullptr || page->GetLayer() >= best->GetLayer())) {
            best = page;
        }
    }
    return best;
}

bool EnabledChain(const OruWidget* widget) {
    for (const OruWidget* w = widget; w != nullptr; w = w->GetParent()) {
        if (!w->IsEnabled()) {
            return false;
        }
    }
    return true;
}

// The refusal of input to a widget, or "" when it takes it.
std::string Refusal(const OruWidget* widget) {
    // The first reason that applies is the answer, so a hidden widget on a covered page is
    // reported as covered. With no live page InputPage is null, and the widget counts as covered
    // too.
    if (AnyDialogOpen() || widget->GetRoot() != InputPage()) {
        return "refused covered";
    }
    if (Ui().inputLocks > 0) {
        return "refused locked";
    }
    if (!widget->IsVisible()) {
        return "refused hidden";
    }
    if (!EnabledChain(widget)) {
        return "refused disabled";
    }
    return std::string();
}

// Passes an event on to the list item that holds the widget, with the item's own hash in word 2; a
// widget outside a list raises nothing.
void RaiseOnItem(OruWidget* widget, uint32_t code) {
    OruWidget* item = nullptr;
    if (OruListView::FindItem(widget, nullptr, nullptr, &item) != nullptr && item != nullptr) {
        OruEvent event(code, OruEvent::kFlagForwardable);
        event.words[2] = item->GetHash();
        item->RaiseEvent(code, &event);
    }
}

template <class F>
int32_t OnUi(F&& work) {
    // The lambda without captures fits the plain function pointer, and the callable travels as its
    // argument. Pass a temporary: for a named callable F would be a reference type, and F* would
    // not compile.
    return OruHost_RunOnUi([](void* p) { (*static_cast<F*>(p))(); }, &work);
}

}  // namespace

OruPage* HostTopPage() { return TopPage(); }

// Tells work that runs out from work that repeats. An active transition with a count of 0 or more
// ends, a negative count goes on; a widget with both kinds counts as ending.
bool EndsByItself(const OruWidget* widget) {
    const OruWidgetState* s = widget->GetState();
    if (s->hasPendingVisible || s->visibilityCallback != nullptr || !s->animations.empty()) {
        return true;
    }
    for (const auto& t : s->transitions) {
        if (t.active && t.count >= 0) {
            return true;
        }
    }
    return false;
}

// Raises the item's press start, the press itself, for kind kG the toggle with its entry end
// event, and last the item's press end. A handler may destroy the widget at each step, so the flag
// is tested before the next one, and the dispatch stays open around them all. The answer is "ok"
// even when the sequence stops early.
std::string PressWidget(OruWidget* widget) {
    std::string refusal = Refusal(widget);
    if (!refusal.empty()) {
        return refusal;
    }
    EnterDispatch();
    RaiseOnItem(widget, kOruEventItemPressStart);
    if (!widget->GetState()->destroyed) {
        OruEvent event(kOruEventPress);
        event.words[2] = widget->GetHash();
        widget->RaiseEvent(kOruEventPress, &event);
    }
    if (!widget->GetState()->destroyed && widget->GetKind() == OruWidgetKind::kG) {
        auto* box = static_cast<OruWidgetTypeG*>(widget);
        box->SetChecked(box->IsChecked() == 0, 0, -1.0f);
        OruEvent event(kOruEventEntryEnd);
        event.words[2] = widget->GetHash();
        // Read back after SetChecked, so the event carries the state the box really took.
        event.words[3] = box->IsChecked();
        widget->RaiseEvent(kOruEventEntryEnd, &event);
    }
    if (!widget->GetState()->destroyed) {
        RaiseOnItem(widget, kOruEventItemPressEnd);
    }
    LeaveDispatch();
    return "ok";
}

std::string FocusWidget(OruWidget* widget) {
    std::string refusal = Refusal(widget);
    if (!refusal.empty()) {
        return refusal;
    }
    UiRuntime& ui = Ui();
    EnterDispatch();
    OruWidget* old = ui.focus;
    if (old != widget) {
        // Moved before the events, so a focus-out handler already finds the new widget in
        // ui.focus. Focusing the focused widget raises nothing, but a kD widget still takes input
        // again below.
        ui.focus = widget;
        if (old != nullptr && !old->GetState()->destroyed) {
            old->RaiseEvent(kOruEventFocusOut);
            RaiseOnItem(old, kOruEventFocusOut);
        }
        if (!widget->GetState()->destroyed) {
            widget->RaiseEvent(kOruEventFocusIn);
            RaiseOnItem(widget, kOruEventFocusIn);
        }
    }
    if (!widget->GetState()->destroyed && widget->GetKind() == OruWidgetKind::kD) {
        static_cast<OruWidgetTypeD*>(widget)->TakeInput();
    }
    LeaveDispatch();
    return "ok";
}

std::string TapWidget(OruWidget* widget) {
    std::string refusal = Refusal(widget);
    if (!refusal.empty()) {
        return refusal;
    }
    EnterDispatch();
    widget->RaiseEvent(kOruEventTap);
    if (!widget->GetState()->destroyed && widget->GetKind() == OruWidgetKind::kD) {
        static_cast<OruWidgetTypeD*>(widget)->TakeInput();
    }
    LeaveDispatch();
    return "ok";
}

std::string NextWidget(OruWidget* widget) {
    std::string refusal = Refusal(widget);
    if (!refusal.empty()) {
        return refusal;
    }
    // No dispatch is opened here, since the widget is not touched again after the raise.
    widget->RaiseEvent(kOruEventNext);
    return "ok";
}

std::string TypeInto(OruWidget* widget, const OruWString& text) {
    std::string refusal = Refusal(widget);
    if (!refusal.empty()) {
        return refusal;
    }
    if (widget->GetKind() != OruWidgetKind::kD ||
        !static_cast<OruWidgetTypeD*>(widget)->IsEditable()) {
        return "refused readonly";
    }
    auto* box = static_cast<OruWidgetTypeD*>(widget);
    EnterDispatch();
    box->TakeInput();
    // TakeInput may have led to the widget's end. The new text is then marked as pending input,
    // which CommitBox later finishes.
    if (!box->GetState()->destroyed) {
        (void)box->SetText(text);
        box->GetState()->inputPending = true;
    }
    LeaveDispatch();
    return "ok";
}

std::string CommitBox(OruWidget* widget) {
    std::string refusal = Refusal(widget);
    if (!refusal.empty()) {
        return refusal;
    }
    if (widget->GetKind() != OruWidgetKind::kD) {
        return "refused readonly";
    }
    auto* box = static_cast<OruWidgetTypeD*>(widget);
    // Marked pending here as well, so a commit reaches FinishInput in the same state whether or
    // not TypeInto ran before.
    box->GetState()->inputPending = true;
    box->FinishInput();
    return "ok";
}

}  // namespace qelplatform

using namespace qelplatform;

int32_t OruHost_RunOnUi(void (*function)(void* argument), void* argument, uint32_t timeoutUs) {
    if (function == nullptr) {
        return kOruErrorInvalidArgument;
    }
    // On the UI thread a posted call could not run while this one waits for it, and without a UI
    // thread the work is done by the caller. The timeout plays no part on this path.
    if (OruUiThread_IsCurrent() || !UiThreadRunning()) {
        OruUiLock::Instance()->Lock();
        function(argument);
        OruUiLock::Instance()->Unlock();
        return kOruOk;
    }
    auto* call = new UiCall();
    call->function = function;
    call->argument = argument;
    if (OruCallQueue::MainQueue()->Post(&RunCall, call, "host") != kOruOk) {
        // The post failed, so RunCall will never give back its share; the record is deleted
        // outright.
        delete call;
        return kOruErrorNoMemory;
    }
    bool finished;
    {
        std::unique_lock<std::mutex> hold(call->lock);
        finished = call->done.wait_for(hold, std::chrono::microseconds(timeoutUs),
                                       [call] { return call->finished; });
    }
    // After a timeout the queued call keeps its share, and RunCall deletes the record when it has
    // run.
    ReleaseCall(call);
    return finished ? kOruOk : kOruErrorTimeout;
}

int32_t OruHost_LoadPlugin(const char* name, const char* file) {
    int32_t status = kOruOk;
    OnUi([&] { status = LoadPlugin(name, file); });
    // Reads the file a second time just to print the line and the reason of a parse error; the
    // status returned stays that of the first load. If this read succeeds, nothing is printed.
    if (status == kOruErrorInvalidArgument && file != nullptr) {
        ResourceSet ignored;
        ResourceError error;
        if (LoadResourceFile(file, &ignored, &error) != kOruOk) {
            std::fprintf(stderr, "%s:%d: %s\n", file, error.line, error.reason.c_str());
        }
    }
    return status;
}

int32_t OruHost_UnloadPlugin(const char* name) {
    int32_t status = kOruOk;
    OnUi([&] { status = UnloadPlugin(name); });
    return status;
}

void OruHost_SetPluginRequestHandler(OruPluginRequestHandler handler, void* userData) {
    OnUi([&] {
        Ui().requestHandler = handler;
        Ui().requestUserData = userData;
    });
}

int32_t OruHost_SetLiveFrames(bool live) {
    LivePump& pump = Pump();
    std::unique_lock<std::mutex> hold(pump.lock);
    // Asking for the state the pump is already in succeeds without touching the thread.
    if (live == pump.running) {
        return kOruOk;
    }
    if (live) {
        if (!UiThreadRunning()) {
            return kOruErrorState;
        }
        pump.stop = false;
        pump.running = true;
        pump.thread = std::thread(&PumpMain);
        return kOruOk;
    }
    pump.stop = true;
    pump.wake.notify_all();
    std::thread thread = std::move(pump.thread);
    pump.running = false;
    // The lock must be free before the join: PumpMain needs it to wake from its wait and see stop,
    // so joining while holding it would deadlock.
    hold.unlock();
    thread.join();
    return kOruOk;
}

bool OruHost_IsLive() {
    LivePump& pump = Pump();
    std::lock_guard<std::mutex> hold(pump.lock);
    return pump.running;
}

int32_t OruHost_Frame(int32_t count) {
    // The frames run back to back within one UI call, so posted work does not get in between. A
    // count of 0 or less runs none.
    return OnUi([count] {
        for (int32_t i = 0; i < count; ++i) {
            RunFrame();
        }
    });
}

uint64_t OruHost_GetFrameCount() {
    uint64_t frames = 0;
    OnUi([&] { frames = Ui().frame; });
    return frames;
}

// Each round drains the queue, then asks for frame work and runs a frame if there is some. Idle
// means neither frame work nor queued calls are left; running timers do not count, as HasFrameWork
// does not look at them. With maxFrames 0 an idle UI still gives kOruOk, and remaining work gives
// a timeout.
int32_t OruHost_RunUntilIdle(uint32_t timeoutUs, int32_t maxFrames) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutUs);
    for (int32_t frames = 0;; ++frames) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return kOruErrorTimeout;
        }
        // The cast cuts off fractions of a microsecond; the added 1 keeps the remaining time from
        // becoming 0 just before the deadline.
        uint32_t left = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count() + 1);
        int32_t status = UiThreadRunning() ? OruUiThread_RunUntilIdle(left)
                                           : OruCallQueue::MainQueue()->Flush(left);
        if (status == kOruErrorTimeout) {
            return status;
        }
        bool work = false;
        if (OnUi([&] { work = HasFrameWork(); }) != kOruOk) {
            return kOruErrorTimeout;
        }
        if (!work && OruCallQueue::MainQueue()->GetPendingCount() == 0) {
            return kOruOk;
        }
        // Counts rounds, including those that just drained the queue without running a frame.
        if (frames >= maxFrames) {
            return kOruErrorTimeout;
        }
        if (work && OruHost_Frame(1) != kOruOk) {
            return kOruErrorTimeout;
        }
    }
}

void OruHost_FreezeTime() { ClockFreeze(ClockNowUtc()); }

void OruHost_AdvanceTime(uint32_t milliseconds) {
    // Milliseconds to microseconds, 250 to 250000. Widened before the multiplication, as 5000000
    // ms would not fit in 32 bits.
    ClockAdvance(static_cast<int64_t>(milliseconds) * 1000);
}

int32_t OruHost_GetPendingWork(OruHostPendingWork* out) {
    if (out == nullptr) {
        return kOruErrorInvalidArgument;
    }
    out->jobs = GetProcessJobCount();
    // Counts widgets, not single timers: one with three animations adds 1 to timers, and one with
    // just an endless transition adds 1 to repeating.
    return OnUi([out] {
        out->timers = 0;
        out->repeating = 0;
        for (OruWidget* widget : Ui().timed) {
            (EndsByItself(widget) ? out->timers : out->repeating) += 1;
        }
    });
}

OruPage* OruHost_GetTopPage() {
    OruPage* page = nullptr;
    OnUi([&] { page = TopPage(); });
    return page;
}

std::vector<OruPage*> OruHost_GetPages() {
    std::vector<OruPage*> pages;
    OnUi([&] { pages = Ui().pages; });
    return pages;
}

std::vector<std::string> OruHost_TakeEvents() {
    std::vector<std::string> lines;
    // Copying and clearing happen in one UI call, so an event raised in between cannot get lost. A
    // code of 0x12 comes out as "0x00000012" followed by the text.
    OnUi([&] {
        for (const auto& e : Ui().events) {
            char code[16];
            std::snprintf(code, sizeof(code), "0x%08x", e.first);
            lines.push_back(std::string(code) + " " + e.second);
        }
        Ui().events.clear();
    });
    return lines;
}

std::vector<std::pair<std::string, int32_t>> OruHost_GetPluginRequests() {
    std::vector<std::pair<std::string, int32_t>> requests;
    // Hands out a copy and keeps the list, so a second call returns the same requests again,
    // unlike OruHost_TakeEvents.
    OnUi([&] { requests = Ui().pluginRequests; });
    return requests;
}

std::vector<int32_t> OruHost_GetFeedback() {
    std::vector<int32_t> feedback;
    OnUi([&] { feedback = Ui().feedback; });
    return feedback;
}

std::vector<std::string> OruHost_GetRvtLog() { return RvtLog_Get(); }

OruWidget* OruHost_FindWidget(const std::string& idText) {
    OruWidget* found = nullptr;
    OnUi([&] { found = FindByIdText(idText); });
    return found;
}

namespace {

// Runs one injection on the UI thread; a null widget is refused as hidden.
template <class F>
std::string Inject(OruWidget* widget, F&& injection) {
    std::string answer;
    OnUi([&] { answer = widget == nullptr ? "refused hidden" : injection(widget); });
    return answer;
}

}  // namespace

std::string OruHost_Press(OruWidget* widget) { return Inject(widget, PressWidget); }

std::string OruHost_Focus(OruWidget* widget) { return Inject(widget, FocusWidget); }

std::string OruHost_Tap(OruWidget* widget) { return Inject(widget, TapWidget); }

std::string OruHost_Next(OruWidget* widget) { return Inject(widget, NextWidget); }

std::string OruHost_Type(OruWidget* widget, const OruWString& text) {
    return Inject(widget, [&text](OruWidget* w) { return TypeInto(w, text); });
}

std::string OruHost_Commit(OruWidget* widget) { return Inject(widget, CommitBox); }

// Raises the event without asking Refusal, so a covered, hidden or disabled widget gets it as
// well. A null widget gives kOruErrorInvalidArgument.
int32_t OruHost_Raise(OruWidget* widget, uint32_t code, OruEvent* event) {
    int32_t status = kOruErrorInvalidArgument;
    OnUi([&] {
        if (widget != nullptr) {
            status = widget->RaiseEvent(code, event);
        }
    });
    return status;
}

std::string OruHost_Answer(int32_t code) {
    std::string answer;
    OnUi([&] {
        // Code 1 gives "result 1" when a dialog took the answer, otherwise "none".
        answer = AnswerTopDialog(code) ? "result " + std::to_string(code) : std::string("none");
    });
    return answer;
}

std::string OruHost_Render() {
    std::string text;
    OnUi([&] { text = RenderTop(); });
    return text;
}

// What changes with time: vector properties and their transitions, delayed
// visibility changes, animations, and the frame step that advances them on
// the settable clock.
#include <algorithm>
#include <cmath>

#include "platform/oru/oru.h"
#include "platform/oru/ui_internal.h"
#include "platform/rtc/clock.h"

namespace qelplatform {
namespace {

uint64_t NowUs() { return ClockNowUtc(); }

uint64_t AfterMs(uint64_t now, double ms) {
    // Written as a negation so that NaN, like zero and negative delays, gives the present time.
    if (!(ms > 0.0)) {
        return now;
    }
    // The clock counts microseconds: 1.5 ms adds 1500. The cap at 1e12 ms keeps the product at
    // 1e15, well within the range of llround.
    return now + static_cast<uint64_t>(std::llround(std::min(ms, 1.0e12) * 1000.0));
}

OruVector4 Lerp(const OruVector4& a, const OruVector4& b, float t) {
    return OruVector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t);
}

// Deletes the end callback without running it, so a replaced or cancelled transition never reports
// its end. The property keeps the value it had reached.
void DropTransition(PropertyTransition* t) {
    t->active = false;
    delete t->onEnd;
    t->onEnd = nullptr;
}

// Runs a callback that has been taken out of the widget's state, then deletes
// it; a destroyed widget's callback is only deleted.
void RunAndDelete(OruWidget* widget, OruCallback* callback) {
    if (callback == nullptr) {
        return;
    }
    if (!widget->GetState()->destroyed) {
        OruEvent event(kOruEventAnimationEnd);
        event.words[2] = widget->GetHash();
        // Holds the dispatch open around the call, so a callback that releases its own widget does
        // not free it while it is still being used.
        EnterDispatch();
        callback->Invoke(kOruEventAnimationEnd, widget, &event);
        LeaveDispatch();
    }
    delete callback;
}

// Advances one transition to `now`; true when it has ended.
bool Advance(OruWidgetState* s, int32_t index, uint64_t now) {
    PropertyTransition& t = s->transitions[index];
    // During the delay the property is left untouched.
    if (now < t.startUs) {
        return false;
    }
    double elapsedMs = static_cast<double>(now - t.startUs) / 1000.0;
    OruVector4 value = t.to;
    bool ended = true;
    if (t.durationMs > 0.0f) {
        double cycles = elapsedMs / t.durationMs;
        // A count of 0 means one cycle and a negative count repeats until replaced or ended. With
        // 200 ms and a count of 2, 250 ms is 1.25 cycles, so the value lies a quarter of the way
        // through the second. At 400 ms it ends exactly on t.to.
        int32_t count = t.count == 0 ? 1 : t.count;
        if (count < 0 || cycles < count) {
            ended = false;
            value = Lerp(t.from, t.to, static_cast<float>(cycles - std::floor(cycles)));
        }
    }
    s->props[index] = value;
    if (index == kPropSize) {
        s->layoutPending = true;
    }
    return ended;
}

// Decides whether a widget must stay in the timed set. A new kind of timed state has to be added
// here, or FrameTimers will drop the widget before it is due.
bool HasTimedState(const OruWidgetState* s) {
    if (s->hasPendingVisible || s->visibilityCallback != nullptr || !s->animations.empty()) {
        return true;
    }
    for (const auto& t : s->transitions) {
        if (t.active) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Steps each timed widget in a fixed order: transitions, the delayed visibility, its callback,
// then finished animations. Callbacks may destroy the widget at any point, hence the repeated
// checks of the destroyed flag.
void FrameTimers(uint64_t now) {
    UiRuntime& ui = Ui();
    // Callbacks can add to or remove from the timed set, so the loop runs over a copy. Widgets
    // added during the frame are first stepped in the next one.
    std::vector<OruWidget*> widgets(ui.timed.begin(), ui.timed.end());
    for (OruWidget* widget : widgets) {
        if (ui.timed.count(widget) == 0) {
            continue;  // destroyed by an earlier callback of this frame
        }
        OruWidgetState* s = widget->GetState();
        for (int32_t i = 0; i < kPropCount && !s->destroyed; ++i) {
            PropertyTransition& t = s->transitions[i];
            if (t.active && Advance(s, i, now)) {
                // The transition is closed and its callback taken out before the callback runs, so
                // the callback can start a new transition on the same property without having it
                // overwritten or itself deleted.
                t.active = false;
                OruCallback* callback = t.onEnd;
                t.onEnd = nullptr;
                RunAndDelete(widget, callback);
            }
        }
        if (!s->destroyed && s->hasPendingVisible && now >= s->pendingVisibleUs) {
            s->hasPendingVisible = false;
            s->visible = s->pendingVisible;
        }
        if (!s->destroyed && s->visibilityCallback != nullptr && now >= s->visibilityCallbackUs) {
            OruCallback* callback = s->visibilityCallback;
            s->visibilityCallback = nullptr;
            RunAndDelete(widget, callback);
        }
        // Searches from the start after each event, because a callback may play another animation
        // and invalidate iterators. Each finished animation is erased before its event, so it is
        // reported once.
        while (!s->destroyed && !s->animations.empty()) {
            auto done = std::find_if(s->animations.begin(), s->animations.end(),
                                     [now](const Animation& a) { return now >= a.endUs; });
            if (done == s->animations.end()) {
                break;
            }
            s->animations.erase(done);
            widget->RaiseEvent(kOruEventAnimationEnd);
        }
        if (!s->destroyed && !HasTimedState(s)) {
            ui.timed.erase(widget);
        }
    }
}

}  // namespace qelplatform

using namespace qelplatform;

// Owns onEnd from the call on, and deletes it on failure. A new value replaces any running
// transition of that property and starts from wherever that one had got to. Without the transition
// bit or a record the value is set at once.
int32_t OruWidget::SetProperty(uint32_t option, const OruVector4& value, int32_t transitionKind,
                               const OruTransition* record, OruCallback* onEnd) {
    (void)transitionKind;
    int32_t index = PropertyIndexOf(option);
    if (index < 0 || state_->destroyed) {
        delete onEnd;
        return index < 0 ? kOruErrorInvalidArgument : kOruErrorGone;
    }
    PropertyTransition& t = state_->transitions[index];
    DropTransition(&t);
    uint64_t now = NowUs();
    bool animated = (option & kOruPropertyTransition) != 0 && record != nullptr;
    // An immediate size change also asks for a layout, as Advance does for each animated step.
    if (!animated) {
        state_->props[index] = value;
        if (index == kPropSize) {
            state_->layoutPending = true;
        }
        if (onEnd == nullptr) {
            return kOruOk;
        }
    }
    // An immediate change with a callback ends on the next frame.
    t.active = true;
    t.from = state_->props[index];
    t.to = value;
    // The record's delay is in seconds but its duration in milliseconds: a delay of 0.25 starts
    // the change 250 ms from now.
    t.startUs = animated ? AfterMs(now, static_cast<double>(record->delaySeconds) * 1000.0) : now;
    // Zero duration makes Advance finish on its first step and write t.to.
    t.durationMs = animated ? record->durationMs : 0.0f;
    t.count = animated ? record->count : 1;
    t.onEnd = onEnd;
    MarkTimed(this);
    return kOruOk;
}

OruVector4 OruWidget::GetProperty(uint32_t option) const {
    int32_t index = PropertyIndexOf(option);
    return index < 0 ? OruVector4() : state_->props[index];
}

// The option alone selects the property, here and in the four setters below; the method name has
// no influence on it. These pass no end callback.
int32_t OruWidget::SetPosition(const OruVector4& value, int32_t kind, const OruTransition* record,
                               uint32_t option) {
    return SetProperty(option, value, kind, record);
}

int32_t OruWidget::SetColor(const OruVector4& value, int32_t kind, const OruTransition* record,
                            uint32_t option) {
    return SetProperty(option, value, kind, record);
}

int32_t OruWidget::SetOpacity(float value, int32_t kind, const OruTransition* record,
                              uint32_t option) {
    return SetProperty(option, OruVector4(value, 0.0f, 0.0f, 0.0f), kind, record);
}

int32_t OruWidget::SetSize(const OruVector4& value, int32_t kind, const OruTransition* record,
                           uint32_t option) {
    return SetProperty(option, value, kind, record);
}

int32_t OruWidget::SetRotation(const OruVector4& value, int32_t kind, const OruTransition* record,
                               uint32_t option) {
    return SetProperty(option, value, kind, record);
}

// Stops the change where it stands instead of jumping to the target. The widget may remain in the
// timed set until the next FrameTimers finds nothing left to do.
void OruWidget::EndTransition(uint32_t property) {
    int32_t index = PropertyIndexOf(property);
    if (index >= 0) {
        DropTransition(&state_->transitions[index]);
    }
}

bool OruWidget::HasTransition() const {
    return !state_->destroyed && HasTimedState(state_);
}

void OruWidget::SetVisibleState(bool visible, float delayMs) {
    if (state_->destroyed) {
        return;
    }
    // An immediate change also cancels a delayed one, which would otherwise flip the state back
    // later.
    if (!(delayMs > 0.0f)) {
        state_->hasPendingVisible = false;
        state_->visible = visible;
        return;
    }
    state_->hasPendingVisible = true;
    state_->pendingVisible = visible;
    state_->pendingVisibleUs = AfterMs(NowUs(), delayMs);
    MarkTimed(this);
}

// Visibility flips once, when the whole time is over; nothing is faded here. A callback still
// waiting from an earlier call is deleted without being run.
int32_t OruWidget::StartVisibilityTransition(bool show, int32_t kind, const OruTransition* record,
                                             OruCallback* callback, float delayMs) {
    (void)kind;
    if (state_->destroyed) {
        delete callback;
        return kOruErrorGone;
    }
    double total = delayMs > 0.0f ? delayMs : 0.0;
    if (record != nullptr) {
        // Adds the caller's delay, the record's delay in seconds and its duration: 100 ms, 0.5 s
        // and 200 ms give 800 ms.
        total += static_cast<double>(record->delaySeconds) * 1000.0 +
                 std::max(0.0f, record->durationMs);
    }
    SetVisibleState(show, static_cast<float>(total));
    delete state_->visibilityCallback;
    state_->visibilityCallback = callback;
    if (callback != nullptr) {
        // With a total of 0 the visibility has already changed, but the callback still waits for
        // the next FrameTimers and never runs inside this call.
        state_->visibilityCallbackUs = AfterMs(NowUs(), total);
        MarkTimed(this);
    }
    return kOruOk;
}

// Needs a root page whose plugin knows the id; otherwise nothing is queued. The same id may be
// queued more than once, and each entry raises its own end event.
int32_t OruWidget::PlayAnimation(int32_t id, float delayMs) {
    OruPage* root = state_->page;
    OruPlugin* plugin = root == nullptr ? nullptr : root->GetPlugin();
    if (plugin == nullptr || !plugin->HasAnimation(id) || state_->destroyed) {
        return kOruErrorNoSuchResource;
    }
    Animation a;
    a.id = id;
    a.startUs = AfterMs(NowUs(), delayMs);
    // Counted from the delayed start: a delay of 100 ms and a length of 500 ms end 600 ms from
    // now. FrameTimers looks only at this end time.
    a.endUs = AfterMs(a.startUs, plugin->GetAnimationLength(id));
    state_->animations.push_back(a);
    MarkTimed(this);
    return kOruOk;
}

void OruWidget::PrepareAnimation(int32_t id) { (void)id; }

// Gives 0 for a widget without a root page or a page without a plugin.
float OruWidget::GetAnimationLength(int32_t id) const {
    OruPage* root = state_->page;
    OruPlugin* plugin = root == nullptr ? nullptr : root->GetPlugin();
    return plugin == nullptr ? 0.0f : plugin->GetAnimationLength(id);
}

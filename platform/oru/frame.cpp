// One frame of the UI: pages waiting for their tree, timers, list changes,
// layout events and handlers, frame events, drawing.
#include <algorithm>
#include <cstring>

#include "platform/oru/frame_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/ui_internal.h"
#include "platform/rtc/clock.h"

namespace qelplatform {
namespace {

// Runs one UI frame as a fixed sequence: page creation, timers, list changes, layout, frame
// events, drawing. RunFrame puts the whole sequence inside one dispatch, so deferred frees wait
// until the dispatch depth is back at zero. The layout and event steps each walk a fresh snapshot
// of the live widgets, so handlers may change the tree meanwhile, and they test the destroyed flag
// before going on with a widget.
uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void Collect(OruWidget* widget, std::vector<OruWidget*>* out) {
    out->push_back(widget);
    for (OruWidget* child : widget->GetState()->children) {
        Collect(child, out);
    }
}

// The widgets of the live pages in tree order, pages in creation order.
std::vector<OruWidget*> LiveWidgets() {
    std::vector<OruWidget*> widgets;
    for (OruPage* page : Ui().pages) {
        if (page->IsCreated() && page->GetState()->pageState->active) {
            Collect(page, &widgets);
        }
    }
    return widgets;
}

}  // namespace

bool PageIsLive(const OruPage* page) {
    return page != nullptr && !page->GetState()->destroyed && page->IsCreated() &&
           page->GetState()->pageState->active;
}

void FrameLayout() {
    for (OruWidget* widget : LiveWidgets()) {
        OruWidgetState* s = widget->GetState();
        if (s->destroyed) {
            continue;
        }
        const OruVector4& size = s->props[kPropSize];
        bool changed = s->laidOut && (size.x != s->laidOutSize.x || size.y != s->laidOutSize.y ||
                                      size.z != s->laidOutSize.z || size.w != s->laidOutSize.w);
        bool first = !s->laidOut;
        s->laidOut = true;
        // Stored before the event is raised, so a resize made by a handler differs from
        // laidOutSize and counts as a change in the next frame.
        s->laidOutSize = size;
        s->layoutPending = false;
        if (first || changed) {
            OruEvent event(kOruEventLayout);
            event.words[2] = widget->GetHash();
            event.words[3] = FloatBits(size.x);
            event.words[4] = FloatBits(size.y);
            widget->RaiseEvent(kOruEventLayout, &event);
        }
        // Runs also when the size stayed the same; the flag is tested again because the event just
        // raised may have destroyed the widget.
        if (!s->destroyed && s->layoutHandler != nullptr) {
            s->layoutHandler->Update();
        }
    }
}

void FrameEvents() {
    for (OruWidget* widget : LiveWidgets()) {
        OruWidgetState* s = widget->GetState();
        // Codes are gathered before the first raise, since a handler may add or remove callbacks.
        // Two callbacks on one code give one entry, hence one raise per frame.
        std::vector<uint32_t> codes;
        for (const auto& r : s->callbacks) {
            if (!r.removed && (r.code & kOruFrameEventBit) != 0 &&
                std::find(codes.begin(), codes.end(), r.code) == codes.end()) {
                codes.push_back(r.code);
            }
        }
        for (uint32_t code : codes) {
            if (s->destroyed) {
                break;
            }
            widget->RaiseEvent(code);
        }
    }
}

bool HasFrameWork() {
    UiRuntime& ui = Ui();
    for (OruPage* page : ui.pages) {
        if (!page->IsCreated()) {
            return true;
        }
    }
    return ListsHaveWork();
}

void RunFrame() {
    UiRuntime& ui = Ui();
    ++ui.frame;
    // A frame started inside another finds inFrame set and leaves it set; the outermost one clears
    // it.
    bool outer = !ui.inFrame;
    ui.inFrame = true;
    EnterDispatch();
    FrameCreatePages();
    FrameTimers(ClockNowUtc());
    FrameLists();
    FrameLayout();
    FrameEvents();
    FrameDraw();
    if (outer) {
        ui.inFrame = false;
    }
    LeaveDispatch();
    if (ui.dispatchDepth == 0) {
        FreeDeferred();
    }
}

}  // namespace qelplatform

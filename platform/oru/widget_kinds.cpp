// The framework widget classes: their type names, text boxes, check boxes,
// page roots, the widget cache, input locks and feedback.
#include <algorithm>

#include "platform/oru/oru.h"
#include "platform/oru/ui_internal.h"

using namespace qelplatform;

// Indexed by the value of OruWidgetKind, so the order must follow that enum. IsKindOf compares the
// pointers stored here, not the characters.
const char* const kOruWidgetTypeNames[13] = {
    "OruWidget.bare", "OruPage.kind", "OruWidgetTypeA", "OruWidgetTypeB", "OruWidgetTypeC",
    "OruWidgetTypeD", "OruWidgetTypeE", "OruWidgetTypeG", "OruWidgetTypeH", "OruWidgetTypeI",
    "OruWidgetTypeJ", "OruWidgetTypeK", "OruListView",
};

// ---------------------------------------------------------------------------
// Text boxes
// ---------------------------------------------------------------------------

const char* OruWidgetTypeD::GetTypeName() {
    return kOruWidgetTypeNames[static_cast<int>(OruWidgetKind::kD)];
}

// Matches by address: an equal string stored elsewhere does not count, so callers need the pointer
// that GetTypeName returns. Names that are not this class's go on to the base class.
bool OruWidgetTypeD::IsKindOf(const char* typeName) const {
    return typeName == GetTypeName() || OruWidget::IsKindOf(typeName);
}

void OruWidgetTypeD::SetInputOption(const OruTextInputOption& option) {
    GetState()->inputOption = option;
}

const OruTextInputOption& OruWidgetTypeD::GetInputOption() const {
    return GetState()->inputOption;
}

void OruWidgetTypeD::SetInputFlag(int32_t index, int32_t value) {
    // There are four flags, 0 to 3. Other indices are ignored here and read as 0 in GetInputFlag.
    if (index >= 0 && index < 4) {
        GetState()->inputFlags[index] = value;
    }
}

int32_t OruWidgetTypeD::GetInputFlag(int32_t index) const {
    return index >= 0 && index < 4 ? GetState()->inputFlags[index] : 0;
}

// Needs both the option's field 4 and input flag 0 to be exactly 1; another nonzero value in
// either one counts as not editable.
bool OruWidgetTypeD::IsEditable() const {
    return GetState()->inputOption.fields[4] == 1 && GetState()->inputFlags[0] == 1;
}

// Any negative value is stored as -1 and leaves the text alone. Otherwise text that is already too
// long is cut at once: with a limit of 5, a text of 8 units keeps its first 5, and a limit of 0
// empties it.
void OruWidgetTypeD::SetMaxLength(int32_t units) {
    GetState()->maxLength = units < 0 ? -1 : units;
    const OruWString& text = GetState()->text;
    if (units >= 0 && text.GetLength() > units) {
        OruWString cut(text.GetText(), units);
        (void)SetText(cut);
    }
}

int32_t OruWidgetTypeD::GetMaxLength() const { return GetState()->maxLength; }

bool OruWidgetTypeD::IsInputPending() const { return GetState()->inputPending; }

// Ends a pending entry first and then gives up the input, each with its own event. Does nothing
// when neither is set.
void OruWidgetTypeD::FinishInput() {
    OruWidgetState* s = GetState();
    if (!s->inputPending && !s->hasInput) {
        return;
    }
    bool pending = s->inputPending;
    // Cleared before the event is raised, so a callback that calls FinishInput again does not
    // raise the entry end a second time.
    s->inputPending = false;
    if (pending) {
        RaiseEvent(kOruEventEntryEnd);
    }
    if (!s->destroyed && s->hasInput) {
        s->hasInput = false;
        OruEvent event(kOruEventInputChange);
        event.words[2] = GetHash();
        // 0 reports that the input was given up; TakeInput sends the same event with 1.
        event.words[3] = 0;
        RaiseEvent(kOruEventInputChange, &event);
    }
}

// The caller must supply room for two values: whether the box has the input, then whether an entry
// is pending.
void OruWidgetTypeD::GetInputState(uint32_t out[2]) const {
    out[0] = GetState()->hasInput ? 1u : 0u;
    out[1] = GetState()->inputPending ? 1u : 0u;
}

// Takes the input even when the box is not editable. The status is kOruOk either way, so callers
// learn whether text can be entered only through out, which may be null.
int32_t OruWidgetTypeD::RequestTextEntry(uint32_t* out) {
    TakeInput();
    if (out != nullptr) {
        *out = IsEditable() ? 1u : 0u;
    }
    return kOruOk;
}

void OruWidgetTypeD::TakeInput() {
    OruWidgetState* s = GetState();
    if (s->hasInput || s->destroyed) {
        return;
    }
    // Set before the event goes out, so a callback that calls TakeInput again stops at the check
    // above and the change is announced once.
    s->hasInput = true;
    OruEvent event(kOruEventInputChange);
    event.words[2] = GetHash();
    event.words[3] = 1;
    RaiseEvent(kOruEventInputChange, &event);
}

// Only stores the two words for GetStateValue. It does not touch hasInput or inputPending and
// raises no event.
void OruWidgetTypeD::ApplyInputState(uint32_t first, uint32_t second) {
    GetState()->stateValues[0] = first;
    GetState()->stateValues[1] = second;
}

uint32_t OruWidgetTypeD::GetStateValue(int32_t index) const {
    return index == 0 || index == 1 ? GetState()->stateValues[index] : 0u;
}

// ---------------------------------------------------------------------------
// Check boxes
// ---------------------------------------------------------------------------

const char* OruWidgetTypeG::GetTypeName() {
    return kOruWidgetTypeNames[static_cast<int>(OruWidgetKind::kG)];
}

bool OruWidgetTypeG::IsKindOf(const char* typeName) const {
    return typeName == GetTypeName() || OruWidget::IsKindOf(typeName);
}

// Changes the state at once without raising an event, whatever time is passed. A caller that wants
// listeners to know has to raise one itself.
void OruWidgetTypeG::SetChecked(bool checked, uint8_t stateFlag, float timeMs) {
    (void)timeMs;
    GetState()->checked = checked ? 1 : 0;
    GetState()->checkStateFlag = stateFlag;
}

uint8_t OruWidgetTypeG::IsChecked() const { return GetState()->checked; }

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

const char* OruPage::GetTypeName() {
    return kOruWidgetTypeNames[static_cast<int>(OruWidgetKind::kPage)];
}

bool OruPage::IsKindOf(const char* typeName) const {
    return typeName == GetTypeName() || OruWidget::IsKindOf(typeName);
}

// Make gives page state only to widgets of kind kPage, so this and the getters below rely on the
// object having been made as a page.
const OruIdParam& OruPage::GetPageId() const { return GetState()->pageState->pageId; }

OruPlugin* OruPage::GetPlugin() const { return GetState()->pageState->plugin; }

int32_t OruPage::GetLayer() const { return GetState()->pageState->layer; }

bool OruPage::IsCreated() const { return GetState()->pageState->created; }

void OruPage::Activate(int32_t on) { GetState()->pageState->active = on != 0; }

// ---------------------------------------------------------------------------
// Widget cache
// ---------------------------------------------------------------------------

OruWidgetCache::~OruWidgetCache() {
    // Cached widgets hang in no tree, so no parent would release them. Slots from 0 up to count_
    // are the filled ones.
    for (int32_t i = 0; i < count_; ++i) {
        widgets_[i]->Destroy();
    }
}

// Hands out the widget given back last, attached to the parent. Null means an empty cache or an
// unusable parent, and the caller then has to make a widget itself.
OruWidget* OruWidgetCache::Take(OruWidget* parent) {
    if (count_ == 0 || parent == nullptr || parent->GetState()->destroyed) {
        return nullptr;
    }
    // With three widgets cached, count_ drops to 2 and slot 2 is taken and cleared, which keeps
    // the filled slots in one run from 0.
    OruWidget* widget = widgets_[--count_];
    widgets_[count_] = nullptr;
    AttachWidget(widget, parent);
    return widget;
}

// After this call the widget belongs to the cache, and a full cache destroys it instead. Callers
// should drop their pointer in both cases.
void OruWidgetCache::GiveBack(OruWidget* widget) {
    if (widget == nullptr || widget->GetState()->destroyed) {
        return;
    }
    if (count_ == kCapacity) {
        widget->Destroy();
        return;
    }
    DetachWidget(widget);
    widgets_[count_++] = widget;
}

// ---------------------------------------------------------------------------
// Input locks and feedback
// ---------------------------------------------------------------------------

void OruInputLock::Acquire() { ++Ui().inputLocks; }

void OruInputLock::Release() {
    // The count stops at zero, so a surplus Release cannot cancel a later Acquire.
    if (Ui().inputLocks > 0) {
        --Ui().inputLocks;
    }
}

int32_t OruInputLock::GetCount() { return Ui().inputLocks; }

void Oru_PlayFeedback(int32_t kind) {
    auto& feedback = Ui().feedback;
    // Keeps the latest 256 entries, oldest first; the 257th pushes out the first.
    if (feedback.size() >= 256) {
        feedback.erase(feedback.begin());
    }
    feedback.push_back(kind);
}

// QelOru widget classes with calls of their own: text boxes, check boxes and
// page roots; the widget cache, input locks and feedback (part of oru.h).
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"
#include "platform/oru/oru_widget.h"

// Text box. It accepts typed text only while it is editable: its input-option
// record has field 4 set to 1 and its input flag 0 is 1. It "has the input"
// from taking it (a tap, a focus, RequestTextEntry, TakeInput) until the entry
// ends (FinishInput, or the injected commit).
class OruWidgetTypeD : public OruWidget {
public:
    static const char* GetTypeName();
    bool IsKindOf(const char* typeName) const override;

    void SetInputOption(const OruTextInputOption& option);
    const OruTextInputOption& GetInputOption() const;
    // Input flags 0 to 3 (0: input enabled).
    void SetInputFlag(int32_t index, int32_t value);
    int32_t GetInputFlag(int32_t index) const;
    bool IsEditable() const;
    // Maximum length in UTF-16 units (0 or less: no text at all; -1: none).
    void SetMaxLength(int32_t units);
    int32_t GetMaxLength() const;
    // Typed text waits for the entry's end.
    bool IsInputPending() const;
    // Ends a pending entry (raises kOruEventEntryEnd, then the input change).
    void FinishInput();
    // The state query: out[0] is 1 while the box has the input, out[1] the
    // pending flag.
    void GetInputState(uint32_t out[2]) const;
    // The box takes the input (raises kOruEventInputChange when it did not
    // have it). 0; *out (may be null) gets 1 when the box is editable.
    int32_t RequestTextEntry(uint32_t* out);
    void TakeInput();
    // Sets two state values of the box (carried; 0/1 words a page reads back).
    void ApplyInputState(uint32_t first, uint32_t second);
    uint32_t GetStateValue(int32_t index) const;

protected:
    friend struct OruWidgetAccess;
    explicit OruWidgetTypeD(const OruIdParam& id) : OruWidget(OruWidgetKind::kD, id) {}
};

// Check box (and check-box body).
class OruWidgetTypeG : public OruWidget {
public:
    static const char* GetTypeName();
    bool IsKindOf(const char* typeName) const override;

    // Sets the checked state; `stateFlag` is carried; `timeMs` -1 means the
    // default time. A change raises nothing (only presses do).
    void SetChecked(bool checked, uint8_t stateFlag, float timeMs);
    // The checked byte: 1 checked, 0 not.
    uint8_t IsChecked() const;

protected:
    friend struct OruWidgetAccess;
    explicit OruWidgetTypeG(const OruIdParam& id) : OruWidget(OruWidgetKind::kG, id) {}
};

// The framework page: a page root (960 x 544, centred) made by
// OruPlugin::CreatePage.
class OruPage : public OruWidget {
public:
    static const char* GetTypeName();
    bool IsKindOf(const char* typeName) const override;

    const OruIdParam& GetPageId() const;
    OruPlugin* GetPlugin() const;
    int32_t GetLayer() const;
    // The page's tree has been built and its page-created callback has run.
    bool IsCreated() const;
    // Switches the page on (1) or off (0); an inactive page is hidden.
    void Activate(int32_t on);

protected:
    friend struct OruWidgetAccess;
    explicit OruPage(const OruIdParam& id) : OruWidget(OruWidgetKind::kPage, id) {}
};

// A cache of bare widgets for list items detached and re-attached.
class OruWidgetCache : public OruObject {
public:
    OruWidgetCache() = default;
    ~OruWidgetCache();
    OruWidgetCache(const OruWidgetCache&) = delete;
    OruWidgetCache& operator=(const OruWidgetCache&) = delete;

    // A cached widget moved under `parent`, or null when the cache is empty.
    OruWidget* Take(OruWidget* parent);
    // Detaches the widget from its tree and keeps it (destroys it when the
    // cache cannot hold it).
    void GiveBack(OruWidget* widget);
    int32_t GetCount() const { return count_; }

private:
    static constexpr int32_t kCapacity = 16;
    OruWidget* widgets_[kCapacity] = {};
    int32_t count_ = 0;
};

// Input locks: while any is held, injected input is refused ("locked").
// Counted; a release without a hold does nothing.
class OruInputLock {
public:
    static void Acquire();
    static void Release();
    static int32_t GetCount();
};

// The framework's feedback effects (1 a choice, 2 a dismissal); recorded.
void Oru_PlayFeedback(int32_t kind);

// QelOru widgets: identifiers, event records, callbacks, layout handlers,
// transitions and the headless widget tree (part of oru.h).
//
// Contract shared by the widget calls:
// - Everything here runs on the UI thread, or on another thread while it holds
//   the global UI lock (OruUiLock); the framework's UI thread holds that lock
//   whenever it runs calls or frames.
// - Page coordinates are centred on the 960 x 544 screen with y growing
//   upwards. A widget's position is measured from its parent's origin; the
//   widget's alignment says where its rectangle lies around its own origin.
// - Vector properties are four floats set by option code (kOruProperty*). An
//   option with kOruPropertyTransition goes through the given transition
//   record, one without it takes effect at once.
// - Changes that the framework applies "on a frame" (page creation, list
//   changes, layout events, transitions and delays) happen in OruHost_Frame
//   (platform/oru/oru_host.h), which the UI thread runs at 60 Hz or on demand.
// - Time is the one settable clock of the platform; durations are in
//   milliseconds unless a name says seconds.
// - Callbacks and handlers handed to a widget belong to it from then on; the
//   widget deletes them (virtual destructor) when they are removed or the
//   widget is destroyed. A widget destroyed while one of its own events is
//   dispatched is freed after the dispatch; the destroyed widget receives no
//   further events or transition callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/oru/oru.h"

class OruWidget;
class OruPage;
class OruPlugin;
class OruSurface;
class OruDrawEffect;
class OruDrawable;
class OruListView;
struct OruWidgetState;

// ---------------------------------------------------------------------------
// Status codes of the UI calls
// ---------------------------------------------------------------------------
// A template, page, string or image id the plug-in does not hold.
inline constexpr int32_t kOruErrorNoSuchResource = static_cast<int32_t>(0x80AF5005);
// A widget of the wrong class for the call (a list call on a plane, ...).
inline constexpr int32_t kOruErrorWrongKind = static_cast<int32_t>(0x80AF5020);
// The widget or page has been destroyed or closed.
inline constexpr int32_t kOruErrorGone = static_cast<int32_t>(0x80AF5021);

// ---------------------------------------------------------------------------
// Event codes the framework raises (OruEvent word 0)
// ---------------------------------------------------------------------------
inline constexpr uint32_t kOruEventPageShown = 0x10000001;      // on the page, once shown
inline constexpr uint32_t kOruEventPageClosing = 0x10000003;    // on the page, when closed
inline constexpr uint32_t kOruEventPress = 0x10000008;          // a button (any widget) pressed
inline constexpr uint32_t kOruEventEntryEnd = 0x1000000B;       // text entry ended, check box changed
inline constexpr uint32_t kOruEventTap = 0x1000000C;            // a tap on a text box
inline constexpr uint32_t kOruEventInputChange = 0x00100001;    // a text box takes or loses the input
inline constexpr uint32_t kOruEventPageDestroyed = 0x00100002;  // on the page root, as it goes
inline constexpr uint32_t kOruEventLayout = 0x00100004;         // first layout, size change
inline constexpr uint32_t kOruEventScroll = 0x00100008;         // on a list view
inline constexpr uint32_t kOruEventNext = 0x00020004;           // "next" from a text box
inline constexpr uint32_t kOruEventFocusIn = 0x0002000D;
inline constexpr uint32_t kOruEventFocusOut = 0x0002000F;
inline constexpr uint32_t kOruEventOutsidePress = 0x0002001B;   // a frame pressed outside its list
inline constexpr uint32_t kOruEventItemPressStart = 0x00010001; // on a list item, before a press
inline constexpr uint32_t kOruEventItemPressEnd = 0x00010002;   // on a list item, after a press
inline constexpr uint32_t kOruEventAnimationEnd = 0x01000064;
// A registration code with this bit is a frame event: its callbacks run once
// each frame (OruWidget::RegisterCallback, AddEventCallback).
inline constexpr uint32_t kOruFrameEventBit = 0x02000000;

// ---------------------------------------------------------------------------
// Vector property options
// ---------------------------------------------------------------------------
inline constexpr uint32_t kOruPropertyPosition = 0x10000;
inline constexpr uint32_t kOruPropertyColor = 0x10001;    // red, green, blue, alpha, 0.0 to 1.0
inline constexpr uint32_t kOruPropertyOpacity = 0x10003;  // first component
inline constexpr uint32_t kOruPropertySize = 0x10004;
inline constexpr uint32_t kOruPropertyRotation = 0x10006; // radians about x, y, z
inline constexpr uint32_t kOruPropertyTransition = 0x10000000;

// Four floats (x, y, z, w), the layout of the system's own four-float vector.
struct OruVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr OruVector4() = default;
    constexpr OruVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const OruVector4& other) const = default;
};

// Base of the framework's own heap objects: class-level allocation through
// Oru_OperatorNew. The new-expression yields null (and constructs nothing)
// when the allocator is exhausted; callers test it.
class OruObject {
public:
    static void* operator new(size_t size) noexcept { return Oru_OperatorNew(size); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { Oru_OperatorDelete(block); }
    static void operator delete(void*, void*) noexcept {}

protected:
    OruObject() = default;
    ~OruObject() = default;
};

// ---------------------------------------------------------------------------
// Identifiers
// ---------------------------------------------------------------------------
// {name, 32-bit hash}. Resource ids carry an empty name and the resource's
// fixed hash; names made at run time carry the name and its HashName.
class OruIdParam {
public:
    // Empty name, hash 0.
    OruIdParam();
    // Empty name and the given hash (a fixed resource id).
    explicit OruIdParam(uint32_t hash);
    // The name and HashName(name); null is the empty name.
    explicit OruIdParam(const char* name);
    OruIdParam(const char* name, uint32_t hash);

    // FNV-1a, 32 bits, over the UTF-8 bytes (offset basis 0x811C9DC5, prime
    // 0x01000193): "" gives 0x811C9DC5. Null hashes as "". length -1: up to
    // the NUL.
    static uint32_t HashName(const char* utf8, int32_t length = -1);

    // Replaces name and hash (name null: empty).
    void Set(const char* name, uint32_t hash);
    // Name and HashName(name).
    void SetName(const char* name);
    const OruString& GetName() const { return name_; }
    uint32_t GetHash() const { return hash_; }
    bool HasName() const { return !name_.IsEmpty(); }

private:
    OruString name_;
    uint32_t hash_;
};

// ---------------------------------------------------------------------------
// Event records
// ---------------------------------------------------------------------------
// Seven words: 0 the code, 1 the flags, 2 the id hash of the widget that
// raised it, 3 to 6 values of the event (press: 0; scroll: the first row in
// view; entry end of a check box: 1 checked, 0 not; input change: 1 while the
// box has the input; layout: the width and height as float bits in 3 and 4).
struct OruEvent {
    static constexpr uint32_t kFlagForwardable = 0x40000;
    // Bits 16 to 23: the route (0x14 for an event forwarded to a list view).
    static constexpr uint32_t kRouteMask = 0x00FF0000;
    static constexpr uint32_t kRouteForwarded = 0x14;
    // Bits 24 to 27: handled marks (1: handled).
    static constexpr uint32_t kHandledMask = 0x0F000000;
    static constexpr uint32_t kHandledShift = 24;

    uint32_t words[7] = {};

    OruEvent() = default;
    explicit OruEvent(uint32_t code, uint32_t flags = 0) {
        words[0] = code;
        words[1] = flags;
    }
    uint32_t GetCode() const { return words[0]; }
    uint32_t GetFlags() const { return words[1]; }
    void SetFlags(uint32_t flags) { words[1] = flags; }
    bool IsHandled() const { return (words[1] & kHandledMask) != 0; }
};

// An event handed on to another widget: the seven words and the target.
struct OruForwardedEvent : OruEvent {
    OruWidget* target = nullptr;
};

// The record a forwarding-target query takes: (-1, 0, 0) asks for the
// nearest target.
struct OruForwardQuery {
    int32_t words[3] = {-1, 0, 0};
};

// The event dispatcher of a page: posted events are delivered to their target
// after the dispatch in progress (or on the next frame), in the order posted.
class OruEventDispatcher {
public:
    // Queues `event` for `target`. 0, kOruErrorInvalidArgument (null target),
    // kOruErrorNoMemory. `query` is the record that found the target (may be
    // null); it is not kept.
    int32_t Post(OruWidget* target, const OruForwardedEvent& event, const OruForwardQuery* query);

private:
    friend struct OruPageAccess;
    OruPage* page_ = nullptr;
};

// ---------------------------------------------------------------------------
// Callbacks and handlers (interfaces the system implements)
// ---------------------------------------------------------------------------
// An event callback registered on a widget. The system's own callback
// classes derive from it; they bring their own allocator.
class OruCallback {
public:
    virtual ~OruCallback() = default;
    // One event raised on `widget`; `event` is its record, valid during the
    // call (the callee may set its handled bits). Returns a status, which the
    // framework records and otherwise ignores.
    virtual int32_t Invoke(uint32_t eventCode, OruWidget* widget, OruEvent* event) = 0;
};

// A plain event handler: one per event code and widget.
using OruEventHandler = int32_t (*)(uint32_t eventCode, OruWidget* widget, OruEvent* event,
                                    uintptr_t userData);

// A layout handler: installed on one widget (a new one destroys the old) and
// updated once each frame while the widget's page is shown.
class OruHandlerBase {
public:
    OruHandlerBase() = default;
    virtual ~OruHandlerBase() = default;
    OruHandlerBase(const OruHandlerBase&) = delete;
    OruHandlerBase& operator=(const OruHandlerBase&) = delete;

    // The frame's update; the base does nothing. Derived handlers call it last.
    virtual void Update() {}
    // The widget the handler is installed on (null before installation).
    OruWidget* GetOwner() const { return owner_; }

private:
    friend class OruWidget;
    OruWidget* owner_ = nullptr;
};

// ---------------------------------------------------------------------------
// Transitions
// ---------------------------------------------------------------------------
// A transition record: linear (curve 0, the only curve), starting after
// `delaySeconds`, running `durationMs`, `count` times (-1: repeating until the
// property is set again; 0 counts as 1).
class OruTransition : public OruObject {
public:
    OruTransition() = default;
    OruTransition(int32_t curve, float delaySeconds, int32_t count, float durationMs = 0.0f)
        : curve(curve), delaySeconds(delaySeconds), count(count), durationMs(durationMs) {}

    int32_t curve = 0;
    float delaySeconds = 0.0f;
    int32_t count = 1;
    float durationMs = 0.0f;
};

// ---------------------------------------------------------------------------
// Text boxes, text styles
// ---------------------------------------------------------------------------
// The input-option record of a text box. Field 4 (the fifth) set to 1 makes
// the box editable; field 7 may carry a framework function word.
struct OruTextInputOption {
    uintptr_t fields[8] = {};
};

struct OruTextStyle {
    int32_t alignment = 0;  // 0 centre, 1 start, 2 end
    float scale = 1.0f;
    // The framework's default style.
    static const OruTextStyle* GetDefault();
};

// ---------------------------------------------------------------------------
// Widgets
// ---------------------------------------------------------------------------
// The framework classes of widgets. Each has a class of its own below whose
// GetTypeName text its IsKindOf recognises (by address).
enum class OruWidgetKind : uint8_t {
    kBare,  // a bare widget (list cells): no class of its own
    kPage,  // a page root
    kA,     // image plane (also plain planes and busy indicators)
    kB,     // text
    kC,     // button
    kD,     // text box
    kE,     // frame button
    kG,     // check box and check-box body
    kH,     // holder
    kI,     // back button
    kJ,     // frame
    kK,     // list-item root
    kList,  // list view (OruListView)
};

// The text layer index code some callers use for the second texture layer.
inline constexpr int32_t kOruTextureLayerSecond = 0x44;

class OruWidget : public OruObject {
public:
    OruWidget(const OruWidget&) = delete;
    OruWidget& operator=(const OruWidget&) = delete;

    // A new widget of `kind` appended as the last child of `parent` (null
    // for an unattached widget), with the identifier `id`. Null when out of
    // memory, when `parent` is destroyed, or for kPage (pages come from
    // OruPlugin::CreatePage).
    static OruWidget* Create(OruWidgetKind kind, OruWidget* parent, const OruIdParam& id);
    // A bare widget (no class) under `parent`.
    static OruWidget* CreateBare(OruWidget* parent);

    // Takes the widget (and its subtree) off its page at once and frees it:
    // callbacks, handlers and transitions are dropped without being called
    // (the page-destroyed event of a page root is raised first). The free is
    // deferred while one of the subtree's events is being dispatched.
    void Destroy();

    // --- identity and tree ---------------------------------------------------
    const OruIdParam& GetId() const { return id_; }
    uint32_t GetHash() const { return id_.GetHash(); }
    // Gives the widget a run-time name: {name, HashName(name)}. "" clears it
    // to {"", HashName("")}.
    void SetName(const char* name);
    void SetId(const OruIdParam& id);
    OruWidgetKind GetKind() const { return kind_; }
    // True when `typeName` is the address of this widget's class type name
    // (OruWidgetTypeA::GetTypeName() ...) or of OruWidget::GetBaseTypeName().
    virtual bool IsKindOf(const char* typeName) const;
    static const char* GetBaseTypeName();
    // The readable name the plug-in's resources give the widget's fixed id,
    // or "" for widgets made at run time.
    const char* GetResourceName() const;

    OruWidget* GetParent() const { return parent_; }
    // The page root the widget lies in (itself for a page), or null.
    OruPage* GetRoot() const;
    int32_t GetChildCount() const;
    OruWidget* GetChild(int32_t index) const;
    // The first match of a depth-first pre-order walk of the subtree below
    // this widget (this widget excluded); modes 0 and 2 search alike. A widget
    // matches when its hash equals id's and, for a named id, its name equals
    // the id's name; an id with an empty name never matches a widget that
    // carries a run-time name.
    OruWidget* FindChild(const OruIdParam& id, int32_t mode = 0) const;

    // --- enable and visibility -------------------------------------------------
    // The enabled flag: a disabled widget refuses presses.
    bool IsEnabled() const;
    void SetEnabledFlag(bool enabled);
    // The second state flag: whether enable changes animate (from resources).
    bool GetSecondStateFlag() const;
    // Brings the widget's look in line with its enabled flag.
    void UpdateEnable(bool animate);

    // The shown flag and the animation id that the pages keep on a widget
    // (both only stored here; visibility itself changes through the state
    // change and transition calls below).
    bool GetShownFlag() const;
    void SetShownFlag(bool shown);
    uint8_t GetAnimationId() const;
    void SetAnimationId(uint8_t id);

    // The widget's own immediate state change: it becomes visible or hidden
    // `delayMs` from now (0: at once). A later call replaces a pending one.
    void SetVisibleState(bool visible, float delayMs);
    // The show or hide transition (kind 2 is the plain kind; every kind acts
    // alike): the change takes effect after `delayMs` plus the record's delay
    // and duration (record may be null); `callback` (owned; may be null) runs
    // once then, with kOruEventAnimationEnd, unless the widget is destroyed or
    // the transition replaced first.
    int32_t StartVisibilityTransition(bool show, int32_t kind, const OruTransition* record,
                                      OruCallback* callback, float delayMs);
    // Plays the plug-in animation `id` after `delayMs`; kOruEventAnimationEnd
    // is raised on the widget when it has run its length. 0, or
    // kOruErrorNoSuchResource for an animation the plug-in does not know.
    int32_t PlayAnimation(int32_t id, float delayMs = 0.0f);
    void PrepareAnimation(int32_t id);
    // Length in milliseconds of a plug-in animation (0 when unknown).
    float GetAnimationLength(int32_t id) const;
    // Whether the widget shows now: its own state and every ancestor's.
    bool IsVisible() const;
    // Its own state, ignoring the ancestors.
    bool IsShown() const;

    // --- vector properties and transitions ---------------------------------------
    // 0, kOruErrorInvalidArgument for an unknown property. With
    // kOruPropertyTransition in `option` and a record, the property moves
    // linearly from its current value; otherwise it takes the value at once.
    // Either way a running transition of the property ends (its callback is
    // dropped). `onEnd` (owned; may be null) runs once when the transition
    // ends normally, with kOruEventAnimationEnd.
    int32_t SetProperty(uint32_t option, const OruVector4& value, int32_t transitionKind = 0,
                        const OruTransition* record = nullptr, OruCallback* onEnd = nullptr);
    // The value now (mid-transition: as of the last frame). Unknown: zeros.
    OruVector4 GetProperty(uint32_t option) const;
    int32_t SetPosition(const OruVector4& value, int32_t kind = 0,
                        const OruTransition* record = nullptr,
                        uint32_t option = kOruPropertyPosition);
    int32_t SetColor(const OruVector4& value, int32_t kind = 0,
                     const OruTransition* record = nullptr, uint32_t option = kOruPropertyColor);
    int32_t SetOpacity(float value, int32_t kind = 0, const OruTransition* record = nullptr,
                       uint32_t option = kOruPropertyOpacity);
    int32_t SetSize(const OruVector4& value, int32_t kind = 0,
                    const OruTransition* record = nullptr, uint32_t option = kOruPropertySize);
    int32_t SetRotation(const OruVector4& value, int32_t kind = 0,
                        const OruTransition* record = nullptr,
                        uint32_t option = kOruPropertyRotation);
    OruVector4 GetPosition() const { return GetProperty(kOruPropertyPosition); }
    OruVector4 GetColor() const { return GetProperty(kOruPropertyColor); }
    float GetOpacity() const { return GetProperty(kOruPropertyOpacity).x; }
    OruVector4 GetSize() const { return GetProperty(kOruPropertySize); }
    OruVector4 GetRotation() const { return GetProperty(kOruPropertyRotation); }
    // Stops a running transition of the property where it stands (no callback).
    void EndTransition(uint32_t property);
    // A property or visibility transition, a delay or an animation is running.
    bool HasTransition() const;

    // --- placement ------------------------------------------------------------------
    // Alignment: horizontal 0 centre, 1 left edge at the origin, 2 right edge;
    // vertical 0 centre, 1 bottom at the origin (rectangle above), 2 top.
    // `middle` is carried (0 plain).
    void SetAlignment(int32_t horizontal, int32_t middle, int32_t vertical);
    void GetAlignment(int32_t* horizontal, int32_t* vertical) const;
    void SetRotationOrigin(int32_t horizontal, int32_t vertical);
    void SetAnchorSettings(int32_t first, int32_t second);
    // The origin in screen coordinates (centred, y up; z 0).
    OruVector4 GetScreenPosition() const;
    // The rectangle {left, bottom, width, height} in screen coordinates.
    OruVector4 GetScreenRect() const;
    // A size or placement change waits for the next frame's layout.
    bool HasPendingLayout() const;
    // Brings this widget's layout up to date now (its layout events still
    // come on the frame).
    void UpdateLayout();
    bool HasTransform() const;
    // A 4 x 4 column-major transform the widget carries (mode is kept).
    void SetTransform(const float matrix[16], int32_t mode);
    // Widget settings carried for the page (option 28 of a background...).
    void SetOption(int32_t option, int32_t value);
    int32_t GetOption(int32_t option) const;
    // Draw-order request relative to another widget (carried).
    void SetDrawOrder(OruWidget* relativeTo, int32_t first, int32_t second);

    // --- text ------------------------------------------------------------------------
    // Any widget may hold a text; a text widget (class B) sizes itself to it:
    // 12 px a UTF-16 unit times the text scale, lines 26 px, wrapped at the
    // wrap width when wrapping is on. Longer than the maximum length (text
    // boxes) is cut. 0 or kOruErrorNoMemory.
    int32_t SetText(const OruWString& text);
    int32_t SetText(const char16_t* text);
    const OruWString& GetText() const;
    float GetTextScale() const;
    void SetTextScale(float scale);
    // Lowers the text scale (not below minScale) until the widest line fits
    // maxWidth. 0, or kOruErrorState when even minScale does not fit (the
    // scale is then minScale).
    int32_t ShrinkText(float maxWidth, float minScale);
    // Wrapped text at `width` with the font size and line height given.
    void SetTextWrap(bool wrap, float width, float fontSize, float lineHeight);
    bool IsTextWrapped() const;
    int32_t GetLineCount() const;
    // {widest line, height, 0, 0} of the widget's text as it is laid out.
    OruVector4 MeasureText() const;
    // The size of `text` (length -1: up to the NUL) at `scale`, wrapped at
    // `wrapWidth` when it is above 0.
    static OruVector4 MeasureTextSize(const char16_t* text, int32_t length, float scale,
                                      float wrapWidth);
    const OruTextStyle* GetTextStyle() const;  // null: none of its own
    void ApplyTextStyle(const OruTextStyle* style, float anchorX);

    // --- images, textures and drawables ----------------------------------------------
    // Texture 0 (the image); the widget takes its own reference (null clears).
    int32_t SetImage(OruSurface* surface);
    // Indexed form: texture `index` (0 to 2); option is carried.
    int32_t SetImage(OruSurface* surface, int32_t index, int32_t option);
    // Texture layer 0 to 2, or kOruTextureLayerSecond for layer 1.
    int32_t SetTexture(int32_t layer, OruSurface* surface);
    OruSurface* GetImage(int32_t index = 0) const;
    // Mirrors texture 0 about the vertical axis.
    void SetTextureMirror(bool mirrored);
    bool IsTextureMirrored() const;
    // Drawable `index` (0 exists for every widget; up to 3), or null.
    OruDrawable* GetDrawable(int32_t index);
    // Attaches an effect to a drawable (the drawable keeps its own reference;
    // an empty reference detaches). 0 or kOruErrorInvalidArgument.
    static int32_t SetEffect(OruDrawable* drawable, const OruSharedRef<OruDrawEffect>& effect);
    // The four floats handed to the effect's Draw with the drawable.
    static int32_t SetEffectParam(OruDrawable* drawable, const OruVector4& param);

    // --- events ------------------------------------------------------------------------
    // Registers `callback` (owned from now on, also on failure) for `code`;
    // a code with kOruFrameEventBit makes a frame event. Callbacks of one code
    // run in registration order. 0, kOruErrorInvalidArgument (null),
    // kOruErrorNoMemory (the callback is then deleted).
    int32_t AddEventCallback(uint32_t code, OruCallback* callback, uint32_t flag);
    // The second registration: `word` (0x0200xxxx for a frame event) and a
    // value that is carried.
    int32_t RegisterCallback(uint32_t word, OruCallback* callback, float value);
    // Removes (and deletes, after any dispatch in progress) that callback.
    // Returns how many were removed.
    int32_t RemoveEventCallback(uint32_t code, OruCallback* callback);
    // Removes the callbacks of `code` that `match` accepts (null: all).
    int32_t RemoveEventCallbacks(uint32_t code, bool (*match)(OruCallback* callback, void* context),
                                 void* context);
    // The plain handler of `code` (one; null removes). It runs after the
    // callbacks.
    int32_t SetEventHandler(uint32_t code, OruEventHandler handler, uintptr_t userData);
    // Installs the layout handler (owned; the previous one is destroyed; null
    // only removes).
    int32_t SetLayoutHandler(OruHandlerBase* handler);
    OruHandlerBase* GetLayoutHandler() const;
    // Raises `code` on this widget now: its callbacks, then its handler.
    // `event` may be null (a record with the code is made). Returns 0, or the
    // first failing callback's status.
    int32_t RaiseEvent(uint32_t code, OruEvent* event = nullptr);
    // The widget forwardable events of this one go to: the list view that
    // holds it (list items), else null.
    OruWidget* GetForwardTarget(OruForwardQuery* query) const;
    OruEventDispatcher* GetDispatcher() const;

    // --- values some classes keep ------------------------------------------------------
    // A progress value (the common dialogs' progress widget).
    void SetProgressValue(int32_t value, int32_t second, int32_t third);
    int32_t GetProgressValue() const;

    // The framework's per-widget state (implementation).
    OruWidgetState* GetState() const { return state_; }

protected:
    OruWidget(OruWidgetKind kind, const OruIdParam& id);
    virtual ~OruWidget();

private:
    friend struct OruWidgetAccess;

    OruWidgetKind kind_;
    OruIdParam id_;
    OruWidget* parent_ = nullptr;
    OruWidgetState* state_ = nullptr;
};

// The drawable of a widget: up to three textures, an effect and its param.
class OruDrawable {
public:
    OruWidget* GetWidget() const { return widget_; }
    int32_t GetIndex() const { return index_; }

private:
    friend struct OruWidgetAccess;
    OruWidget* widget_ = nullptr;
    int32_t index_ = 0;
};

// The type-name texts of the framework classes, by OruWidgetKind.
extern const char* const kOruWidgetTypeNames[13];

// The framework classes. GetTypeName returns the class's one type-name
// text; IsKindOf compares addresses.
template <OruWidgetKind Kind>
class OruWidgetOfKind : public OruWidget {
public:
    static const char* GetTypeName() { return kOruWidgetTypeNames[static_cast<int>(Kind)]; }
    bool IsKindOf(const char* typeName) const override {
        return typeName == GetTypeName() || OruWidget::IsKindOf(typeName);
    }

protected:
    friend struct OruWidgetAccess;
    explicit OruWidgetOfKind(const OruIdParam& id) : OruWidget(Kind, id) {}
};
using OruWidgetTypeA = OruWidgetOfKind<OruWidgetKind::kA>;
using OruWidgetTypeB = OruWidgetOfKind<OruWidgetKind::kB>;
using OruWidgetTypeC = OruWidgetOfKind<OruWidgetKind::kC>;
using OruWidgetTypeE = OruWidgetOfKind<OruWidgetKind::kE>;
using OruWidgetTypeH = OruWidgetOfKind<OruWidgetKind::kH>;
using OruWidgetTypeI = OruWidgetOfKind<OruWidgetKind::kI>;
using OruWidgetTypeJ = OruWidgetOfKind<OruWidgetKind::kJ>;
using OruWidgetTypeK = OruWidgetOfKind<OruWidgetKind::kK>;

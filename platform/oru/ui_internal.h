// Inner state of the framework's UI stand-in: widgets, pages, the runtime
// that frames walk, and the access structs the implementation files share.
// Not part of the module face.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/oru/oru.h"

namespace qelplatform {

struct ResourceWidget;
struct ResourceSet;

// Index of a vector property in OruWidgetState::props.
enum PropertyIndex : int32_t {
    kPropPosition = 0,
    kPropColor,
    kPropOpacity,
    kPropSize,
    kPropRotation,
    kPropCount
};
// The index of an option code (0x10000 ...), or -1.
int32_t PropertyIndexOf(uint32_t option);

struct PropertyTransition {
    bool active = false;
    OruVector4 from;
    OruVector4 to;
    uint64_t startUs = 0;
    float durationMs = 0.0f;
    int32_t count = 1;
    OruCallback* onEnd = nullptr;
};

struct Animation {
    int32_t id = 0;
    uint64_t startUs = 0;
    uint64_t endUs = 0;
};

struct Registration {
    uint32_t code = 0;
    OruCallback* callback = nullptr;
    uint32_t flag = 0;
    float value = 0.0f;
    bool removed = false;
};

struct PlainHandler {
    uint32_t code = 0;
    OruEventHandler handler = nullptr;
    uintptr_t userData = 0;
};

struct DrawableState {
    OruDrawable face;
    OruSurface* textures[3] = {};
    OruSharedRef<OruDrawEffect> effect;
    bool hasParam = false;
    OruVector4 param;
};

struct PostedEvent {
    OruWidget* target = nullptr;
    OruForwardedEvent event;
};

struct PageState {
    OruIdParam pageId;
    OruPlugin* plugin = nullptr;
    OruPageCreateRecord record;
    int32_t layer = 0;
    int32_t mode = 0;
    uint64_t order = 0;
    bool created = false;
    bool active = true;
    std::unordered_map<uint32_t, int32_t> hashCount;
    OruEventDispatcher dispatcher;
};

}  // namespace qelplatform

struct OruWidgetState {
    OruWidget* self = nullptr;
    std::vector<OruWidget*> children;
    OruPage* page = nullptr;          // the page root the widget lies in
    const char* resourceName = nullptr;
    qelplatform::PageState* pageState = nullptr;  // for page roots

    bool enabledFlag = true;
    bool secondStateFlag = false;
    bool shownFlag = true;
    uint8_t animationId = 0xff;
    bool visible = true;
    bool hasPendingVisible = false;
    bool pendingVisible = true;
    uint64_t pendingVisibleUs = 0;
    OruCallback* visibilityCallback = nullptr;
    bool visibilityCallbackDue = false;
    uint64_t visibilityCallbackUs = 0;

    OruVector4 props[qelplatform::kPropCount];
    qelplatform::PropertyTransition transitions[qelplatform::kPropCount];
    std::vector<qelplatform::Animation> animations;
    bool timed = false;  // listed among the runtime's timed widgets

    int32_t alignH = 0;
    int32_t alignMiddle = 0;
    int32_t alignV = 0;
    int32_t rotationOriginH = 0;
    int32_t rotationOriginV = 0;
    int32_t anchorFirst = 0;
    int32_t anchorSecond = 0;
    std::vector<std::pair<int32_t, int32_t>> options;
    bool hasTransform = false;
    float transform[16] = {};
    int32_t transformMode = 0;
    OruWidget* drawOrderRelative = nullptr;

    OruWString text;
    float textScale = 1.0f;
    bool autoSize = false;
    bool wrap = false;
    float wrapWidth = 0.0f;
    float fontSize = 24.0f;
    float lineHeight = 26.0f;
    const OruTextStyle* textStyle = nullptr;
    OruTextStyle ownStyle;
    float styleAnchorX = 0.0f;

    qelplatform::DrawableState drawables[3];
    bool mirrored = false;

    std::vector<qelplatform::Registration> callbacks;
    std::vector<qelplatform::PlainHandler> handlers;
    OruHandlerBase* layoutHandler = nullptr;

    bool laidOut = false;
    OruVector4 laidOutSize;
    bool layoutPending = true;

    int32_t dispatchDepth = 0;
    bool destroyed = false;
    bool hasRemovedCallbacks = false;

    // Text boxes.
    OruTextInputOption inputOption;
    int32_t inputFlags[4] = {};
    int32_t maxLength = -1;
    bool hasInput = false;
    bool inputPending = false;
    uint32_t stateValues[2] = {};
    // Check boxes.
    uint8_t checked = 0;
    uint8_t checkStateFlag = 0;
    // Progress.
    int32_t progress = 0;
};

namespace qelplatform {

// Everything the frames walk, under the UI lock.
struct UiRuntime {
    std::vector<OruPlugin*> plugins;
    std::vector<OruPage*> pages;  // open pages, in creation order
    uint64_t pageOrder = 0;
    std::unordered_set<OruWidget*> timed;  // widgets with transitions, delays or animations
    std::vector<OruWidget*> deferredFrees;
    std::vector<OruHandlerBase*> retiredHandlers;
    std::deque<PostedEvent> posted;
    int32_t dispatchDepth = 0;
    uint64_t frame = 0;
    bool inFrame = false;
    bool drawing = false;
    OruWidget* focus = nullptr;
    int32_t inputLocks = 0;
    std::vector<int32_t> feedback;
    std::vector<std::pair<std::string, int32_t>> pluginRequests;
    OruPluginRequestHandler requestHandler = nullptr;
    void* requestUserData = nullptr;
    // Events raised (not frame events), newest last, bounded.
    std::deque<std::pair<uint32_t, std::string>> events;
    bool recordEvents = true;
    // Failure seams.
    uint32_t failTemplates = 0;
    uint32_t failPages = 0;
};

UiRuntime& Ui();

// The widget's child-index path from its page root ("3/0/1"; "root" for the
// root; "-" when it lies in no page).
std::string WidgetPath(const OruWidget* widget);
// Adds a widget with timed state to the runtime's set.
void MarkTimed(OruWidget* widget);
// Frees the widgets and handlers whose free waited (outside dispatch).
void FreeDeferred();
// Ends a dispatch level; at 0 frees deferred widgets and delivers posts.
void EnterDispatch();
void LeaveDispatch();
// Frees the widget now or after the dispatch in progress.
void ReleaseWidget(OruWidget* widget);
// Tree edits that keep the pages' hash counts.
void AttachWidget(OruWidget* widget, OruWidget* parent);
void DetachWidget(OruWidget* widget);
// A class-B text that follows its text takes the measured size.
void FitText(OruWidget* widget);
// Records a raised event for the host's event list.
void RecordEvent(uint32_t code, const OruWidget* widget);
// Builds resource widgets (a page tree or a template) under `parent`. 0 or
// kOruErrorNoMemory (what was made is destroyed).
int32_t BuildResourceWidgets(OruPlugin* plugin, const std::vector<ResourceWidget>& widgets,
                             OruWidget* parent, std::vector<OruWidget*>* roots);
// Frame steps.
void FrameCreatePages();
void FrameTimers(uint64_t nowUs);
void FrameLists();
void FrameLayout();
void FrameEvents();
void FrameDraw();
// Whether the page is the top page or a page covering it, shown and active.
bool PageIsLive(const OruPage* page);
// The page (by name) among the open ones, or null.
OruPage* FindOpenPage(const OruPlugin* plugin, uint32_t hash, const OruString& name);
// Destroys every open page of the plug-in (unload).
void DestroyPluginPages(OruPlugin* plugin);
// The list view's own state: made with the widget, freed with it.
bool InitListState(OruListView* list);
void DestroyListState(OruListView* list);
// Releases every row a list holds (before its widgets go).
void ReleaseListRows(OruListView* list);

}  // namespace qelplatform

// Access to the private parts of widgets for the implementation files.
struct OruWidgetAccess {
    static OruWidget* Make(OruWidgetKind kind, const OruIdParam& id);
    static OruPage* MakePage(const OruIdParam& id);
    static void SetParent(OruWidget* widget, OruWidget* parent) { widget->parent_ = parent; }
    static void Delete(OruWidget* widget) { delete widget; }
    static void SetIdRaw(OruWidget* widget, const OruIdParam& id) { widget->id_ = id; }
    static void SetListState(OruListView* list, OruListViewState* state) { list->list_ = state; }
    static void InitDrawable(OruDrawable* drawable, OruWidget* widget, int32_t index) {
        drawable->widget_ = widget;
        drawable->index_ = index;
    }
};

struct OruPageAccess {
    static void SetDispatcherPage(OruEventDispatcher* dispatcher, OruPage* page) {
        dispatcher->page_ = page;
    }
};


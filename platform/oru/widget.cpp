// The widget tree: identifiers, creation and destruction, look-up, flags,
// placement, text and images.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/oru/oru.h"
#include "platform/oru/surface_bridge.h"
#include "platform/oru/ui_internal.h"

// ---------------------------------------------------------------------------
// OruIdParam
// ---------------------------------------------------------------------------

OruIdParam::OruIdParam() : hash_(0) {}

// Leaves the name empty, so a look-up with this id finds only unnamed widgets that carry the same
// hash.
OruIdParam::OruIdParam(uint32_t hash) : hash_(hash) {}

// A null name becomes an empty one whose hash is the HashName start value, not the 0 of a
// default-made id.
OruIdParam::OruIdParam(const char* name) : name_(name == nullptr ? "" : name), hash_(HashName(name)) {}

// The hash is taken as given and not checked against the name. Look-ups compare both, so the two
// have to agree with the ids they are meant to find.
OruIdParam::OruIdParam(const char* name, uint32_t hash) : name_(name == nullptr ? "" : name), hash_(hash) {}

// 32-bit FNV-1a over the bytes: xor first, then multiply, with unsigned wrap-around. A negative
// length reads up to the NUL; otherwise exactly `length` bytes are hashed, NULs included. Null and
// empty text both give the start value, and "a" gives 0xE40C292C.
uint32_t OruIdParam::HashName(const char* utf8, int32_t length) {
    uint32_t hash = 0x811C9DC5u;
    if (utf8 == nullptr) {
        return hash;
    }
    for (int32_t i = 0; length < 0 ? utf8[i] != '\0' : i < length; ++i) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits where
        // char is signed.
        hash ^= static_cast<uint8_t>(utf8[i]);
        hash *= 0x01000193u;
    }
    return hash;
}

void OruIdParam::Set(const char* name, uint32_t hash) {
    name_.Set(name == nullptr ? "" : name);
    hash_ = hash;
}

void OruIdParam::SetName(const char* name) { Set(name, HashName(name)); }

namespace qelplatform {
namespace {

// Text is measured on a fixed grid: each UTF-16 unit is this wide at scale 1, whatever the
// character.
constexpr float kUnitWidth = 12.0f;
constexpr float kLineHeight = 26.0f;

// Adds `delta` to the page's count for the hash of the widget and of each descendant. Entries that
// reach zero are erased, because FindChild takes a missing entry as proof that no widget in the
// page has that hash.
void CountHashes(OruWidget* widget, OruPage* page, int32_t delta) {
    if (page == nullptr) {
        return;
    }
    auto& counts = page->GetState()->pageState->hashCount;
    int32_t& count = counts[widget->GetHash()];
    count += delta;
    if (count <= 0) {
        counts.erase(widget->GetHash());
    }
    for (OruWidget* child : widget->GetState()->children) {
        CountHashes(child, page, delta);
    }
}

// Each widget caches its page root, so moving a subtree has to rewrite the pointer in all its
// descendants.
void SetPageOfTree(OruWidget* widget, OruPage* page) {
    widget->GetState()->page = page;
    for (OruWidget* child : widget->GetState()->children) {
        SetPageOfTree(child, page);
    }
}

// The hash is the cheap first test; the name then separates ids whose hashes collide. An id
// without a name matches only a widget without one, never a named widget with the same hash.
bool Matches(const OruWidget* widget, uint32_t hash, const OruIdParam& id) {
    if (widget->GetHash() != hash) {
        return false;
    }
    const OruString& name = widget->GetId().GetName();
    if (!id.HasName()) {
        return name.IsEmpty();
    }
    return name == id.GetName();
}

// Depth-first search in child order, testing a child before its descendants, so the first match in
// tree order wins when ids repeat. The starting widget itself is not tested.
OruWidget* FindIn(const OruWidgetState* state, uint32_t hash, const OruIdParam& id) {
    for (OruWidget* child : state->children) {
        if (Matches(child, hash, id)) {
            return child;
        }
        const OruWidgetState* childState = child->GetState();
        if (!childState->children.empty()) {
            if (OruWidget* found = FindIn(childState, hash, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Lines of a text as laid out: each '\n' ends a line; wrapping cuts a line
// every `perLine` units.
void MeasureLines(const char16_t* text, int32_t length, int32_t perLine, int32_t* lines,
                  int32_t* widest) {
    *lines = 0;
    *widest = 0;
    // Empty text has no lines at all, while a lone '\n' counts as two, since the run after it is
    // counted too.
    if (length <= 0) {
        return;
    }
    int32_t run = 0;
    // A run longer than `perLine` is split, rounding up: 25 units at 10 per line add (25 + 9) / 10
    // = 3 lines and make the widest at least 10. An empty run still adds one line.
    auto endLine = [&](int32_t units) {
        if (perLine > 0 && units > perLine) {
            *lines += (units + perLine - 1) / perLine;
            *widest = std::max(*widest, perLine);
        } else {
            *lines += 1;
            *widest = std::max(*widest, units);
        }
    };
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'\n') {
            endLine(run);
            run = 0;
        } else {
            ++run;
        }
    }
    // The last line has no '\n' to end it.
    endLine(run);
}

}  // namespace

// Appends the widget as the last child and enters its whole subtree in the parent's page. The
// widget must not have a parent already, because it is not taken out of an old child list here.
// With a null parent it stays a loose root in no page.
void AttachWidget(OruWidget* widget, OruWidget* parent) {
    OruWidgetAccess::SetParent(widget, parent);
    if (parent == nullptr) {
        return;
    }
    parent->GetState()->children.push_back(widget);
    OruPage* page = parent->GetState()->page;
    SetPageOfTree(widget, page);
    CountHashes(widget, page, 1);
}

void DetachWidget(OruWidget* widget) {
    OruWidget* parent = widget->GetParent();
    if (parent == nullptr) {
        return;
    }
    auto& siblings = parent->GetState()->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), widget), siblings.end());
    // Uncount while the page pointer is still set; the next step clears it, and the counts would
    // then keep hashes that have left the page.
    CountHashes(widget, widget->GetState()->page, -1);
    SetPageOfTree(widget, nullptr);
    OruWidgetAccess::SetParent(widget, nullptr);
}

// The transition flag is masked off first, so an option gives the same index with or without it.
int32_t PropertyIndexOf(uint32_t option) {
    switch (option & ~kOruPropertyTransition) {
        case kOruPropertyPosition: return kPropPosition;
        case kOruPropertyColor: return kPropColor;
        case kOruPropertyOpacity: return kPropOpacity;
        case kOruPropertySize: return kPropSize;
        case kOruPropertyRotation: return kPropRotation;
        default: return -1;
    }
}

// A class-B text that follows its text takes the measured size.
void FitText(OruWidget* widget) {
    OruWidgetState* s = widget->GetState();
    if (!s->autoSize) {
        return;
    }
    OruVector4 measured = widget->MeasureText();
    OruVector4& size = s->props[kPropSize];
    // Wrapped text keeps its set wrap width and follows the text only in height; unwrapped text
    // takes both measures.
    float width = s->wrap ? s->wrapWidth : measured.x;
    // Layout is requested only on a real change, so setting text of the same size costs no new
    // layout pass.
    if (size.x != width || size.y != measured.y) {
        size.x = width;
        size.y = measured.y;
        s->layoutPending = true;
    }
}

}  // namespace qelplatform

using namespace qelplatform;

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

OruWidget::OruWidget(OruWidgetKind kind, const OruIdParam& id) : kind_(kind), id_(id) {}

OruWidget::~OruWidget() = default;

// Pages are refused here, as is a parent already marked destroyed, which would otherwise gain a
// child while it is going away. A null parent is allowed and gives a widget outside any page. Null
// is returned on refusal or when the widget cannot be made.
OruWidget* OruWidget::Create(OruWidgetKind kind, OruWidget* parent, const OruIdParam& id) {
    if (kind == OruWidgetKind::kPage || (parent != nullptr && parent->GetState()->destroyed)) {
        return nullptr;
    }
    OruWidget* widget = OruWidgetAccess::Make(kind, id);
    if (widget == nullptr) {
        return nullptr;
    }
    AttachWidget(widget, parent);
    return widget;
}

OruWidget* OruWidget::CreateBare(OruWidget* parent) {
    return Create(OruWidgetKind::kBare, parent, OruIdParam());
}

void OruWidget::Destroy() {
    OruWidgetState* s = state_;
    // Makes a repeated Destroy harmless while the widget still waits to be freed.
    if (s == nullptr || s->destroyed) {
        return;
    }
    if (kind_ == OruWidgetKind::kPage) {
        // The page-destroyed event comes first, while the tree still stands.
        auto& pages = Ui().pages;
        // Taken off the list of open pages before the event, so handlers no longer find it there.
        pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
        RaiseEvent(kOruEventPageDestroyed);
        // Handlers have run in between, so the flag is read again before releasing.
        if (s->destroyed) {
            return;
        }
    }
    // Holding a dispatch level keeps the release from freeing the widget under callers still at
    // work. LeaveDispatch frees it once the outermost level ends, so nothing after it may touch
    // this object.
    EnterDispatch();
    ReleaseWidget(this);
    LeaveDispatch();
}

// ---------------------------------------------------------------------------
// Identity and look-up
// ---------------------------------------------------------------------------

void OruWidget::SetName(const char* name) { SetId(OruIdParam(name)); }

// Moves one count from the old hash to the new so that the page's table stays exact; without this
// FindChild would miss the renamed widget. A widget in no page has no table to update.
void OruWidget::SetId(const OruIdParam& id) {
    OruPage* page = state_->page;
    if (page != nullptr) {
        auto& counts = page->GetState()->pageState->hashCount;
        auto it = counts.find(id_.GetHash());
        if (it != counts.end() && --it->second <= 0) {
            counts.erase(it);
        }
        ++counts[id.GetHash()];
    }
    id_ = id;
}

// Compares pointers, not characters: the argument has to be the very pointer GetBaseTypeName
// returns, and an equal string stored elsewhere gives false.
bool OruWidget::IsKindOf(const char* typeName) const { return typeName == GetBaseTypeName(); }

const char* OruWidget::GetBaseTypeName() {
    static const char kName[] = "OruWidget";
    return kName;
}

const char* OruWidget::GetResourceName() const {
    return state_->resourceName == nullptr ? "" : state_->resourceName;
}

OruPage* OruWidget::GetRoot() const { return state_->page; }

int32_t OruWidget::GetChildCount() const { return static_cast<int32_t>(state_->children.size()); }

OruWidget* OruWidget::GetChild(int32_t index) const {
    if (index < 0 || index >= GetChildCount()) {
        return nullptr;
    }
    return state_->children[static_cast<size_t>(index)];
}

// Searches the descendants, not the widget itself. `mode` has no effect.
OruWidget* OruWidget::FindChild(const OruIdParam& id, int32_t mode) const {
    (void)mode;
    uint32_t hash = id.GetHash();
    OruPage* page = state_->page;
    // The page's hash table answers most misses without a walk. A hit only says that the hash
    // occurs somewhere in the page, perhaps outside this subtree, so the search is still needed.
    // Widgets in no page go straight to the search.
    if (page != nullptr) {
        const auto& counts = page->GetState()->pageState->hashCount;
        if (counts.find(hash) == counts.end()) {
            return nullptr;
        }
    }
    return FindIn(state_, hash, id);
}

// ---------------------------------------------------------------------------
// Enable flags and visibility flags
// ---------------------------------------------------------------------------

bool OruWidget::IsEnabled() const { return state_->enabledFlag; }

void OruWidget::SetEnabledFlag(bool enabled) { state_->enabledFlag = enabled; }

bool OruWidget::GetSecondStateFlag() const { return state_->secondStateFlag; }

void OruWidget::UpdateEnable(bool animate) { (void)animate; }

// Independent of `visible`: neither IsShown nor IsVisible reads this flag.
bool OruWidget::GetShownFlag() const { return state_->shownFlag; }

void OruWidget::SetShownFlag(bool shown) { state_->shownFlag = shown; }

uint8_t OruWidget::GetAnimationId() const { return state_->animationId; }

void OruWidget::SetAnimationId(uint8_t id) { state_->animationId = id; }

// The widget's own flag alone; IsVisible also takes the ancestors into account.
bool OruWidget::IsShown() const { return state_->visible; }

// True only if the widget and each ancestor are visible and not destroyed, and a page root on the
// way is active. One hidden parent hides the whole subtree.
bool OruWidget::IsVisible() const {
    for (const OruWidget* w = this; w != nullptr; w = w->GetParent()) {
        const OruWidgetState* s = w->GetState();
        if (!s->visible || s->destroyed) {
            return false;
        }
        if (s->pageState != nullptr && !s->pageState->active) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

void OruWidget::SetAlignment(int32_t horizontal, int32_t middle, int32_t vertical) {
    state_->alignH = horizontal;
    state_->alignMiddle = middle;
    state_->alignV = vertical;
    state_->layoutPending = true;
}

// Either pointer may be null to skip that value; the middle setting is not reported.
void OruWidget::GetAlignment(int32_t* horizontal, int32_t* vertical) const {
    if (horizontal != nullptr) {
        *horizontal = state_->alignH;
    }
    if (vertical != nullptr) {
        *vertical = state_->alignV;
    }
}

void OruWidget::SetRotationOrigin(int32_t horizontal, int32_t vertical) {
    state_->rotationOriginH = horizontal;
    state_->rotationOriginV = vertical;
}

void OruWidget::SetAnchorSettings(int32_t first, int32_t second) {
    state_->anchorFirst = first;
    state_->anchorSecond = second;
}

// Positions are relative to the parent, so the sum up to the root gives the place on screen. This
// is the widget's anchor point; GetScreenRect turns it into a corner.
OruVector4 OruWidget::GetScreenPosition() const {
    OruVector4 origin;
    for (const OruWidget* w = this; w != nullptr; w = w->GetParent()) {
        const OruVector4& p = w->GetState()->props[kPropPosition];
        origin.x += p.x;
        origin.y += p.y;
    }
    return origin;
}

OruVector4 OruWidget::GetScreenRect() const {
    OruVector4 origin = GetScreenPosition();
    const OruVector4& size = state_->props[kPropSize];
    // Distance from the anchor back to the rectangle's near edge: none for 1, the full extent for
    // 2, half for other values. With the anchor at x = 100 and a width of 40, the rectangle starts
    // at 100, 60 or 80.
    auto offset = [](int32_t align, float extent) {
        return align == 1 ? 0.0f : align == 2 ? extent : extent / 2.0f;
    };
    return OruVector4(origin.x - offset(state_->alignH, size.x),
                      origin.y - offset(state_->alignV, size.y), size.x, size.y);
}

bool OruWidget::HasPendingLayout() const {
    return state_->layoutPending || !state_->laidOut;
}

void OruWidget::UpdateLayout() {
    if (!state_->hasTransform) {
        state_->hasTransform = true;
    }
}

bool OruWidget::HasTransform() const { return state_->hasTransform; }

// A null matrix keeps the stored values but still marks the transform as set and changes the mode.
void OruWidget::SetTransform(const float matrix[16], int32_t mode) {
    if (matrix != nullptr) {
        std::copy(matrix, matrix + 16, state_->transform);
    }
    state_->hasTransform = true;
    state_->transformMode = mode;
}

// Keeps at most one entry per option, so the linear search in GetOption finds the current value.
void OruWidget::SetOption(int32_t option, int32_t value) {
    for (auto& entry : state_->options) {
        if (entry.first == option) {
            entry.second = value;
            return;
        }
    }
    state_->options.emplace_back(option, value);
}

// An option never set reads as 0, the same as one set to 0.
int32_t OruWidget::GetOption(int32_t option) const {
    for (const auto& entry : state_->options) {
        if (entry.first == option) {
            return entry.second;
        }
    }
    return 0;
}

// The two values share the option list under the keys -1 and -2, so SetOption with those keys
// overwrites them. `relativeTo` is kept as a plain pointer.
void OruWidget::SetDrawOrder(OruWidget* relativeTo, int32_t first, int32_t second) {
    state_->drawOrderRelative = relativeTo;
    SetOption(-1, first);
    SetOption(-2, second);
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

int32_t OruWidget::SetText(const OruWString& text) {
    int32_t length = text.GetLength();
    // A negative maxLength means no limit; longer text is cut to the limit without an error.
    if (state_->maxLength >= 0 && length > state_->maxLength) {
        length = state_->maxLength;
    }
    // On failure the method returns before FitText, leaving the widget's size as it was.
    if (!state_->text.Set(text.GetText(), length)) {
        return kOruErrorNoMemory;
    }
    FitText(this);
    return kOruOk;
}

int32_t OruWidget::SetText(const char16_t* text) {
    return SetText(OruWString(text == nullptr ? u"" : text));
}

const OruWString& OruWidget::GetText() const { return state_->text; }

float OruWidget::GetTextScale() const { return state_->textScale; }

void OruWidget::SetTextScale(float scale) {
    // Zero, negative and NaN scales all fall back to 1.
    state_->textScale = scale > 0.0f ? scale : 1.0f;
    FitText(this);
}

int32_t OruWidget::ShrinkText(float maxWidth, float minScale) {
    OruVector4 natural =
        MeasureTextSize(state_->text.GetText(), state_->text.GetLength(), 1.0f, 0.0f);
    float scale = natural.x > 0.0f ? std::min(state_->textScale, maxWidth / natural.x)
                                   : state_->textScale;
    int32_t status = kOruOk;
    if (scale < minScale) {
        scale = minScale;
        status = kOruErrorState;
    }
    SetTextScale(scale);
    return status;
}

// `fontSize` is only stored; measuring goes by the fixed unit width and the text scale.
void OruWidget::SetTextWrap(bool wrap, float width, float fontSize, float lineHeight) {
    state_->wrap = wrap;
    state_->wrapWidth = width;
    state_->fontSize = fontSize;
    state_->lineHeight = lineHeight > 0.0f ? lineHeight : kLineHeight;
    FitText(this);
}

bool OruWidget::IsTextWrapped() const { return state_->wrap; }

// Recovers the count from the measured height, so the divisor has to be the line height
// MeasureText used. Rounding absorbs the float error of that scaling.
int32_t OruWidget::GetLineCount() const {
    OruVector4 measured = MeasureText();
    float line = state_->wrap ? state_->lineHeight : kLineHeight;
    return static_cast<int32_t>(std::lround(measured.y / line));
}

OruVector4 OruWidget::MeasureText() const {
    // The wrap flag decides first. Without it, one widget kind still wraps at its current width,
    // and the others break only at '\n'.
    float wrapWidth = state_->wrap ? state_->wrapWidth
                      : kind_ == OruWidgetKind::kD ? state_->props[kPropSize].x
                                                   : 0.0f;
    OruVector4 size =
        MeasureTextSize(state_->text.GetText(), state_->text.GetLength(), state_->textScale,
                        wrapWidth);
    // MeasureTextSize counts in default line heights, so the height is turned back into lines and
    // scaled: three lines measure 78, and with a line height of 30 they become 90.
    if (state_->wrap && state_->lineHeight != kLineHeight) {
        size.y = size.y / kLineHeight * state_->lineHeight;
    }
    return size;
}

// Text of 25 units at scale 1 and a wrap width of 125 fits floor(125 / 12) = 10 units per line,
// giving 3 lines and a size of 120 by 78. The scale affects the width and the wrapping, while each
// line keeps its default height. A negative length reads up to the NUL.
OruVector4 OruWidget::MeasureTextSize(const char16_t* text, int32_t length, float scale,
                                      float wrapWidth) {
    if (text == nullptr) {
        return OruVector4();
    }
    if (length < 0) {
        length = 0;
        while (text[length] != u'\0') {
            ++length;
        }
    }
    float unit = kUnitWidth * (scale > 0.0f ? scale : 1.0f);
    int32_t perLine = 0;
    if (wrapWidth > 0.0f) {
        // At least one unit per line, because MeasureLines takes 0 as no wrapping; a width below
        // one unit would otherwise switch wrapping off.
        perLine = std::max(1, static_cast<int32_t>(std::floor(wrapWidth / unit)));
    }
    int32_t lines = 0;
    int32_t widest = 0;
    MeasureLines(text, length, perLine, &lines, &widest);
    return OruVector4(static_cast<float>(widest) * unit, static_cast<float>(lines) * kLineHeight,
                      0.0f, 0.0f);
}

const OruTextStyle* OruTextStyle::GetDefault() {
    static const OruTextStyle kDefault;
    return &kDefault;
}

// Null until ApplyTextStyle has run; afterwards it points into the widget's own state.
const OruTextStyle* OruWidget::GetTextStyle() const { return state_->textStyle; }

void OruWidget::ApplyTextStyle(const OruTextStyle* style, float anchorX) {
    if (style == nullptr) {
        style = OruTextStyle::GetDefault();
    }
    // The style is copied, so the caller's object need not outlive the call, and later changes to
    // it do not reach the widget.
    state_->ownStyle = *style;
    state_->textStyle = &state_->ownStyle;
    state_->styleAnchorX = anchorX;
}

// ---------------------------------------------------------------------------
// Images, textures and drawables
// ---------------------------------------------------------------------------

int32_t OruWidget::SetImage(OruSurface* surface) { return SetTexture(0, surface); }

int32_t OruWidget::SetImage(OruSurface* surface, int32_t index, int32_t option) {
    (void)option;
    return SetTexture(index, surface);
}

// The widget holds one reference on each texture in its slots, all in the first drawable. A null
// surface empties the slot.
int32_t OruWidget::SetTexture(int32_t layer, OruSurface* surface) {
    if (layer == kOruTextureLayerSecond) {
        layer = 1;
    }
    if (layer < 0 || layer > 2) {
        return kOruErrorInvalidArgument;
    }
    OruSurface*& slot = state_->drawables[0].textures[layer];
    // Setting the same surface again must leave its reference count alone.
    if (slot == surface) {
        return kOruOk;
    }
    // The new surface is retained before the old one is released, in case the old one held the
    // last reference to it. Both calls accept null.
    SurfaceRetain(surface);
    SurfaceRelease(slot);
    slot = surface;
    return kOruOk;
}

// Returns the widget's own pointer without adding a reference; a caller that keeps it has to
// retain it.
OruSurface* OruWidget::GetImage(int32_t index) const {
    if (index < 0 || index > 2) {
        return nullptr;
    }
    return state_->drawables[0].textures[index];
}

void OruWidget::SetTextureMirror(bool mirrored) { state_->mirrored = mirrored; }

bool OruWidget::IsTextureMirrored() const { return state_->mirrored; }

// The result points into the widget's state and must not be used once the widget is freed.
OruDrawable* OruWidget::GetDrawable(int32_t index) {
    if (index < 0 || index > 2) {
        return nullptr;
    }
    return &state_->drawables[index].face;
}

namespace {

// Goes from the public face back to its state through the widget and index stored in it. A
// drawable not bound to a widget gives null, which the setters report as an invalid argument.
DrawableState* StateOf(OruDrawable* drawable) {
    if (drawable == nullptr || drawable->GetWidget() == nullptr) {
        return nullptr;
    }
    return &drawable->GetWidget()->GetState()->drawables[drawable->GetIndex()];
}

}  // namespace

// Acts on the widget the drawable belongs to, which need not be the one the method is called on;
// SetEffectParam does the same.
int32_t OruWidget::SetEffect(OruDrawable* drawable, const OruSharedRef<OruDrawEffect>& effect) {
    DrawableState* d = StateOf(drawable);
    if (d == nullptr) {
        return kOruErrorInvalidArgument;
    }
    d->effect = effect;
    return kOruOk;
}

int32_t OruWidget::SetEffectParam(OruDrawable* drawable, const OruVector4& param) {
    DrawableState* d = StateOf(drawable);
    if (d == nullptr) {
        return kOruErrorInvalidArgument;
    }
    // The flag tells a parameter that was set from the default one, whatever its value.
    d->hasParam = true;
    d->param = param;
    return kOruOk;
}

// Stored without a range check; the other two arguments have no effect.
void OruWidget::SetProgressValue(int32_t value, int32_t second, int32_t third) {
    (void)second;
    (void)third;
    state_->progress = value;
}

int32_t OruWidget::GetProgressValue() const { return state_->progress; }

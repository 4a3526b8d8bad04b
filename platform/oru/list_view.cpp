// List objects and their counted references, and the list view's calls.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/oru/frame_internal.h"
#include "platform/oru/list_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/ui_internal.h"

using namespace qelplatform;

// ---------------------------------------------------------------------------
// List objects and references
// ---------------------------------------------------------------------------

const char* OruListObject::TypeName() {
    // A static array keeps the returned pointer valid after the call and identical on each call.
    static const char kName[] = "OruListObject";
    return kName;
}

const char* OruListSegmentSource::TypeName() {
    static const char kName[] = "OruListSegmentSource";
    return kName;
}

const char* OruListVisualizer::TypeName() {
    static const char kName[] = "OruListVisualizer";
    return kName;
}

const char* OruListCellSource::TypeName() {
    static const char kName[] = "OruListCellSource";
    return kName;
}

// Answers 0 for each index, so keys from this implementation cannot tell items apart.
uint64_t OruListSegmentSource::GetItemKey(int32_t index) const {
    (void)index;
    return 0;
}

void OruListSegmentSource::GetItem(OruListItemRef* out, int32_t index, uintptr_t first,
                                   uintptr_t second) const {
    (void)index;
    (void)first;
    (void)second;
    // Emptying `out` keeps a reference left over from an earlier request from passing as this
    // item.
    if (out != nullptr) {
        out->Reset();
    }
}

void OruListCellSource::GetItem(OruListItemRef* out, const OruListItemRequest& request) {
    (void)request;
    if (out != nullptr) {
        out->Reset();
    }
}

// One counter serves the whole process and starts at 1, so 0 is not handed out unless the 64-bit
// value wraps. Relaxed order is enough: the atomic add alone makes keys unique, and no other data
// is published through it.
uint64_t OruListKeySource::Next() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Takes a reference of its own and leaves the caller's untouched; null gives an empty reference.
OruListItemRef::OruListItemRef(OruListObject* object) : object_(object) { AddRef(object_); }

OruListItemRef::OruListItemRef(const OruListItemRef& other) : object_(other.object_) {
    AddRef(object_);
}

// The count stays as it is, because the reference changes hands and `other` ends up empty.
OruListItemRef::OruListItemRef(OruListItemRef&& other) noexcept : object_(other.object_) {
    other.object_ = nullptr;
}

OruListItemRef& OruListItemRef::operator=(const OruListItemRef& other) {
    Set(other.object_);
    return *this;
}

OruListItemRef& OruListItemRef::operator=(OruListItemRef&& other) noexcept {
    // Without this test a self-move would null `object_` through `other` and then release the
    // object, losing the reference.
    if (this != &other) {
        OruListObject* old = object_;
        object_ = other.object_;
        other.object_ = nullptr;
        // Released last, since this may run the old object's destructor; by then both references
        // already hold their final values.
        Release(old);
    }
    return *this;
}

OruListItemRef::~OruListItemRef() { Release(object_); }

void OruListItemRef::AddRef(OruListObject* object) {
    if (object != nullptr) {
        // Relaxed is enough because whoever adds a reference already has the object alive.
        object->references_.fetch_add(1, std::memory_order_relaxed);
    }
}

// fetch_sub returns the count before the subtraction, so 1 means this was the last reference. The
// acquire-release order makes writes done by other threads before their own release visible to the
// delete.
void OruListItemRef::Release(OruListObject* object) {
    if (object != nullptr && object->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete object;
    }
}

// Turns the borrowed pointer from GetSegment into a counted reference. A bad index and a segment
// without an object both answer kOruErrorNotFound and empty `out`; a null `list` leaves `out` as
// it was.
int32_t OruListItemRef::Create(OruListItemRef* out, OruListView* list, int32_t segment) {
    if (out == nullptr || list == nullptr) {
        return kOruErrorInvalidArgument;
    }
    OruListObject* object = list->GetSegment(segment);
    if (object == nullptr) {
        out->Reset();
        return kOruErrorNotFound;
    }
    out->Set(object);
    return kOruOk;
}

void OruListItemRef::Set(OruListObject* object) {
    // Must come before the release: setting the object already held by its sole reference goes 1,
    // 2, 1, whereas the reverse order would reach 0 and delete it.
    AddRef(object);
    OruListObject* old = object_;
    object_ = object;
    Release(old);
}

void OruListItemRef::Reset() { Set(nullptr); }

// ---------------------------------------------------------------------------
// List views
// ---------------------------------------------------------------------------

OruListView::OruListView(const OruIdParam& id) : OruWidget(OruWidgetKind::kList, id) {}

OruListView::~OruListView() = default;

const char* OruListView::GetTypeName() {
    return kOruWidgetTypeNames[static_cast<int>(OruWidgetKind::kList)];
}

bool OruListView::IsKindOf(const char* typeName) const {
    // Compares addresses, not characters, so an equal string stored elsewhere does not match here;
    // any other pointer is left to the base class.
    return typeName == GetTypeName() || OruWidget::IsKindOf(typeName);
}

// Swaps the source in a fixed order: rows go first, while the old source and its segments are
// still in place, then the old source is detached, the segments are dropped, and the new source is
// stored before its OnAttach runs. A null source is allowed and opens the list to the factory
// calls such as InsertItems again.
int32_t OruListView::SetDataSource(OruListSegmentSource* source) {
    OruListViewState* s = list_;
    ReleaseListRows(this);
    s->stateFlags &= ~kStateTearingDown;
    // Told while `s->source` still refers to it, because the Set below may drop the last
    // reference.
    if (auto* old = static_cast<OruListSegmentSource*>(s->source.Get())) {
        old->OnDetach(this);
    }
    s->segments.clear();
    s->source.Set(source);
    if (source != nullptr) {
        source->OnAttach(this);
    }
    s->dirty = true;
    return kOruOk;
}

OruListSegmentSource* OruListView::GetDataSource() const {
    return static_cast<OruListSegmentSource*>(list_->source.Get());
}

int32_t OruListView::GetSegmentCount() const {
    return static_cast<int32_t>(list_->segments.size());
}

// The pointer is borrowed and adds no reference; a caller that must keep the object uses
// OruListItemRef::Create.
OruListObject* OruListView::GetSegment(int32_t index) const {
    if (index < 0 || index >= GetSegmentCount()) {
        return nullptr;
    }
    return list_->segments[static_cast<size_t>(index)].object.Get();
}

// The list owns its factory and deletes it when another replaces it, so the caller must not delete
// a factory it has handed over.
int32_t OruListView::SetItemFactory(OruListItemFactory* factory) {
    OruListViewState* s = list_;
    // Passing the current factory again must skip this block, or the delete would destroy the very
    // object being kept.
    if (s->factory != factory) {
        // Rows are let go before the factory is deleted, so none is released after its factory is
        // gone.
        ReleaseListRows(this);
        s->stateFlags &= ~kStateTearingDown;
        delete s->factory;
        s->factory = factory;
    }
    s->dirty = true;
    return kOruOk;
}

OruListItemFactory* OruListView::GetItemFactory() const { return list_->factory; }

namespace {

// Factory lists grow their segments on demand; a data source owns its own.
bool EnsureFactorySegment(OruListViewState* s, int32_t segment) {
    // Allowed segments are 0 to 64, which makes 65 at most. Asking for 3 on an empty list creates
    // 0, 1, 2 and 3. Growth may move existing segments, so callers take a Segment reference only
    // after this call.
    if (segment < 0 || segment > 64 || s->source) {
        return false;
    }
    while (static_cast<int32_t>(s->segments.size()) <= segment) {
        s->segments.emplace_back();
    }
    return true;
}

}  // namespace

// On a factory list this creates the segment if needed; with a data source the segment must
// already exist, which the second range check enforces.
int32_t OruListView::SetSegmentItemSize(int32_t segment, const OruVector4& size) {
    if (segment < 0 || segment > 64) {
        return kOruErrorInvalidArgument;
    }
    if (!list_->source && !EnsureFactorySegment(list_, segment)) {
        return kOruErrorInvalidArgument;
    }
    if (segment >= GetSegmentCount()) {
        return kOruErrorInvalidArgument;
    }
    Segment& seg = list_->segments[static_cast<size_t>(segment)];
    seg.itemSize = size;
    seg.hasItemSize = true;
    list_->dirty = true;
    return kOruOk;
}

void OruListView::SetSetting(int32_t value) { list_->setting = value; }

void OruListView::SetSegmentSetting(int32_t segment, int32_t first, int32_t second) {
    // There is no result to return, so a segment out of range or a list with a data source is
    // silently ignored.
    if (EnsureFactorySegment(list_, segment)) {
        list_->segments[static_cast<size_t>(segment)].options.values[0] = first;
        list_->segments[static_cast<size_t>(segment)].options.values[1] = second;
    }
}

int32_t OruListView::InsertItems(int32_t segment, int32_t position, int32_t count) {
    // Checked before the arguments: with a data source attached, the items are not the caller's to
    // change.
    if (list_->source) {
        return kOruErrorState;
    }
    if (!EnsureFactorySegment(list_, segment) || count < 0) {
        return kOruErrorInvalidArgument;
    }
    Segment& seg = list_->segments[static_cast<size_t>(segment)];
    // Equality is allowed and means append: a segment of 5 items takes positions 0 to 5.
    if (position < 0 || position > seg.count) {
        return kOruErrorInvalidArgument;
    }
    InsertPositions(list_, segment, position, count);
    return kOruOk;
}

int32_t OruListView::RemoveItems(int32_t segment, int32_t position, int32_t count) {
    if (list_->source) {
        return kOruErrorState;
    }
    // Unlike InsertItems, removal does not create a missing segment; it refuses it.
    if (segment < 0 || segment >= GetSegmentCount() || count < 0) {
        return kOruErrorInvalidArgument;
    }
    Segment& seg = list_->segments[static_cast<size_t>(segment)];
    if (position < 0 || position > seg.count) {
        return kOruErrorInvalidArgument;
    }
    RemovePositions(list_, segment, position, count);
    return kOruOk;
}

int32_t OruListView::RemoveAllItems(int32_t segment) {
    if (segment < 0 || segment >= GetSegmentCount()) {
        // A factory list's missing segment has nothing to remove, so that counts as success. For a
        // segment that exists, RemoveItems makes the data source check.
        return list_->source ? kOruErrorState : kOruOk;
    }
    return RemoveItems(segment, 0, list_->segments[static_cast<size_t>(segment)].count);
}

int32_t OruListView::GetItemCount(int32_t segment) const {
    if (segment < 0 || segment >= GetSegmentCount()) {
        return 0;
    }
    return list_->segments[static_cast<size_t>(segment)].count;
}

// Searches only the rows the list currently holds, so null can also mean a valid item that has no
// row at the moment.
OruWidget* OruListView::GetItemWidget(int32_t segment, int32_t index) const {
    for (const Row& row : list_->rows) {
        // Held rows can carry a negative index; the last test keeps a caller passing -1 from
        // matching one.
        if (row.segment == segment && row.index == index && row.index >= 0) {
            return row.item;
        }
    }
    return nullptr;
}

int32_t OruListView::GetHeldRowCount() const { return static_cast<int32_t>(list_->rows.size()); }

// `position` is a place in the held rows, not an item index. Rows with a negative index are
// reported too, although GetItemWidgetByKey skips them.
int64_t OruListView::GetHeldRowKey(int32_t position) const {
    if (position < 0 || position >= GetHeldRowCount()) {
        return -1;
    }
    return list_->rows[static_cast<size_t>(position)].key;
}

OruWidget* OruListView::GetItemWidgetByKey(int64_t key) const {
    for (const Row& row : list_->rows) {
        if (row.key == key && row.index >= 0) {
            return row.item;
        }
    }
    return nullptr;
}

OruListVisualizer* OruListView::GetVisualizer(const OruWidget* itemWidget) const {
    for (const Row& row : list_->rows) {
        // The null test keeps a null argument from matching a row that has no item.
        if (row.item == itemWidget && itemWidget != nullptr && row.visualizer) {
            return static_cast<OruListVisualizer*>(row.visualizer.Get());
        }
    }
    return nullptr;
}

// Climbs from `widget` towards the root looking for a list's cell: a kBare widget whose parent is
// a list and which one of that list's rows names as its cell. With nested lists the innermost
// match wins, and a cell without a live row lets the climb go on to an outer list. The out
// parameters are optional and are written only on a match.
OruListView* OruListView::FindItem(const OruWidget* widget, int32_t* segment, int32_t* index,
                                   OruWidget** item) {
    for (const OruWidget* w = widget; w != nullptr; w = w->GetParent()) {
        OruWidget* parent = w->GetParent();
        if (parent == nullptr || parent->GetKind() != OruWidgetKind::kList ||
            w->GetKind() != OruWidgetKind::kBare) {
            continue;
        }
        auto* list = static_cast<OruListView*>(parent);
        for (const Row& row : list->list_->rows) {
            if (row.cell == w && row.index >= 0) {
                if (segment != nullptr) {
                    *segment = row.segment;
                }
                if (index != nullptr) {
                    *index = row.index;
                }
                if (item != nullptr) {
                    *item = row.item;
                }
                return list;
            }
        }
    }
    return nullptr;
}

int32_t OruListView::ReportItemSize(int32_t segment, int32_t index, const OruVector4& size) {
    if (segment < 0 || segment >= GetSegmentCount()) {
        return kOruErrorInvalidArgument;
    }
    Segment& seg = list_->segments[static_cast<size_t>(segment)];
    // Written as a negated comparison so that NaN is refused along with zero and negative heights.
    if (index < 0 || index >= seg.count || !(size.y > 0.0f)) {
        return kOruErrorInvalidArgument;
    }
    // Only the height is kept, and an unchanged one does not mark the list dirty, so repeated
    // reports of the same size cost no new layout work.
    if (seg.heights[static_cast<size_t>(index)] != size.y) {
        seg.heights[static_cast<size_t>(index)] = size.y;
        list_->dirty = true;
    }
    return kOruOk;
}

int32_t OruListView::ScrollIntoView(int32_t segment, int32_t index, int32_t mode) {
    (void)mode;
    if (segment < 0 || segment >= GetSegmentCount() || index < 0 ||
        index >= list_->segments[static_cast<size_t>(segment)].count) {
        return kOruOk;  // ignored
    }
    // Converts to a list-wide row: if the segment's first row is 3, index 2 gives row 5.
    return ScrollToRow(FirstRowOf(list_, segment) + index);
}

// Only records the request; nothing moves here. A later call overwrites the pending row, while a
// row out of range answers kOruOk and leaves the pending one alone.
int32_t OruListView::ScrollToRow(int32_t row) {
    if (row < 0 || row >= GetRowCount()) {
        return kOruOk;
    }
    list_->hasScrollRequest = true;
    list_->scrollRow = row;
    list_->scrolled = true;
    return kOruOk;
}

int32_t OruListView::SetCurrentIndex(int32_t segment, int32_t index) {
    // The first test creates a factory list's segment; when it fails, as it does with a data
    // source, a segment that already exists is still accepted.
    if (!EnsureFactorySegment(list_, segment) && (segment < 0 || segment >= GetSegmentCount())) {
        return kOruErrorInvalidArgument;
    }
    // Stored as given, without a check against the item count.
    list_->segments[static_cast<size_t>(segment)].current = index;
    return kOruOk;
}

int32_t OruListView::GetCurrentIndex(int32_t segment) const {
    if (segment < 0 || segment >= GetSegmentCount()) {
        return -1;
    }
    return list_->segments[static_cast<size_t>(segment)].current;
}

uint32_t OruListView::GetStateFlags() const { return list_->stateFlags; }

void OruListView::SetStateField(int32_t value) { list_->stateField = value; }

int32_t OruListView::GetStateField() const { return list_->stateField; }

int32_t OruListView::ItemOperation(int32_t segment, int32_t index, uintptr_t argument) {
    (void)segment;
    (void)index;
    // The argument is only remembered; segment and index play no part, so the call succeeds for
    // any values.
    list_->lastItemOperation = argument;
    return kOruOk;
}

// One past the last segment is where a further segment would begin, which equals the total number
// of rows.
int32_t OruListView::GetRowCount() const { return FirstRowOf(list_, GetSegmentCount()); }

int32_t OruListView::GetFirstShownRow() const { return list_->firstShown; }

int32_t OruListView::GetLastShownRow() const { return list_->lastShown; }

int32_t OruListView::GetReleasedRowCount() const { return list_->released; }

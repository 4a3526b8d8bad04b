// List views on a frame: the listeners sources report to, and the step that
// applies changes and keeps only the rows in view (plus one either side) in
// existence.
#include <algorithm>
#include <cmath>
#include <new>

#include "platform/oru/frame_internal.h"
#include "platform/oru/list_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/ui_internal.h"

namespace qelplatform {
namespace {

OruListViewState* StateOf(const OruListView* list) { return list->GetListState(); }

// Null means that the segment has no object or that its object is of another kind; callers then
// take their path without a cell source. The kind check has to come before the cast.
OruListCellSource* CellOf(const Segment& segment) {
    OruListObject* object = segment.object.Get();
    if (object == nullptr || !object->IsKindOf(OruListCellSource::TypeName())) {
        return nullptr;
    }
    return static_cast<OruListCellSource*>(object);
}

// Picks the first height available: the reported one, the segment's item size, the source's
// metric, then the default. A reported 0 counts as a height, while -1 falls through; with no item
// size and a metric of 0 the row gets 60.
float RowHeight(const OruListViewState* s, const Segment& segment, int32_t index) {
    if (index >= 0 && index < static_cast<int32_t>(segment.heights.size()) &&
        segment.heights[static_cast<size_t>(index)] >= 0.0f) {
        return segment.heights[static_cast<size_t>(index)];
    }
    if (segment.hasItemSize && segment.itemSize.y > 0.0f) {
        return segment.itemSize.y;
    }
    if (OruListCellSource* cell = CellOf(segment)) {
        float metric = cell->GetItemMetrics().y;
        return metric > 0.0f ? metric : kDefaultRowHeight;
    }
    (void)s;
    return kDefaultRowHeight;
}


// Marks the held rows of [position, position + count) of a segment for
// release and moves the later ones by `shift`.
void ShiftRows(OruListViewState* s, int32_t segment, int32_t position, int32_t count,
               int32_t shift) {
    for (Row& row : s->rows) {
        // Rows already marked with -1 stay marked, so a later change in the same batch cannot
        // bring them back into range.
        if (row.segment != segment || row.index < 0) {
            continue;
        }
        // Removing 3 at position 2 (shift -3) marks indices 2 to 4 and turns 5 into 2. An
        // insertion passes count 0, so nothing is marked, and inserting 2 at position 2 turns
        // index 2 into 4.
        if (count > 0 && row.index >= position && row.index < position + count) {
            row.index = -1;
        } else if (row.index >= position + count) {
            row.index += shift;
        }
    }
    s->dirty = true;
}



// Carries one cell source's changes into the segment it was made for. The segment number is fixed,
// so a listener is good only while segments keep their places; ApplySourceChanges makes a new one
// for each call.
class CellListener : public OruListChangeListener {
public:
    CellListener(OruListViewState* list, int32_t segment) : list_(list), segment_(segment) {}
    int32_t GetCount() const override {
        // Read afresh on each call, so a source reporting several changes sees the count left by
        // the previous one.
        return list_->segments[static_cast<size_t>(segment_)].count;
    }
    void Remove(int32_t position, int32_t count) override {
        RemovePositions(list_, segment_, position, count);
    }
    void Insert(int32_t position, int32_t count) override {
        InsertPositions(list_, segment_, position, count);
    }

private:
    OruListViewState* list_;
    int32_t segment_;
};

// Hands a row back to whichever side made its content, then destroys the cell. The row stays in
// its vector with a null cell, which is the mark callers use to erase it afterwards.
void ReleaseRow(OruListViewState* s, Row& row) {
    OruListView* list = s->self;
    if (row.visualizer) {
        auto* visualizer = static_cast<OruListVisualizer*>(row.visualizer.Get());
        // The visualizer lets go before its cell is destroyed, and the source hears of it after
        // the reference is dropped.
        visualizer->Release();
        row.visualizer.Reset();
        // The segment number is checked because the row may outlast the segment it names.
        if (row.segment < static_cast<int32_t>(s->segments.size())) {
            if (OruListCellSource* cell = CellOf(s->segments[static_cast<size_t>(row.segment)])) {
                cell->OnRowReleased(row.index);
            }
        }
    } else if (s->factory != nullptr && row.item != nullptr &&
               !row.item->GetState()->destroyed) {
        // The factory is told while the cell still exists, since the request names that cell as
        // the item's parent. An item already destroyed is not reported.
        OruListItemRequest request;
        request.list = list;
        request.segment = row.segment;
        request.index = row.index;
        request.parent = row.cell;
        s->factory->OnItemReleased(row.item, request);
    }
    if (row.cell != nullptr) {
        row.cell->Destroy();
    }
    row.cell = nullptr;
    row.item = nullptr;
    ++s->released;
}

// Applies a source's segment changes to the list at once, keeping the segment numbers in held rows
// in step with the segments vector.
class SegmentListener : public OruListSegmentListener {
public:
    explicit SegmentListener(OruListViewState* list) : list_(list) {}
    int32_t GetSegmentCount() const override {
        return static_cast<int32_t>(list_->segments.size());
    }
    void SegmentsInserted(int32_t position, int32_t count) override {
        auto* source = static_cast<OruListSegmentSource*>(list_->source.Get());
        // A position outside the list is moved to its nearest end, so the insertions below stay
        // within the vector.
        position = std::clamp(position, 0, GetSegmentCount());
        for (int32_t i = 0; i < count; ++i) {
            // A new segment starts with a count of 0 and so has no rows until InsertPositions is
            // called for it.
            Segment segment;
            segment.key = source->GetItemKey(position + i);
            source->GetItem(&segment.object, position + i, 0, 0);
            for (Row& row : list_->rows) {
                // Held rows at or after the new place move up before the insertion. Inserting 2
                // segments at 1 takes a row of segment 1 to 2 and then to 3.
                if (row.segment >= position + i) {
                    ++row.segment;
                }
            }
            list_->segments.insert(list_->segments.begin() + position + i, std::move(segment));
            // OnAttach runs after the segment is in the vector; the source is looked up there
            // because the local one has been moved from.
            if (OruListCellSource* cell = CellOf(list_->segments[static_cast<size_t>(position + i)])) {
                cell->OnAttach(list_->self);
            }
        }
        list_->dirty = true;
    }
    void SegmentsRemoved(int32_t position, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) {
            // The position does not advance, as each erase pulls the next segment into it:
            // removing 2 at 1 from A, B, C, D erases B, then C.
            if (position < 0 || position >= GetSegmentCount()) {
                return;
            }
            for (Row& row : list_->rows) {
                // Rows are released while the segment is still in the vector, so ReleaseRow can
                // find its cell source. Erasing the segment first would make the number point at
                // its neighbour.
                if (row.segment == position) {
                    row.index = -1;
                    ReleaseRow(list_, row);
                } else if (row.segment > position) {
                    --row.segment;
                }
            }
            list_->rows.erase(std::remove_if(list_->rows.begin(), list_->rows.end(),
                                             [](const Row& r) { return r.cell == nullptr; }),
                              list_->rows.end());
            Segment& segment = list_->segments[static_cast<size_t>(position)];
            if (OruListCellSource* cell = CellOf(segment)) {
                cell->OnDetach(list_->self);
            }
            list_->segments.erase(list_->segments.begin() + position);
        }
        list_->dirty = true;
    }
    void SegmentOptions(int32_t position, const OruListSegmentOption* options) override {
        if (options != nullptr && position >= 0 && position < GetSegmentCount()) {
            // The options are copied without marking the list dirty; Measure does not use them.
            list_->segments[static_cast<size_t>(position)].options = *options;
        }
    }

private:
    OruListViewState* list_;
};

// Brings pending source changes into the state, segments first and then the cells of each segment.
// With that order, a segment inserted here can have its rows filled in the same pass, and the
// numbers given to CellListener are already settled.
void ApplySourceChanges(OruListViewState* s) {
    auto* source = static_cast<OruListSegmentSource*>(s->source.Get());
    if (source != nullptr && source->HasPendingChanges()) {
        SegmentListener listener(s);
        source->ApplyChanges(&listener);
    }
    for (size_t i = 0; i < s->segments.size(); ++i) {
        OruListCellSource* cell = CellOf(s->segments[i]);
        if (cell != nullptr && cell->HasPendingChanges()) {
            CellListener listener(s, static_cast<int32_t>(i));
            cell->ApplyChanges(&listener);
        }
    }
}

// Parallel arrays with one entry per row, numbered across all segments in order. The same global
// number indexes all four.
struct Layout {
    std::vector<float> tops;     // by global row
    std::vector<float> heights;
    std::vector<int32_t> segmentOf;
    std::vector<int32_t> indexOf;
    float total = 0.0f;
};

// Walks every row of the list, not just those in view, so its cost grows with the total count.
// Heights 60, 40 and 60 give tops 0, 60 and 100 and a total of 160.
Layout Measure(const OruListViewState* s) {
    Layout layout;
    for (size_t seg = 0; seg < s->segments.size(); ++seg) {
        const Segment& segment = s->segments[seg];
        for (int32_t i = 0; i < segment.count; ++i) {
            float h = RowHeight(s, segment, i);
            layout.tops.push_back(layout.total);
            layout.heights.push_back(h);
            layout.segmentOf.push_back(static_cast<int32_t>(seg));
            layout.indexOf.push_back(i);
            layout.total += h;
        }
    }
    return layout;
}

// Makes the cell and then asks the cell source, or failing that the factory, for its content.
// False means that no cell could be made and out is unchanged; a row whose content came back empty
// still counts as made and is held.
bool MakeRow(OruListViewState* s, int32_t segment, int32_t index, float height, Row* out) {
    OruListView* list = s->self;
    OruWidget* cell = OruWidget::CreateBare(list);
    if (cell == nullptr) {
        return false;
    }
    cell->SetSize(OruVector4(list->GetSize().x, height, 0.0f, 0.0f));
    OruListItemRequest request;
    request.list = list;
    request.segment = segment;
    request.index = index;
    request.parent = cell;
    request.size = OruVector4(list->GetSize().x, height, 0.0f, 0.0f);
    out->segment = segment;
    out->index = index;
    out->cell = cell;
    Segment& seg = s->segments[static_cast<size_t>(segment)];
    if (OruListCellSource* source = CellOf(seg)) {
        out->key = source->GetItemKey(index);
        OruListItemRef made;
        source->GetItem(&made, request);
        // Anything other than a visualizer is dropped, leaving the row with a bare cell. The kind
        // check guards the cast on the next lines.
        if (made && made.Get()->IsKindOf(OruListVisualizer::TypeName())) {
            out->visualizer = made;
            out->item = static_cast<OruListVisualizer*>(made.Get())->GetWidget();
        }
        source->OnRowShown(index);
    } else if (s->factory != nullptr) {
        out->key = static_cast<int64_t>(OruListKeySource::Next());
        out->item = s->factory->Create(request);
        // Create runs outside code that may destroy the cell, so the cell is checked before the
        // item is announced as shown.
        if (out->item != nullptr && !cell->GetState()->destroyed) {
            s->factory->OnItemShown(out->item, request);
        }
    }
    return true;
}

// One full pass: apply changes, measure, settle the scroll offset, choose the range, release and
// make rows, then place them. Measuring has to follow the changes, because the range and the
// positions are both taken from that layout.
void UpdateList(OruListView* list) {
    OruListViewState* s = StateOf(list);
    ApplySourceChanges(s);
    Layout layout = Measure(s);
    int32_t rowCount = static_cast<int32_t>(layout.tops.size());
    float viewport = list->GetSize().y;
    // The largest offset that still fills the view: a total of 300 in a viewport of 200 gives 100.
    // Content shorter than the viewport gives 0, which holds the list at its top.
    float maxScroll = std::max(0.0f, layout.total - viewport);
    bool scrolledNow = false;
    if (s->hasScrollRequest) {
        s->hasScrollRequest = false;
        // A request for a row that does not exist is dropped without moving the list. A valid one
        // puts the row at the top edge unless maxScroll stops it first: a top of 240 with a
        // maxScroll of 100 scrolls to 100.
        if (s->scrollRow >= 0 && s->scrollRow < rowCount) {
            float target = std::min(layout.tops[static_cast<size_t>(s->scrollRow)], maxScroll);
            scrolledNow = target != s->scroll || s->scrolled;
            s->scroll = target;
        }
        s->scrolled = false;
    }
    // Clamped even without a request, since removed rows or a taller viewport may have lowered
    // maxScroll. This correction raises no scroll event.
    s->scroll = std::clamp(s->scroll, 0.0f, maxScroll);

    // The rows in view and one either side.
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t r = 0; r < rowCount; ++r) {
        float top = layout.tops[static_cast<size_t>(r)];
        float bottom = top + layout.heights[static_cast<size_t>(r)];
        // Strict comparisons leave out rows that merely touch an edge. With rows of 60, a scroll
        // of 60 and a viewport of 120, rows 1 and 2 are in view, and rows 0 to 3 are kept.
        if (bottom > s->scroll && top < s->scroll + viewport) {
            if (first < 0) {
                first = r;
            }
            last = r;
        }
    }
    s->firstShown = first;
    s->lastShown = last;
    // With nothing in view the range becomes 0 to -1, which is empty, so every held row is
    // released and none is made.
    int32_t keepFirst = first < 0 ? 0 : std::max(0, first - 1);
    int32_t keepLast = first < 0 ? -1 : std::min(rowCount - 1, last + 1);

    // Release what left the range (or was removed), then make what is missing.
    for (Row& row : s->rows) {
        // A row marked as removed maps to -1, which lies below any keepFirst, so one test covers
        // both removed rows and rows out of range.
        int32_t global = row.index < 0 ? -1 : FirstRowOf(s, row.segment) + row.index;
        if (global < keepFirst || global > keepLast) {
            ReleaseRow(s, row);
        }
    }
    s->rows.erase(std::remove_if(s->rows.begin(), s->rows.end(),
                                 [](const Row& r) { return r.cell == nullptr; }),
                  s->rows.end());
    std::vector<Row> rows;
    // Going through the range in global order leaves the rows sorted by position. A row still held
    // is moved across with its cell and item, so content that stays in view is not made again.
    for (int32_t r = keepFirst; r <= keepLast; ++r) {
        int32_t segment = layout.segmentOf[static_cast<size_t>(r)];
        int32_t index = layout.indexOf[static_cast<size_t>(r)];
        auto held = std::find_if(s->rows.begin(), s->rows.end(), [&](const Row& row) {
            return row.segment == segment && row.index == index;
        });
        if (held != s->rows.end()) {
            rows.push_back(std::move(*held));
            s->rows.erase(held);
            continue;
        }
        Row row;
        if (MakeRow(s, segment, index, layout.heights[static_cast<size_t>(r)], &row)) {
            rows.push_back(std::move(row));
        }
    }
    // Whatever no position claimed goes here, such as a second row with the same segment and
    // index.
    for (Row& leftover : s->rows) {
        ReleaseRow(s, leftover);
    }
    s->rows = std::move(rows);

    // Place the cells from the list's top edge down.
    int32_t alignV = 0;
    list->GetAlignment(nullptr, &alignV);
    // Cell positions are measured from a base that depends on the vertical alignment, with y
    // growing upwards. For a viewport of 200 the top edge is 200 with alignment 1, 0 with 2 and
    // 100 otherwise.
    float topEdge = alignV == 1 ? viewport : alignV == 2 ? 0.0f : viewport / 2.0f;
    for (Row& row : s->rows) {
        if (row.cell == nullptr || row.cell->GetState()->destroyed) {
            continue;
        }
        int32_t global = FirstRowOf(s, row.segment) + row.index;
        float top = layout.tops[static_cast<size_t>(global)];
        float height = layout.heights[static_cast<size_t>(global)];
        // The position is the cell's centre, hence the half height. With a top edge of 100, a
        // scroll of 60 and a row at 60 that is 40 high, y is 100 - 0 - 20 = 80.
        row.cell->SetPosition(OruVector4(0.0f, topEdge - (top - s->scroll) - height / 2.0f, 0.0f, 0.0f));
        row.cell->SetSize(OruVector4(list->GetSize().x, height, 0.0f, 0.0f));
        if (row.visualizer) {
            static_cast<OruListVisualizer*>(row.visualizer.Get())->OnLayout();
        }
    }
    s->dirty = false;
    // The event goes out after the rows are placed and dirty is cleared, so a change made by a
    // handler marks the list again for the next frame. It carries the first row in view, not the
    // extra row kept before it.
    if (scrolledNow) {
        OruEvent event(kOruEventScroll);
        event.words[2] = list->GetHash();
        event.words[3] = static_cast<uint32_t>(first);
        list->RaiseEvent(kOruEventScroll, &event);
    }
}

// Changes nothing, so it can be asked at any time; it looks at the list's own flags first and then
// at the sources, whose changes wait until the next UpdateList.
bool ListHasWork(const OruListView* list) {
    const OruListViewState* s = StateOf(list);
    if (s->dirty || s->hasScrollRequest) {
        return true;
    }
    auto* source = static_cast<OruListSegmentSource*>(s->source.Get());
    if (source != nullptr && source->HasPendingChanges()) {
        return true;
    }
    for (const Segment& segment : s->segments) {
        OruListCellSource* cell = CellOf(segment);
        if (cell != nullptr && cell->HasPendingChanges()) {
            return true;
        }
    }
    return false;
}

// Depth first, a list before its children, so lists nested in the rows of another list are found
// too.
void CollectLists(OruWidget* widget, std::vector<OruListView*>* out) {
    if (widget->GetKind() == OruWidgetKind::kList) {
        out->push_back(static_cast<OruListView*>(widget));
    }
    for (OruWidget* child : widget->GetState()->children) {
        CollectLists(child, out);
    }
}

std::vector<OruListView*> LiveLists() {
    std::vector<OruListView*> lists;
    for (OruPage* page : Ui().pages) {
        if (PageIsLive(page)) {
            CollectLists(page, &lists);
        }
    }
    return lists;
}

}  // namespace

// Sums the counts of the segments before this one: with counts 3, 0 and 5, segment 2 starts at row
// 3. A segment past the end gives the total number of rows.
int32_t FirstRowOf(const OruListViewState* s, int32_t segment) {
    int32_t row = 0;
    for (int32_t i = 0; i < segment && i < static_cast<int32_t>(s->segments.size()); ++i) {
        row += s->segments[static_cast<size_t>(i)].count;
    }
    return row;
}

// The segment number must be valid; the range is cut to what exists, so removing 5 at position 8
// of 10 removes 2. Held rows are only marked here, and their cells live until the next UpdateList.
void RemovePositions(OruListViewState* s, int32_t segment, int32_t position, int32_t count) {
    Segment& seg = s->segments[static_cast<size_t>(segment)];
    position = std::clamp(position, 0, seg.count);
    count = std::clamp(count, 0, seg.count - position);
    if (count == 0) {
        return;
    }
    ShiftRows(s, segment, position, count, -count);
    // Relies on heights having an entry for each position up to count; this function and
    // InsertPositions change both by the same amount.
    seg.heights.erase(seg.heights.begin() + position, seg.heights.begin() + position + count);
    seg.count -= count;
    // The current position follows its row: after removing 3 at 2, a current of 7 becomes 4, while
    // one from 2 to 4 becomes -1.
    if (seg.current >= position + count) {
        seg.current -= count;
    } else if (seg.current >= position) {
        seg.current = -1;
    }
}

void InsertPositions(OruListViewState* s, int32_t segment, int32_t position, int32_t count) {
    Segment& seg = s->segments[static_cast<size_t>(segment)];
    position = std::clamp(position, 0, seg.count);
    if (count <= 0) {
        return;
    }
    ShiftRows(s, segment, position, 0, count);
    // The -1 entries mean that no height is reported yet, so RowHeight falls back to the item size
    // or the source's metric.
    seg.heights.insert(seg.heights.begin() + position, static_cast<size_t>(count), -1.0f);
    seg.count += count;
    // A current of -1 stays as it is, because the clamped position is at least 0.
    if (seg.current >= position) {
        seg.current += count;
    }
}

bool InitListState(OruListView* list) {
    void* raw = Oru_OperatorNew(sizeof(OruListViewState));
    if (raw == nullptr) {
        return false;
    }
    // Built in place in memory from Oru_OperatorNew, so DestroyListState has to run the destructor
    // itself and return the memory with Oru_OperatorDelete.
    auto* state = new (raw) OruListViewState();
    state->self = list;
    OruWidgetAccess::SetListState(list, state);
    return true;
}

// Ends the state and clears the list's pointer to it, so a second call finds null and returns.
void DestroyListState(OruListView* list) {
    OruListViewState* s = StateOf(list);
    if (s == nullptr) {
        return;
    }
    // This drops the rows without telling sources or the factory; ReleaseListRows does that, and
    // it needs the state to exist still.
    s->rows.clear();
    // The source is told to detach while the state still holds its reference to it.
    if (auto* source = static_cast<OruListSegmentSource*>(s->source.Get())) {
        source->OnDetach(list);
    }
    s->segments.clear();
    s->source.Reset();
    // The state owns the factory and deletes it here.
    delete s->factory;
    s->factory = nullptr;
    s->~OruListViewState();
    Oru_OperatorDelete(s);
    OruWidgetAccess::SetListState(list, nullptr);
}

void ReleaseListRows(OruListView* list) {
    OruListViewState* s = StateOf(list);
    if (s == nullptr) {
        return;
    }
    s->stateFlags |= kStateTearingDown;
    // The rows are moved out first, so callbacks run by ReleaseRow see an empty list and cannot
    // disturb the vector being walked.
    std::vector<Row> rows = std::move(s->rows);
    s->rows.clear();
    for (Row& row : rows) {
        ReleaseRow(s, row);
    }
}

void FrameLists() {
    for (OruListView* list : LiveLists()) {
        // The destroyed flag is checked at each list's turn, since updating an earlier list runs
        // callbacks that may destroy a later one.
        if (!list->GetState()->destroyed && ListHasWork(list)) {
            UpdateList(list);
        } else if (!list->GetState()->destroyed) {
            // A list without work keeps its rows as they are, but its visualizers still get
            // OnLayout on every frame.
            for (Row& row : StateOf(list)->rows) {
                if (row.visualizer) {
                    static_cast<OruListVisualizer*>(row.visualizer.Get())->OnLayout();
                }
            }
        }
    }
}

// Stops at the first live list with work and applies nothing; FrameLists does the work.
bool ListsHaveWork() {
    for (OruListView* list : LiveLists()) {
        if (ListHasWork(list)) {
            return true;
        }
    }
    return false;
}

}  // namespace qelplatform


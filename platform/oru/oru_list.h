// QelOru list views and list objects (part of oru.h).
//
// A list view (class "list", OruListView) shows rows stacked from its top
// edge down. Its rows come either
// - from a data source: a segment source (OruListSegmentSource) whose
//   segments are cell sources (OruListCellSource), each row object being a
//   visualizer (OruListVisualizer) the cell source makes on request; or
// - from an item factory (OruListItemFactory) that builds one item widget per
//   position of the list's segments, whose counts the owner sets.
//
// Changes apply only on a frame: a source's queued changes are asked for
// (HasPendingChanges, ApplyChanges with the list's listener) and item widgets
// are made on the next frame, never inside an insert, so an owner that holds
// a lock of its own across an insert cannot deadlock with its factory. Only
// the rows inside the viewport, plus one either side, exist; rows that leave
// it are released (a visualizer's Release, a factory's item-released event).
// A bring-into-view request for an index at or past the row count is ignored.
//
// List objects are counted: the framework keeps the count in the object;
// OruListItemRef::AddRef and OruListItemRef::Release take and drop
// references, and the last release deletes the object (virtual destructor).
// A creator takes its first reference right after making the object. Type
// tests go by identity: each class has one type-name text, and IsKindOf
// compares the address given with its own before asking its base.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/oru/oru.h"
#include "platform/oru/oru_widget.h"
#include "platform/oru/oru_widget_kinds.h"

class OruListView;
class OruListObject;
struct OruListViewState;

// A counted reference to a list object.
class OruListItemRef {
public:
    OruListItemRef() = default;
    // Takes a reference of its own to `object` (null: empty).
    explicit OruListItemRef(OruListObject* object);
    OruListItemRef(const OruListItemRef& other);
    OruListItemRef(OruListItemRef&& other) noexcept;
    OruListItemRef& operator=(const OruListItemRef& other);
    OruListItemRef& operator=(OruListItemRef&& other) noexcept;
    ~OruListItemRef();

    static void AddRef(OruListObject* object);
    // Drops one reference; the last one deletes the object. Null: nothing.
    static void Release(OruListObject* object);
    // Segment `segment` of the list's data source as the list sees it: 0, or
    // kOruErrorNotFound (out left empty) when the list has no such segment,
    // kOruErrorInvalidArgument for a null out or list.
    static int32_t Create(OruListItemRef* out, OruListView* list, int32_t segment);

    // Replaces the object, taking a reference of its own.
    void Set(OruListObject* object);
    void Reset();
    OruListObject* Get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    OruListObject* object_ = nullptr;
};

class OruListObject {
public:
    OruListObject() = default;
    virtual ~OruListObject() = default;
    OruListObject(const OruListObject&) = delete;
    OruListObject& operator=(const OruListObject&) = delete;

    virtual bool IsKindOf(const char* typeName) const { return typeName == TypeName(); }
    virtual const char* GetTypeName() const { return TypeName(); }
    static const char* TypeName();
    int32_t GetReferenceCount() const { return references_.load(std::memory_order_acquire); }

private:
    friend class OruListItemRef;
    std::atomic<int32_t> references_{0};
};

// The option record of a segment: carried by sources and handed on to the
// list view. Default: all zero but the second flag byte, which is 1.
struct OruListSegmentOption {
    uint32_t first = 0;
    uint32_t second = 0;
    int32_t values[4] = {};
    uint8_t flag0 = 0;
    uint8_t flag1 = 1;
    uint32_t third = 0;
    uint64_t wide = 0;
    uint32_t fourth = 0;
};

// The list view's listener for a segment source's changes.
class OruListSegmentListener {
public:
    virtual int32_t GetSegmentCount() const = 0;
    virtual void SegmentsInserted(int32_t position, int32_t count) = 0;
    virtual void SegmentsRemoved(int32_t position, int32_t count) = 0;
    // `options` is valid during the call only.
    virtual void SegmentOptions(int32_t position, const OruListSegmentOption* options) = 0;

protected:
    ~OruListSegmentListener() = default;
};

// The list view's listener for one segment's rows.
class OruListChangeListener {
public:
    virtual int32_t GetCount() const = 0;
    virtual void Remove(int32_t position, int32_t count) = 0;
    virtual void Insert(int32_t position, int32_t count) = 0;

protected:
    ~OruListChangeListener() = default;
};

// Unique keys for list entries (the framework's key source).
class OruListKeySource {
public:
    static uint64_t Next();
};

// A segment source: the data source of a list view.
class OruListSegmentSource : public OruListObject {
public:
    bool IsKindOf(const char* typeName) const override {
        return typeName == TypeName() || OruListObject::IsKindOf(typeName);
    }
    const char* GetTypeName() const override { return TypeName(); }
    static const char* TypeName();

    virtual bool HasPendingChanges() const { return false; }
    virtual void ApplyChanges(OruListSegmentListener* listener) { (void)listener; }
    // Base answer for an index the source does not hold: 0.
    virtual uint64_t GetItemKey(int32_t index) const;
    // Base answer: an empty reference.
    virtual void GetItem(OruListItemRef* out, int32_t index, uintptr_t first, uintptr_t second) const;
    // Three operations the framework calls as a source is used; the base does
    // nothing.
    virtual void OnAttach(OruListView* list) { (void)list; }
    virtual void OnDetach(OruListView* list) { (void)list; }
    virtual void OnVisibleRange(int32_t firstRow, int32_t lastRow) {
        (void)firstRow;
        (void)lastRow;
    }
};

// What a list view asks a cell source or an item factory for.
struct OruListItemRequest {
    OruListView* list = nullptr;
    int32_t segment = 0;
    int32_t index = 0;
    // The cell the row's widgets go under (a bare widget of the list).
    OruWidget* parent = nullptr;
    // The row's size as the list knows it.
    OruVector4 size;
};

// A row object of a cell source.
class OruListVisualizer : public OruListObject {
public:
    bool IsKindOf(const char* typeName) const override {
        return typeName == TypeName() || OruListObject::IsKindOf(typeName);
    }
    const char* GetTypeName() const override { return TypeName(); }
    static const char* TypeName();

    // Called each frame while the row is held; the base does nothing.
    virtual void OnLayout() {}
    // The list lets the row go (before dropping its reference); the base does
    // nothing.
    virtual void Release() {}
    // The row's item widget (under the request's parent), or null.
    virtual OruWidget* GetWidget() const { return nullptr; }
};

// A cell source: one segment of a list view.
class OruListCellSource : public OruListObject {
public:
    bool IsKindOf(const char* typeName) const override {
        return typeName == TypeName() || OruListObject::IsKindOf(typeName);
    }
    const char* GetTypeName() const override { return TypeName(); }
    static const char* TypeName();

    virtual bool HasPendingChanges() const { return false; }
    virtual void ApplyChanges(OruListChangeListener* listener) { (void)listener; }
    // Base: the index itself.
    virtual int64_t GetItemKey(int32_t index) const { return index; }
    // Base: an empty reference (the row stays empty).
    virtual void GetItem(OruListItemRef* out, const OruListItemRequest& request);
    // Base: (0, 60, 0, 0): rows 60 high.
    virtual OruVector4 GetItemMetrics() const { return OruVector4(0.0f, 60.0f, 0.0f, 0.0f); }
    // Five operations the framework calls as rows come and go; the base does
    // nothing.
    virtual void OnAttach(OruListView* list) { (void)list; }
    virtual void OnDetach(OruListView* list) { (void)list; }
    virtual void OnRowShown(int32_t index) { (void)index; }
    virtual void OnRowReleased(int32_t index) { (void)index; }
    virtual void OnScrolled(int32_t firstRow) { (void)firstRow; }
};

// An item factory: builds one item widget per position (owned by the list).
class OruListItemFactory {
public:
    virtual ~OruListItemFactory() = default;
    // The item widget for the request, made under request.parent, or null
    // (the cell stays empty). The list calls it on a frame.
    virtual OruWidget* Create(const OruListItemRequest& request) = 0;
    // The three item events: an item shown, an item going away (before its
    // widgets are freed), an item updated. The base does nothing.
    virtual void OnItemShown(OruWidget* item, const OruListItemRequest& request) {
        (void)item;
        (void)request;
    }
    virtual void OnItemReleased(OruWidget* item, const OruListItemRequest& request) {
        (void)item;
        (void)request;
    }
    virtual void OnItemUpdated(OruWidget* item, const OruListItemRequest& request) {
        (void)item;
        (void)request;
    }
};

class OruListView : public OruWidget {
public:
    static const char* GetTypeName();
    bool IsKindOf(const char* typeName) const override;

    // --- data-source rows ----------------------------------------------------------
    // Makes `source` the data source (the list takes its own reference; the
    // old source is released). Null detaches. 0.
    int32_t SetDataSource(OruListSegmentSource* source);
    OruListSegmentSource* GetDataSource() const;
    int32_t GetSegmentCount() const;
    // Segment as the list sees it (borrowed), or null.
    OruListObject* GetSegment(int32_t index) const;

    // --- factory rows -------------------------------------------------------------
    // Installs the item factory (owned; the old one is deleted with its items).
    int32_t SetItemFactory(OruListItemFactory* factory);
    OruListItemFactory* GetItemFactory() const;
    // The size of every item of a segment (rows take its height).
    int32_t SetSegmentItemSize(int32_t segment, const OruVector4& size);
    // Settings the owner passes around the factory (carried).
    void SetSetting(int32_t value);
    void SetSegmentSetting(int32_t segment, int32_t first, int32_t second);
    // Queue positions of a segment; the count changes now, the widgets on the
    // next frame. 0, kOruErrorInvalidArgument for a position outside 0 to the
    // count, kOruErrorState in data-source mode.
    int32_t InsertItems(int32_t segment, int32_t position, int32_t count);
    int32_t RemoveItems(int32_t segment, int32_t position, int32_t count);
    int32_t RemoveAllItems(int32_t segment);
    int32_t GetItemCount(int32_t segment) const;
    // The item widget of a position, or null when it has not been made.
    OruWidget* GetItemWidget(int32_t segment, int32_t index) const;

    // --- rows held, sizes and scrolling ---------------------------------------------
    // Rows that exist now, in order: their count, key by position, item widget
    // by key (null when none).
    int32_t GetHeldRowCount() const;
    int64_t GetHeldRowKey(int32_t position) const;
    OruWidget* GetItemWidgetByKey(int64_t key) const;
    // The visualizer of an item widget, or null.
    OruListVisualizer* GetVisualizer(const OruWidget* itemWidget) const;
    // The list view holding `widget` (the widget or an ancestor being one of
    // its rows), with the row's segment, index and item widget (outputs may be
    // null); null when none.
    static OruListView* FindItem(const OruWidget* widget, int32_t* segment, int32_t* index,
                                 OruWidget** item);
    // A row's size as measured by its owner (its height is used).
    int32_t ReportItemSize(int32_t segment, int32_t index, const OruVector4& size);
    // Brings a row into view (mode 2: as the first row shown, or as near as
    // the list allows); applied on the next frame. An index at or past the
    // row count is ignored (0 answered).
    int32_t ScrollIntoView(int32_t segment, int32_t index, int32_t mode);
    // Scrolls so that row `row` (over all segments) is the first shown.
    int32_t ScrollToRow(int32_t row);
    int32_t SetCurrentIndex(int32_t segment, int32_t index);
    int32_t GetCurrentIndex(int32_t segment) const;
    // State flags (0x20: the list is being torn down) and a state field the
    // owner sets (carried).
    uint32_t GetStateFlags() const;
    void SetStateField(int32_t value);
    int32_t GetStateField() const;
    // The per-item operation (carried: the last item and argument are kept).
    int32_t ItemOperation(int32_t segment, int32_t index, uintptr_t argument);

    // Rows over all segments; first and last row shown (-1 when none); rows
    // released since the list was made.
    int32_t GetRowCount() const;
    int32_t GetFirstShownRow() const;
    int32_t GetLastShownRow() const;
    int32_t GetReleasedRowCount() const;

    OruListViewState* GetListState() const { return list_; }

protected:
    friend struct OruWidgetAccess;
    explicit OruListView(const OruIdParam& id);
    ~OruListView() override;

private:
    OruListViewState* list_ = nullptr;
};

// The driver's own list: a file list fed N rows of one row template, for the
// script command `list PARENT N`.
#include "platform/oru/script_list.h"

#include "platform/oru/oru.h"

namespace qelplatform {
namespace {

// Builds a list view fed by two nested sources: a segment source that reports a single segment,
// and the cell source held inside it, which reports the row count and makes one row object per
// request. MakeDriverList creates the list widget, checks its type and hands it the segment
// source; the cell source is reached only through that segment. Both sources start with their
// pending flag raised and drop it in ApplyChanges, and nothing raises it again, so the row count
// stays as given at construction.
constexpr uint32_t kRowTemplate = 0x27ad384a;
constexpr uint32_t kRowRoot = 0x63678fee;
constexpr float kRowHeight = 108.0f;

class DriverRow : public OruListVisualizer {
public:
    // Being noexcept, this operator may return null, and the new expression then yields null
    // without running the constructor. The null tests in MakeDriverList depend on that.
    static void* operator new(size_t size) noexcept { return Oru_OperatorNew(size); }
    static void operator delete(void* block) noexcept { Oru_OperatorDelete(block); }

    // If the template cannot be applied, widget_ stays null and GetWidget returns null.
    DriverRow(OruPlugin* plugin, OruWidget* parent) {
        if (plugin->ApplyTemplate(parent, OruIdParam(kRowTemplate)) == kOruOk) {
            widget_ = parent->FindChild(OruIdParam(kRowRoot));
        }
    }
    // Clears the pointer after destroying the widget, so a second call does nothing.
    void Release() override {
        if (widget_ != nullptr) {
            widget_->Destroy();
            widget_ = nullptr;
        }
    }
    OruWidget* GetWidget() const override { return widget_; }

private:
    OruWidget* widget_ = nullptr;
};

class DriverCells : public OruListCellSource {
public:
    static void* operator new(size_t size) noexcept { return Oru_OperatorNew(size); }
    static void operator delete(void* block) noexcept { Oru_OperatorDelete(block); }

    DriverCells(OruPlugin* plugin, int32_t rows) : plugin_(plugin), rows_(rows) {}
    bool HasPendingChanges() const override { return pending_; }
    void ApplyChanges(OruListChangeListener* listener) override {
        pending_ = false;
        // Empties the listener's range before inserting, so a repeated call does not add the rows
        // twice: with 5 rows and a count of 5 it removes 5 and inserts 5.
        listener->Remove(0, listener->GetCount());
        listener->Insert(0, rows_);
    }
    void GetItem(OruListItemRef* out, const OruListItemRequest& request) override {
        if (request.index < 0 || request.index >= rows_) {
            out->Reset();
            return;
        }
        out->Set(new DriverRow(plugin_, request.parent));
    }
    OruVector4 GetItemMetrics() const override {
        return OruVector4(kRowHeight, kRowHeight, kRowHeight, kRowHeight);
    }

private:
    OruPlugin* plugin_;
    int32_t rows_;
    bool pending_ = true;
};

class DriverSegments : public OruListSegmentSource {
public:
    static void* operator new(size_t size) noexcept { return Oru_OperatorNew(size); }
    static void operator delete(void* block) noexcept { Oru_OperatorDelete(block); }

    explicit DriverSegments(OruListCellSource* cells) : cells_(cells) {}
    bool HasPendingChanges() const override { return pending_; }
    void ApplyChanges(OruListSegmentListener* listener) override {
        pending_ = false;
        listener->SegmentsInserted(0, 1);
        OruListSegmentOption option;
        listener->SegmentOptions(0, &option);
    }
    uint64_t GetItemKey(int32_t index) const override { return index == 0 ? 1 : 0; }
    void GetItem(OruListItemRef* out, int32_t index, uintptr_t, uintptr_t) const override {
        if (index == 0) {
            // The segment's item is the cell source itself, which is how the list gets from
            // segment 0 to the rows.
            out->Set(cells_.Get());
        } else {
            out->Reset();
        }
    }

private:
    OruListItemRef cells_;
    bool pending_ = true;
};

}  // namespace

OruListView* MakeDriverList(OruPlugin* plugin, OruWidget* parent, int32_t rows) {
    OruWidget* widget = plugin->CreateTemplateWidget(parent, OruIdParam("file_list"),
                                                     OruIdParam("driver_file_list"), OruIdParam());
    // The static_cast below is unchecked, so a widget of another type must be turned away here,
    // and destroyed because it has already been created.
    if (widget == nullptr || !widget->IsKindOf(OruListView::GetTypeName())) {
        if (widget != nullptr) {
            widget->Destroy();
        }
        return nullptr;
    }
    auto* list = static_cast<OruListView*>(widget);
    list->SetSize(OruVector4(942.0f, 404.0f, 0.0f, 0.0f));
    auto* cells = new DriverCells(plugin, rows);
    OruListItemRef cellRef(cells);
    // A failed cell allocation skips the segment allocation, so the one null test below covers
    // both. Both objects are in refs by then, which leaves only the list widget to destroy.
    auto* segments = cells == nullptr ? nullptr : new DriverSegments(cells);
    OruListItemRef segmentRef(segments);
    if (segments == nullptr) {
        list->Destroy();
        return nullptr;
    }
    list->SetDataSource(segments);
    return list;
}

}  // namespace qelplatform

// List views: changes applied on a frame, the listeners, rows made and
// released as they enter and leave the viewport, factory items, scrolling.
#include <mutex>

#include "tests/platform/ui_fixture.h"

namespace uitest {
namespace {

// The widget ids are given here as numbers, while SetUp passes names; OruIdParam takes either
// form. kRowRoot is only looked up after kRowTemplate has been applied to the row's parent.
constexpr uint32_t kListPage = 0x30642470;
constexpr uint32_t kRowTemplate = 0x27ad384a;
constexpr uint32_t kRowRoot = 0x63678fee;

// Tally shared by pointer between the fixture, its cell source and the rows made from it. Rows
// write to it even from their destructor, so it has to outlive the last reference to a row.
struct Counts {
    int made = 0;
    int released = 0;
    int deleted = 0;
    std::vector<std::string> listener;
};

class TestRow : public OruListVisualizer {
  public:
    // The row is counted before the template is applied, so a failed template still counts as made
    // and leaves widget_ null, which Release and GetWidget allow for.
    TestRow(OruPlugin* plugin, OruWidget* parent, int32_t index, Counts* counts)
        : index_(index), counts_(counts) {
        ++counts_->made;
        if (plugin->ApplyTemplate(parent, OruIdParam(kRowTemplate)) == kOruOk) {
            widget_ = parent->FindChild(OruIdParam(kRowRoot));
        }
    }
    ~TestRow() override { ++counts_->deleted; }
    bool IsKindOf(const char* name) const override {
        // The comparison is by address, not by text: it matches the one static array that
        // TypeName() returns. Names of other types are passed on to the base class.
        return name == TypeName() || OruListVisualizer::IsKindOf(name);
    }
    static const char* TypeName() {
        static const char kName[] = "test_row";
        return kName;
    }
    // Counted apart from deletion: the list lets go of a row here, while the destructor runs when
    // the last reference goes. Nulling widget_ keeps a second call from destroying the widget
    // twice.
    void Release() override {
        ++counts_->released;
        if (widget_ != nullptr) {
            widget_->Destroy();
            widget_ = nullptr;
        }
    }
    OruWidget* GetWidget() const override { return widget_; }
    int32_t Index() const { return index_; }

  private:
    OruWidget* widget_ = nullptr;
    int32_t index_;
    Counts* counts_;
};

// A cell source that swaps in a new row count at the list's next update, as
// the message list's cell source does: count, remove them all, insert the new.
class TestCells : public OruListCellSource {
  public:
    TestCells(OruPlugin* plugin, Counts* counts) : plugin_(plugin), counts_(counts) {}
    void SetPending(int32_t rows) { pending_ = rows; }
    // Only a positive count is a change, so SetPending(0) asks for nothing and cannot empty the
    // list.
    bool HasPendingChanges() const override { return pending_ > 0; }
    // Each listener call is logged with its numbers, so going from 3 rows to 5 leaves "count 3",
    // "remove 0 3", "insert 0 5". Clearing pending_ at the end makes HasPendingChanges() false
    // again, so the same swap is not repeated on the next frame.
    void ApplyChanges(OruListChangeListener* listener) override {
        int32_t count = listener->GetCount();
        counts_->listener.push_back("count " + std::to_string(count));
        listener->Remove(0, count);
        counts_->listener.push_back("remove 0 " + std::to_string(count));
        listener->Insert(0, pending_);
        counts_->listener.push_back("insert 0 " + std::to_string(pending_));
        rows_ = pending_;
        pending_ = 0;
    }
    void GetItem(OruListItemRef* out, const OruListItemRequest& request) override {
        // rows_ is the count last applied, not the pending one, so an index is judged against what
        // the list has been told. Other indexes get the base class's answer.
        if (request.index < 0 || request.index >= rows_) {
            OruListCellSource::GetItem(out, request);
            return;
        }
        out->Set(new TestRow(plugin_, request.parent, request.index, counts_));
    }
    OruVector4 GetItemMetrics() const override { return OruVector4(108, 108, 108, 108); }

  private:
    OruPlugin* plugin_;
    Counts* counts_;
    int32_t rows_ = 0;
    int32_t pending_ = 0;
};

// Announces a single segment once: pending_ starts true and is cleared by the first ApplyChanges.
// Segment 0 is the cell source itself, and other indexes fall through to the base class.
class TestSegments : public OruListSegmentSource {
  public:
    explicit TestSegments(OruListCellSource* cells) : cells_(cells) {}
    bool HasPendingChanges() const override { return pending_; }
    void ApplyChanges(OruListSegmentListener* listener) override {
        pending_ = false;
        listener->SegmentsInserted(0, 1);
    }
    uint64_t GetItemKey(int32_t index) const override { return index == 0 ? 77 : 0; }
    void GetItem(OruListItemRef* out, int32_t index, uintptr_t a, uintptr_t b) const override {
        if (index == 0) {
            out->Set(cells_.Get());
        } else {
            OruListSegmentSource::GetItem(out, index, a, b);
        }
    }

  private:
    // This counted reference keeps the cell source alive for as long as the segment source lives.
    // The fixture's cells_ is a raw pointer that depends on it.
    OruListItemRef cells_;
    bool pending_ = true;
};

class ListViewTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        page_ = OpenPage(kListPage);
        OruWidget* widget = Plugin()->CreateTemplateWidget(page_, OruIdParam("file_list"),
                                                           OruIdParam("list_gui_filelist"),
                                                           OruIdParam());
        ASSERT_NE(widget, nullptr);
        list_ = static_cast<OruListView*>(widget);
        // At the default row height of 108, a viewport 404 high shows three full rows and 80 px of
        // a fourth. The row numbers expected in the tests below follow from this.
        list_->SetSize(OruVector4(942, 404, 0, 0));
        cells_ = new TestCells(Plugin(), &counts_);
        // Holds the cell source while the segment source takes its own reference. After SetUp
        // returns, only the data source given to the list keeps cells_ valid.
        OruListItemRef keep(cells_);
        OruListItemRef segments(new TestSegments(cells_));
        list_->SetDataSource(static_cast<OruListSegmentSource*>(segments.Get()));
    }
    OruPage* page_ = nullptr;
    OruListView* list_ = nullptr;
    TestCells* cells_ = nullptr;
    Counts counts_;
};

TEST_F(ListViewTest, ChangesApplyOnlyOnAFrame) {
    cells_->SetPending(3);
    EXPECT_EQ(list_->GetSegmentCount(), 0);
    EXPECT_EQ(counts_.made, 0);
    Frame();
    EXPECT_EQ(list_->GetSegmentCount(), 1);
    EXPECT_EQ(list_->GetRowCount(), 3);
    EXPECT_EQ(counts_.made, 3);
    OruListItemRef segment;
    ASSERT_EQ(OruListItemRef::Create(&segment, list_, 0), kOruOk);
    EXPECT_EQ(segment.Get(), cells_);
    // The reference still holds segment 0 from the call before. The failed lookup must empty it
    // rather than leave the old item in place.
    EXPECT_EQ(OruListItemRef::Create(&segment, list_, 1), kOruErrorNotFound);
    EXPECT_FALSE(segment);
}

TEST_F(ListViewTest, AFullSwapCostsOneRemovalAndOneInsertion) {
    cells_->SetPending(3);
    Frame();
    // Only the listener log is cleared, so it shows the second swap alone. The row counters keep
    // running, which is why made ends at 8: 3 old rows plus 5 new ones.
    counts_.listener.clear();
    cells_->SetPending(5);
    Frame();
    EXPECT_EQ(counts_.listener,
              (std::vector<std::string>{"count 3", "remove 0 3", "insert 0 5"}));
    EXPECT_EQ(counts_.released, 3) << "the old rows went";
    EXPECT_EQ(list_->GetRowCount(), 5);
    // 404 px of 108 px rows: rows 0 to 3 in view and one more below.
    EXPECT_EQ(list_->GetHeldRowCount(), 5);
    EXPECT_EQ(counts_.made, 8);
}

TEST_F(ListViewTest, RowsAreFoundByKeyItemAndWidget) {
    cells_->SetPending(3);
    Frame();
    ASSERT_EQ(list_->GetHeldRowCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        int64_t key = list_->GetHeldRowKey(i);
        EXPECT_EQ(key, i) << "the cell source's key";
        OruWidget* item = list_->GetItemWidgetByKey(key);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(list_->GetItemWidget(0, i), item);
        auto* row = static_cast<TestRow*>(list_->GetVisualizer(item));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Index(), i);
        // Starts from a widget inside the row rather than the row itself, so FindItem has to get
        // from a descendant to the list, the position and the item widget that holds it.
        OruWidget* press = item->FindChild(OruIdParam(0x380eb6deu));
        int32_t segment = -1;
        int32_t index = -1;
        OruWidget* holder = nullptr;
        EXPECT_EQ(OruListView::FindItem(press, &segment, &index, &holder), list_);
        EXPECT_EQ(segment, 0);
        EXPECT_EQ(index, i);
        EXPECT_EQ(holder, item);
        OruForwardQuery query;
        EXPECT_EQ(press->GetForwardTarget(&query), list_);
    }
    // The page lies outside the list, so no list is found; the call also shows that the three
    // output pointers may be null.
    EXPECT_EQ(OruListView::FindItem(page_, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(list_->GetItemWidgetByKey(42), nullptr);
}

TEST_F(ListViewTest, ScrollingTwoHundredRowsKeepsOnlyTheViewAndOneEitherSide) {
    cells_->SetPending(200);
    Frame();
    int32_t maxHeld = 0;
    int32_t events = 0;
    Recorder& scrolls = NewRecorder();
    list_->AddEventCallback(kOruEventScroll, new RecordingCallback(&scrolls), 0);
    for (int32_t row = 0; row < 200; ++row) {
        ASSERT_EQ(list_->ScrollToRow(row), kOruOk);
        Frame();
        maxHeld = std::max(maxHeld, list_->GetHeldRowCount());
        // Both ends are inclusive, hence the + 1. The list may hold one row more on each side, so
        // with four rows shown the limit is six.
        int32_t shown = list_->GetLastShownRow() - list_->GetFirstShownRow() + 1;
        EXPECT_LE(list_->GetHeldRowCount(), shown + 2) << "row " << row;
        // Rows made minus rows released must equal the rows held after each step; a difference
        // would mean a row was leaked or released twice.
        EXPECT_EQ(counts_.made - counts_.released, list_->GetHeldRowCount()) << "row " << row;
        ++events;
    }
    EXPECT_LE(maxHeld, 6);
    // The list stops where its last row ends at the viewport's bottom.
    EXPECT_EQ(list_->GetLastShownRow(), 199);
    // 200 rows of 108 are 21600 px high, so the furthest offset is 21600 - 404 = 21196. That falls
    // 28 px into row 196, and the viewport ends exactly with row 199.
    EXPECT_EQ(list_->GetFirstShownRow(), 196);
    EXPECT_EQ(list_->GetReleasedRowCount(), counts_.released);
    EXPECT_EQ(counts_.made, 200) << "each row made once on the way down";
    // The bound stays below 200 because some steps do not move the list: row 0 is already at the
    // top, and the last targets stop at the same end offset.
    EXPECT_GT(scrolls.codes.size(), 190u);
    (void)events;
}

TEST_F(ListViewTest, BringIntoViewPastTheRowCountIsIgnored) {
    cells_->SetPending(10);
    Frame();
    Recorder& scrolls = NewRecorder();
    list_->AddEventCallback(kOruEventScroll, new RecordingCallback(&scrolls), 0);
    // With ten rows the last valid index is 9, so 10 is the first one past the end. Such a
    // request, like one for a missing segment, returns kOruOk but must neither move the list nor
    // raise a scroll event.
    EXPECT_EQ(list_->ScrollIntoView(0, 10, 2), kOruOk);
    EXPECT_EQ(list_->ScrollIntoView(0, 99, 2), kOruOk);
    EXPECT_EQ(list_->ScrollIntoView(1, 0, 2), kOruOk);
    Frame();
    EXPECT_TRUE(scrolls.codes.empty());
    EXPECT_EQ(list_->GetFirstShownRow(), 0);
    EXPECT_EQ(list_->ScrollIntoView(0, 9, 2), kOruOk);
    Frame();
    EXPECT_EQ(scrolls.codes.size(), 1u);
    EXPECT_EQ(list_->GetLastShownRow(), 9);
}

TEST_F(ListViewTest, ReportedSizesSetTheRowHeights) {
    cells_->SetPending(10);
    Frame();
    EXPECT_EQ(list_->GetLastShownRow(), 3);
    for (int32_t i = 0; i < 10; ++i) {
        // A reported height replaces the 108 from GetItemMetrics. Unlike ScrollIntoView, this call
        // answers an index past the end with an error.
        ASSERT_EQ(list_->ReportItemSize(0, i, OruVector4(942, 40, 0, 0)), kOruOk);
    }
    EXPECT_EQ(list_->ReportItemSize(0, 10, OruVector4(942, 40, 0, 0)), kOruErrorInvalidArgument);
    Frame();
    EXPECT_EQ(list_->GetLastShownRow(), 9) << "404 px hold ten rows of 40";
}

TEST_F(ListViewTest, DestroyingTheListReleasesItsRowsAndSources) {
    cells_->SetPending(3);
    Frame();
    // list_ must not be used after this. The counters can still be read because they belong to the
    // fixture, not to the list.
    list_->Destroy();
    EXPECT_EQ(counts_.released, 3);
    EXPECT_EQ(counts_.deleted, 3) << "the rows' last references went with the list";
}

// A factory that notes whether it was called while its owner held its lock.
class LockedFactory : public OruListItemFactory {
  public:
    LockedFactory(OruPlugin* plugin, std::mutex* lock, Counts* counts)
        : plugin_(plugin), lock_(lock), counts_(counts) {}
    OruWidget* Create(const OruListItemRequest& request) override {
        if (!lock_->try_lock()) {
            ADD_FAILURE() << "the factory ran inside an insert";
            return nullptr;
        }
        // Counted before the template is applied, so made counts the calls that got this far,
        // including those that then return null.
        ++counts_->made;
        lock_->unlock();
        if (plugin_->ApplyTemplate(request.parent, OruIdParam(0x7a76831du)) != kOruOk) {
            return nullptr;
        }
        return request.parent->FindChild(OruIdParam(0x23bb7d6fu));
    }
    void OnItemReleased(OruWidget*, const OruListItemRequest&) override { ++counts_->released; }

  private:
    OruPlugin* plugin_;
    std::mutex* lock_;
    Counts* counts_;
};

TEST_F(ListViewTest, FactoryItemsAreMadeOnTheNextFrameNeverInsideAnInsert) {
    OruPage* page = OpenPage(0xe3fabbca);
    ASSERT_EQ(Plugin()->ApplyTemplate(page, OruIdParam(0x17f9d2ccu)), kOruOk);
    auto* list = static_cast<OruListView*>(page->FindChild(OruIdParam(0xbae2d3d8u)));
    ASSERT_NE(list, nullptr);
    // The factory keeps pointers to these two locals, so the test empties the list before they go
    // out of scope.
    std::mutex lock;
    Counts counts;
    list->SetItemFactory(new LockedFactory(Plugin(), &lock, &counts));
    ASSERT_EQ(list->SetSegmentItemSize(0, OruVector4(0, 80, 0, 0)), kOruOk);
    {
        // This scope must close before Frame(), because Create takes the same lock and reports a
        // failure when it cannot.
        std::lock_guard<std::mutex> hold(lock);
        for (int i = 0; i < 3; ++i) {
            // Inserting at the current count appends, so the three rounds use positions 0, 1 and
            // 2. Position 5 further down is refused because the segment then has only three items.
            ASSERT_EQ(list->InsertItems(0, list->GetItemCount(0), 1), kOruOk);
        }
        EXPECT_EQ(list->GetItemCount(0), 3) << "the count changes at once";
        EXPECT_EQ(list->GetItemWidget(0, 0), nullptr) << "the widgets on the frame";
    }
    EXPECT_EQ(counts.made, 0);
    Frame();
    EXPECT_EQ(counts.made, 3);
    ASSERT_NE(list->GetItemWidget(0, 2), nullptr);
    EXPECT_EQ(list->InsertItems(0, 5, 1), kOruErrorInvalidArgument);
    ASSERT_EQ(list->RemoveAllItems(0), kOruOk);
    Frame();
    // Removal also reaches the factory by the frame: one OnItemReleased for each of the three
    // widgets it made.
    EXPECT_EQ(counts.released, 3);
    EXPECT_EQ(list->GetHeldRowCount(), 0);
}

}  // namespace
}  // namespace uitest

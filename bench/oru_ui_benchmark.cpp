// The framework UI's frame budget: a page change, laying out a 200-row list,
// scrolling it a row a frame, and FindChild beside a std::unordered_map.
// Each frame is 16.7 ms; the bars are an eighth of it (2 ms) for a page
// change and a list's layout, 0.5 ms a scrolled frame, and 1 us for a
// FindChild that misses. Each benchmark reports "bar_ratio": its time over
// its bar (below 1 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"

namespace {

constexpr const char* kPlugin = "hx_message_dialog_impl_plugin";
constexpr uint32_t kSendPage = 0x4b62de31;
constexpr uint32_t kListPage = 0x30642470;

OruPlugin* Plugin() {
    static OruPlugin* plugin = [] {
        OruHost_FreezeTime();
        if (OruHost_LoadPlugin(kPlugin, QEL_BENCH_RESOURCES) != kOruOk) {
            return static_cast<OruPlugin*>(nullptr);
        }
        return OruPlugin::Find(kPlugin);
    }();
    return plugin;
}

OruPage* Open(uint32_t id) {
    OruPageOption option;
    option.mode = 2;
    OruPage* page = Plugin()->CreatePage(OruIdParam(id), option);
    OruHost_Frame(1);
    return page;
}

void Close(uint32_t id) { (void)Plugin()->ClosePage(OruIdParam(id), OruPageOption()); }

// A 200-row list on the list page, made and laid out by one frame.
OruListView* MakeList200() {
    std::string answer;
    OruHost_Execute("list root 200", &answer);
    OruHost_Frame(1);
    return static_cast<OruListView*>(OruHost_FindWidget("name:driver_file_list"));
}

class LayoutCounter : public OruCallback {
  public:
    explicit LayoutCounter(int* count) : count_(count) {}
    int32_t Invoke(uint32_t, OruWidget*, OruEvent*) override {
        ++*count_;
        return 0;
    }

  private:
    int* count_;
};

void ReportBar(benchmark::State& state, std::chrono::steady_clock::duration spent,
               double barSeconds) {
    double perIteration = std::chrono::duration<double>(spent).count() /
                          static_cast<double>(state.iterations());
    state.counters["bar_ratio"] = perIteration / barSeconds;
}

// Close the open page; open the send page from its templates with 16
// destination planes, each a named button with a layout callback; run the
// frame that lays it out; render.
void BM_PageChange(benchmark::State& state) {
    if (Plugin() == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    int layouts = 0;
    std::chrono::steady_clock::duration spent{};
    (void)Open(kSendPage);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Close(kSendPage);
        OruPage* page = Open(kSendPage);
        Plugin()->ApplyTemplate(page, OruIdParam(0x14c127b0u));
        Plugin()->ApplyTemplate(page, OruIdParam(0x53a40d41u));
        Plugin()->ApplyTemplate(page->FindChild(OruIdParam(0x59699070u)), OruIdParam(0x333fd70au));
        OruWidget* row = page->FindChild(OruIdParam(0x5ddc3d13u));
        for (int i = 0; i < 16; ++i) {
            std::string id = "friend" + std::to_string(i);
            Plugin()->ApplyTemplate(row, OruIdParam(0x8d9ac876u));
            OruWidget* button = row->FindChild(OruIdParam(0xe68fcd7eu));
            button->SetName(id.c_str());
            button->AddEventCallback(kOruEventLayout, new LayoutCounter(&layouts), 0);
            row->FindChild(OruIdParam(0xef0bd861u))->SetName(("tgo_dest_plane_" + id).c_str());
            OruWidget* text = row->FindChild(OruIdParam(0xc89e7ecau));
            text->SetName(("tgo_dest_id_" + id).c_str());
            text->SetText(Oru_Utf8ToWString(id.c_str()));
        }
        OruHost_Frame(1);
        std::string render = OruHost_Render();
        benchmark::DoNotOptimize(render);
        spent += std::chrono::steady_clock::now() - start;
    }
    state.counters["layout_events"] =
        benchmark::Counter(layouts, benchmark::Counter::kAvgIterations);
    ReportBar(state, spent, 0.002);
    Close(kSendPage);
}
BENCHMARK(BM_PageChange)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Make a 200-row list from its data source and lay out the 404-px viewport.
void BM_ListLayout200(benchmark::State& state) {
    if (Plugin() == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    (void)Open(kListPage);
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        OruListView* list = MakeList200();
        spent += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        OruHost_RunOnUi([](void* w) { static_cast<OruWidget*>(w)->Destroy(); }, list);
        state.ResumeTiming();
    }
    ReportBar(state, spent, 0.002);
    Close(kListPage);
}
BENCHMARK(BM_ListLayout200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Scroll the 200 rows one row a frame, top to bottom.
void BM_ListScroll(benchmark::State& state) {
    if (Plugin() == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    (void)Open(kListPage);
    OruListView* list = MakeList200();
    int32_t row = 0;
    int32_t heldMax = 0;
    int32_t visibleMax = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        row = (row + 1) % 200;
        list->ScrollToRow(row);
        OruHost_Frame(1);
        spent += std::chrono::steady_clock::now() - start;
        heldMax = std::max(heldMax, list->GetHeldRowCount());
        visibleMax = std::max(visibleMax, list->GetLastShownRow() - list->GetFirstShownRow() + 1);
    }
    state.counters["rows_held_max"] = heldMax;
    state.counters["rows_visible_max"] = visibleMax;
    ReportBar(state, spent, 0.0005);
    Close(kListPage);
}
BENCHMARK(BM_ListScroll)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// A page of 150 widgets with distinct ids; the lookups alternate hits (ids
// of the page, found anywhere in the tree) and misses (ids not in it).
struct FindFixture {
    OruPage* page = nullptr;
    std::vector<uint32_t> hits;
    std::vector<uint32_t> misses;
    std::unordered_map<uint32_t, OruWidget*> map;

    FindFixture() {
        page = Open(kSendPage);
        std::mt19937 random(7);
        std::vector<OruWidget*> widgets{page};
        while (page->GetChildCount() > 0) {
            page->GetChild(0)->Destroy();
        }
        for (uint32_t i = 0; i < 150; ++i) {
            OruWidget* parent = widgets[random() % widgets.size()];
            uint32_t id = 0x10000000u + i * 7919u;
            OruWidget* w = OruWidget::Create(OruWidgetKind::kA, parent, OruIdParam(id));
            widgets.push_back(w);
            hits.push_back(id);
            map.emplace(id, w);
            misses.push_back(0x20000000u + i * 104729u);
        }
    }
    ~FindFixture() { Close(kSendPage); }
};

void BM_FindChild(benchmark::State& state) {
    if (Plugin() == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    FindFixture f;
    bool miss = state.range(0) == 1;
    const std::vector<uint32_t>& ids = miss ? f.misses : f.hits;
    std::vector<OruIdParam> params;
    for (uint32_t id : ids) {
        params.emplace_back(id);
    }
    size_t i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        OruWidget* found = f.page->FindChild(params[i]);
        benchmark::DoNotOptimize(found);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    if (miss) {
        ReportBar(state, std::chrono::steady_clock::now() - start, 1e-6);
    }
    state.SetLabel(miss ? "miss" : "hit");
}
BENCHMARK(BM_FindChild)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HashMapFind(benchmark::State& state) {
    if (Plugin() == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    FindFixture f;
    bool miss = state.range(0) == 1;
    const std::vector<uint32_t>& ids = miss ? f.misses : f.hits;
    size_t i = 0;
    for (auto _ : state) {
        auto it = f.map.find(ids[i]);
        benchmark::DoNotOptimize(it);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    state.SetLabel(miss ? "miss" : "hit");
}
BENCHMARK(BM_HashMapFind)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();

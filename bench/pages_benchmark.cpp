// The pages' costs in a frame's budget (16.7 ms a frame):
// - BM_BarePageChange: the get-data page's template created, built by one
//   frame and closed through the framework alone; BM_GetDataPageChange: the
//   same page opened through the page registry to its RequestStart and
//   closed. The bar: within 1.5 times the bare change ("ratio_to_bare") and
//   under 2 ms ("bar_ratio", time over 2 ms).
// - BM_RvtCallsOnly: the graphics calls of one user-panel draw (three
//   uniforms, the colour, three textures, the stream) issued directly;
//   BM_EffectDraw: the user-panel effect's Draw of three textures. The bar:
//   within 3 times the calls alone ("ratio_to_rvt").
// - BM_HxCheck16: a destination check of 16 ids on a one-worker queue over
//   scripted identity services, queued to finished.
// Each pair runs in this order in one process, the second reporting its
// ratio to the first.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

#include "common/observable.h"
#include "common/shared_ref.h"
#include "core/dialog_globals.h"
#include "core/dialog_plugin.h"
#include "core/image_cache.h"
#include "core/image_job_queue.h"
#include "core/image_queue_gate.h"
#include "pages/app/common/src/activity_panel/activity_panel_effects.h"
#include "pages/get_data_gui.h"
#include "pages/job_hx_check.h"
#include "pages/page_library.h"
#include "platform/oru/oru_host.h"
#include "platform/rvt/rvt.h"
#include "tools/pagetool/scripted_hx_services.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPageBarNs = 2e6;

double g_rvtNs = 0;

bool Ready() {
    static const bool ready = [] {
        OruHost_FreezeTime();
        return OruHost_LoadPlugin(core::kDialogPluginName, QEL_BENCH_RESOURCES) == kOruOk &&
               core::StartImageCacheGlobals() == 0 && core::StartDialogGlobals() == 0 &&
               pages::StartPageGlobals() == 0 && core::OpenDialogImageQueue() == 0;
    }();
    return ready;
}

double NsPerIteration(Clock::duration total, benchmark::State& state) {
    return std::chrono::duration<double, std::nano>(total).count() /
           static_cast<double>(state.iterations());
}

// The get-data page's template through the framework alone: created,
// built by one frame, closed.
class BarePageChange {
  public:
    BarePageChange() {
        record_.name = OruIdParam(core::kGetDataPageId);
        record_.function = [](uintptr_t, OruPage*, uintptr_t, uintptr_t) { created_ = true; };
        option_.mode = 2;
    }
    bool Run() {
        OruPlugin* plugin = core::FindDialogPlugin();
        created_ = false;
        OruPage* page = plugin->CreatePage(record_, option_);
        if (page != nullptr) {
            page->Activate(1);
        }
        (void)OruHost_Frame(1);
        (void)plugin->ClosePage(record_.name, option_);
        return created_;
    }

  private:
    static inline bool created_ = false;
    OruPageCreateRecord record_;
    OruPageOption option_;
};

class CountingObserver : public common::ObserverInterface {
  public:
    void OnNotify(const common::Value&) override { ++count; }
    int32_t count = 0;
};

// The same page opened through the registry to its RequestStart and closed.
class GetDataPageChange {
  public:
    bool Run() {
        core::TgoGuiBase* page = pages::CreateGetDataGui(nullptr);
        page->AddObserver(&observer_);
        common::Result result;
        const int32_t before = observer_.count;
        page->Open(result, argument_);
        (void)OruHost_Frame(1);
        page->Close(result);
        delete page;
        return observer_.count == before + 1;
    }

  private:
    CountingObserver observer_;
    core::GetDataPageArgument argument_;
};

void BM_BarePageChange(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the plug-in or the globals could not be made");
        return;
    }
    BarePageChange bare;
    Clock::duration total{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool built = bare.Run();
        total += Clock::now() - start;
        if (!built) {
            state.SkipWithError("the page was not built");
            return;
        }
    }
    state.counters["bar_ratio"] = NsPerIteration(total, state) / kPageBarNs;
}
BENCHMARK(BM_BarePageChange);

// Alternates with a bare change so that both meet the same machine; the
// time reported is the get-data change's.
void BM_GetDataPageChange(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the plug-in or the globals could not be made");
        return;
    }
    BarePageChange bare;
    GetDataPageChange page;
    Clock::duration pageTotal{};
    Clock::duration bareTotal{};
    for (auto _ : state) {
        auto start = Clock::now();
        const bool bareBuilt = bare.Run();
        bareTotal += Clock::now() - start;
        start = Clock::now();
        const bool requested = page.Run();
        const auto spent = Clock::now() - start;
        pageTotal += spent;
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
        if (!bareBuilt || !requested) {
            state.SkipWithError("no page or no RequestStart");
            return;
        }
    }
    const double ns = NsPerIteration(pageTotal, state);
    state.counters["bar_ratio"] = ns / kPageBarNs;
    state.counters["ratio_to_bare"] = ns / NsPerIteration(bareTotal, state);
}
BENCHMARK(BM_GetDataPageChange)->UseManualTime();

// One user-panel draw's worth of graphics calls.
struct DrawInputs {
    OruSurface* textures[3] = {};
    float quad[4][5] = {};
    OruGeometryElement element;
    OruVector4 param{0, 0, 400, 80};
    OruDrawItem item;

    DrawInputs() {
        const int32_t sizes[3][2] = {{64, 64}, {128, 64}, {32, 32}};
        for (int32_t i = 0; i < 3; ++i) {
            (void)OruSurface::Create(&textures[i], OruSurface::GetFrameworkContext(), sizes[i][0],
                                     sizes[i][1]);
        }
        element.vertexData = quad;
        item.elements = &element;
        item.elementCount = 1;
        item.vertexCount = 4;
        item.textures = textures;
        item.textureCount = 3;
        item.effectParam = &param;
    }
    ~DrawInputs() {
        for (OruSurface* t : textures) {
            if (t != nullptr) {
                t->Release();
            }
        }
    }
};

void BM_RvtCallsOnly(benchmark::State& state) {
    DrawInputs in;
    RvtUniformBuffer buffer{1};
    RvtContext gpu{1};
    RvtUniformHandle mvp{"MVP", 2, 16};
    RvtUniformHandle region0{"Region0", 2, 4};
    RvtUniformHandle region1{"Region1", 2, 4};
    RvtUniformHandle color{"Color", 2, 4};
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float four[4] = {0, 0, 1, 1};
    Clock::duration total{};
    for (auto _ : state) {
        const auto start = Clock::now();
        (void)Rvt_SetUniformData(&buffer, &mvp, 0, 16, matrix);
        (void)Rvt_SetUniformData(&buffer, &region0, 0, 4, four);
        (void)Rvt_SetUniformData(&buffer, &region1, 0, 4, four);
        (void)Rvt_SetUniformData(&buffer, &color, 0, 4, four);
        for (uint32_t unit = 0; unit < 3; ++unit) {
            (void)Rvt_SetFragmentTexture(&gpu, unit, in.textures[unit]->GetTexture());
        }
        (void)Rvt_SetVertexStream(&gpu, 0, in.quad, 20);
        total += Clock::now() - start;
    }
    g_rvtNs = NsPerIteration(total, state);
}
BENCHMARK(BM_RvtCallsOnly);

void BM_EffectDraw(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the plug-in or the globals could not be made");
        return;
    }
    pages::CreateActivityPanelShaders();
    const OruSharedRef<pages::ActivityUserPanelEffect> effect =
        *pages::GetActivityUserPanelEffect();
    if (!effect) {
        state.SkipWithError("no effect");
        return;
    }
    DrawInputs in;
    Clock::duration total{};
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(effect->Draw(in.item));
        total += Clock::now() - start;
    }
    pages::ReleaseActivityPanelShaders();
    if (g_rvtNs > 0) {
        state.counters["ratio_to_rvt"] = NsPerIteration(total, state) / g_rvtNs;
    }
}
BENCHMARK(BM_EffectDraw);

void BM_HxCheck16(benchmark::State& state) {
    pagetool::ScriptedHxServices script;
    pagetool::InstallScriptedHxServices(&script);
    common::DestinationList list;
    for (int i = 0; i < 16; ++i) {
        const std::string id = "friend" + std::to_string(i);
        list.GetVector().PushBack(common::Destination(OruString(id.c_str()), OruString()));
    }
    OruJobQueueOption option;
    option.workerCount = 1;
    OruJobQueue queue(core::kImageJobQueueName, &option);
    for (auto _ : state) {
        OruSharedRef<core::TgoHxCheckJobInterface> job =
            common::MakeSharedRef<core::TgoHxCheckJobInterface>(new pages::QelTgoJobHxCheck(list));
        job->SetSelfReference(job);
        const OruSharedRef<OruJob> queued(job);
        if (queue.Enqueue(&queued) != kOruOk || queue.WaitAll(10'000'000) != kOruOk ||
            job->GetDestinations().GetVector()[15].GetLabel().IsEmpty()) {
            state.SkipWithError("the check did not resolve");
            break;
        }
    }
    pagetool::UninstallScriptedHxServices();
}
BENCHMARK(BM_HxCheck16);

}  // namespace

BENCHMARK_MAIN();

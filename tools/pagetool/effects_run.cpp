/*
 * Builds a page with one textured plane, puts an activity-panel effect on the plane's drawable and
 * prints the graphics calls that one frame then makes. The order matters: set-ups run before the
 * attach and tear-downs after it, and the log is cleared just before the frame, so the output
 * shows the drawing in the state the tear-downs left. Each log entry goes through Translate, which
 * rewrites it, or drops it by returning an empty string.
 */
#include "tools/pagetool/effects_run.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "core/dialog_plugin.h"
#include "pages/app/common/src/activity_panel/activity_panel_effects.h"
#include "platform/oru/oru_host.h"
#include "platform/rvt/rvt_log.h"
#include "tools/pagetool/stand_in.h"

namespace pagetool {
namespace {

// The reference that Create hands out is dropped whether or not SetImage succeeded, so the outcome
// is kept in ok until after the Release. False means that either step failed.
bool SetTexture(OruWidget* plane, OruPlugin* plugin, int32_t index, int32_t width, int32_t height) {
    OruSurface* surface = nullptr;
    if (OruSurface::Create(&surface, plugin->GetImageContext(), width, height) != kOruOk) {
        return false;
    }
    const bool ok = plane->SetImage(surface, index, 0) == kOruOk;
    surface->Release();
    return ok;
}

const char* SlotsText(const pages::ActivityPanelState& s) {
    // Adds up the six slots: 6 is full, 0 is empty, and 1 to 5 are partial.
    const int held = s.vertexProgram + s.panelFragmentProgram + s.userPanelFragmentProgram +
                     s.panelEffect + s.userPanelEffect + s.blankTexture;
    return held == 6 ? "full" : held == 0 ? "empty" : "partial";
}

// The log line of one graphics call in pagetool's words; empty for the
// framework's own bind and unbind lines.
std::string Translate(const std::string& entry) {
    // The entry is split at white space and its first word picks the branch. A kind without a
    // branch writes nothing, which gives the empty string the caller skips.
    std::istringstream in(entry);
    std::string kind;
    in >> kind;
    std::ostringstream out;
    if (kind == "uniform") {
        // The first index and the count are read only to step past them: "uniform tint 0 1 0.5
        // 0.25" becomes "uniform tint 0.5 0.25".
        std::string name;
        std::string first;
        std::string count;
        in >> name >> first >> count;
        out << "uniform " << name;
        std::string value;
        while (in >> value) {
            out << " " << value;
        }
    } else if (kind == "fragment-texture" || kind == "vertex-texture") {
        std::string unit;
        std::string size;
        in >> unit >> size;
        out << (kind == "fragment-texture" ? "texture " : "vertex-texture ") << unit << " " << size;
    } else if (kind == "stream") {
        std::string stream;
        in >> stream;
        out << "stream " << stream;
    } else if (kind == "draw" || kind == "draw-indexed") {
        std::string primitive;
        std::string count;
        in >> primitive >> count;
        out << "draw " << (kind == "draw" ? "nonindexed " : "indexed ") << primitive << " "
            << count;
    }
    return out.str();
}

}  // namespace

int RunEffects(const EffectsRun& run) {
    if (!StartStandIn(run.resources, false)) {
        return 2;
    }
    OruPlugin* plugin = core::FindDialogPlugin();
    OruPageOption option;
    option.mode = 2;
    OruPage* page = plugin->CreatePage(OruIdParam("pagetool_effects"), option);
    OruWidget* plane = nullptr;
    if (page != nullptr) {
        page->Activate(1);
        (void)OruHost_Frame(1);
        plane = OruWidget::Create(OruWidgetKind::kA, page, OruIdParam("pagetool_plane"));
    }
    // A page that could not be created leaves plane null too, so this one check covers both.
    if (plane == nullptr) {
        std::printf("error the plane cannot be made\n");
        return 2;
    }
    (void)plane->SetSize(
        OruVector4(static_cast<float>(run.width), static_cast<float>(run.height), 0, 0));
    // Texture 1 is the mask and takes its size from the run. The test against 3 keeps the index
    // inside this table should textures be larger.
    const int32_t sizes[3][2] = {{64, 64}, {run.maskWidth, run.maskHeight}, {32, 32}};
    for (int32_t i = 0; i < run.textures && i < 3; ++i) {
        if (!SetTexture(plane, plugin, i, sizes[i][0], sizes[i][1])) {
            std::printf("error texture %d cannot be made\n", i);
            return 2;
        }
    }
    for (int32_t i = 0; i < run.setups; ++i) {
        pages::CreateActivityPanelShaders();
    }
    OruDrawable* drawable = plane->GetDrawable(0);
    // With noParam the bare effect is set directly, past the attach functions, and kUnit shares
    // the user effect with kUser. Otherwise the attach function runs first and a given parameter
    // is set after it, so the given one is the last to be set.
    if (run.noParam) {
        const OruSharedRef<OruDrawEffect> effect =
            run.effect == EffectsRun::Effect::kPanel
                ? OruSharedRef<OruDrawEffect>(*pages::GetActivityPanelEffect())
                : OruSharedRef<OruDrawEffect>(*pages::GetActivityUserPanelEffect());
        (void)OruWidget::SetEffect(drawable, effect);
    } else {
        switch (run.effect) {
            case EffectsRun::Effect::kPanel:
                pages::AttachActivityPanelEffect(drawable);
                break;
            case EffectsRun::Effect::kUser:
                pages::AttachActivityUserPanelEffect(drawable);
                break;
            case EffectsRun::Effect::kUnit:
                pages::AttachActivityUserPanelEffectUnit(drawable);
                break;
        }
        if (run.hasParam) {
            (void)OruWidget::SetEffectParam(drawable, run.param);
        }
    }
    for (int32_t i = 0; i < run.teardowns; ++i) {
        pages::ReleaseActivityPanelShaders();
    }
    // Drops whatever has been logged so far, so that only the calls of the next frame are printed.
    RvtLog_Clear();
    (void)OruHost_Frame(1);
    const pages::ActivityPanelState state = pages::GetActivityPanelState();
    std::printf("use-count %d slots %s\n", state.useCount, SlotsText(state));
    for (const std::string& entry : RvtLog_Get()) {
        const std::string line = Translate(entry);
        if (!line.empty()) {
            std::printf("%s\n", line.c_str());
        }
    }
    (void)plugin->ClosePage(OruIdParam("pagetool_effects"), option);
    (void)OruHost_Frame(1);
    StopStandIn();
    return 0;
}

}  // namespace pagetool

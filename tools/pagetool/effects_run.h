// pagetool's effect runs: the activity-panel set-ups, one attach operation
// on a plane of a page, tear-downs, then one frame of the framework, whose
// drawing calls the effect's Draw; the graphics library's log of that frame
// is what is printed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/oru/oru.h"

namespace pagetool {

struct EffectsRun {
    enum class Effect { kPanel, kUser, kUnit } effect = Effect::kUser;
    // Set after the attach operation; none: the effect is attached without
    // a parameter.
    bool hasParam = false;
    bool noParam = false;
    OruVector4 param;
    int32_t width = 400;
    int32_t height = 80;
    int32_t maskWidth = 128;
    int32_t maskHeight = 64;
    // The plane's first N textures: 64 x 64, the mask, 32 x 32.
    int32_t textures = 3;
    int32_t setups = 1;
    int32_t teardowns = 0;
    std::string resources;
};

// Prints "use-count N slots full|empty|partial", then per graphics call of
// the frame "uniform NAME v...", "texture UNIT WxH|none", "stream N",
// "draw nonindexed|indexed PRIM COUNT". Returns 0, or 2 when the page or the
// plane cannot be made.
int RunEffects(const EffectsRun& run);

}  // namespace pagetool

#include "core/module_globals.h"

#include "common/module_global.h"
#include "core/trace.h"
#include "platform/oru/oru.h"

namespace core {

namespace {

// In the order of building; objects that later ones use come first.
constexpr common::ModuleGlobalEntry kModuleGlobals[] = {
    {"trace", &StartTraceGlobals},
};

}  // namespace

int32_t StartModuleGlobals() {
    return common::StartModuleGlobalList(
        kModuleGlobals, static_cast<int32_t>(sizeof kModuleGlobals / sizeof kModuleGlobals[0]));
}

void StopModuleGlobals() {
    Oru_RunExitHandlers();
}

}  // namespace core

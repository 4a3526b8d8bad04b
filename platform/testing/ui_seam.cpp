#include "platform/testing/ui_seam.h"

#include "platform/commongui/commongui_internal.h"
#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"
#include "platform/oru/surface_bridge.h"
#include "platform/oru/ui_internal.h"

namespace qeltest {

void FailNextTemplates(uint32_t count) {
    OruHost_RunOnUi([](void* n) { qelplatform::Ui().failTemplates = *static_cast<uint32_t*>(n); },
                    &count);
}

void FailNextSurfaces(uint32_t count) { qelplatform::FailSurfaceCreates(count); }

void FailNextPageCreates(uint32_t count) {
    OruHost_RunOnUi([](void* n) { qelplatform::Ui().failPages = *static_cast<uint32_t*>(n); },
                    &count);
}

void FailNextDialogCreates(uint32_t count) {
    OruHost_RunOnUi([](void* n) { qelplatform::FailDialogCreates(*static_cast<uint32_t*>(n)); },
                    &count);
}

bool DestroyPageAsFramework(const char* plugin, const OruIdParam& name) {
    struct Work {
        const char* plugin;
        const OruIdParam* name;
        bool found;
    } work{plugin, &name, false};
    OruHost_RunOnUi(
        [](void* raw) {
            auto* w = static_cast<Work*>(raw);
            OruPlugin* p = OruPlugin::Find(w->plugin);
            // An unknown plug-in gives no page, so the answer stays false.
            OruPage* page = p == nullptr ? nullptr
                                         : qelplatform::FindOpenPage(p, w->name->GetHash(),
                                                                     w->name->GetName());
            if (page != nullptr) {
                w->found = true;
                page->Destroy();
            }
        },
        &work);
    return work.found;
}

// A count of 0 ends each kind of failure; a new kind needs its line here too.
void ResetUiFaults() {
    FailNextTemplates(0);
    FailNextPageCreates(0);
    FailNextDialogCreates(0);
    FailNextSurfaces(0);
}

}  // namespace qeltest

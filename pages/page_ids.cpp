/*
 * Maps each page class to its fixed hash and page id. The ids come from a prebuilt global once
 * StartPageIdGlobals has run, and are made on the spot before that.
 */
#include "pages/page_ids.h"

#include "common/module_global.h"

namespace pages {

namespace {

// Indexed by the PageClass value, so the order must match the enum: kList is 3 and selects
// kListPageId.
constexpr uint32_t kHashes[kPageClassCount] = {
    core::kSendPageId, core::kGetDataPageId, core::kInvitationConfirmPageId,
    core::kListPageId, core::kMsgToPageId,
};

struct PageIds {
    OruIdParam ids[kPageClassCount];

    PageIds() {
        for (int32_t i = 0; i < kPageClassCount; ++i) {
            ids[i] = OruIdParam(kHashes[i]);
        }
    }
};

common::ModuleGlobal<PageIds> g_ids;

}  // namespace

uint32_t PageIdHash(PageClass page) {
    return kHashes[static_cast<int32_t>(page)];
}

void GetStaticPageId(PageClass page, OruIdParam& out) {
    if (g_ids.IsBuilt()) {
        out = g_ids.Get().ids[static_cast<int32_t>(page)];
    } else {
        out = OruIdParam(PageIdHash(page));
    }
}

int32_t StartPageIdGlobals() {
    return g_ids.Build();
}

}  // namespace pages

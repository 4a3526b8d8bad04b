// The static page id of each framework page class: {empty name, the class's
// fixed hash}, built at module start (StartPageIdGlobals) and released at
// module stop. The page registry and the GUI owner key pages by the hash.
#pragma once

#include <cstdint>

#include "core/gui_page.h"
#include "platform/oru/oru.h"

namespace pages {

enum class PageClass : uint8_t {
    kSend,               // QelTgoSendGui
    kGetData,            // TgoGetDataGui
    kInvitationConfirm,  // TgoInvitatoinConfirmGui
    kList,               // QelTgoListGui
    kMsgTo,              // QelTgoMsgToGui
};
inline constexpr int32_t kPageClassCount = 5;

// The class's fixed hash.
uint32_t PageIdHash(PageClass page);
// Fills `out` with the class's page id (the same id before the globals are
// built).
void GetStaticPageId(PageClass page, OruIdParam& out);

// Builds the ids, their release registered for module stop. 0 or the code.
[[nodiscard]] int32_t StartPageIdGlobals();

}  // namespace pages

// The page library's face to the module: its module globals and the page
// factory entries it fills.
#pragma once

#include <cstdint>

namespace pages {

// Builds the pages' module globals (the static page ids, the activity-panel
// slots), each released at module stop through the framework's exit
// handlers. 0, or the first failure (what was built stays registered).
[[nodiscard]] int32_t StartPageGlobals();

// Fills the core's page factory with what this library builds: the get-data
// page, the message dialog, the destination check job and the activity-panel
// set-up and release. The other entries are left as they are.
void InstallPages();

}  // namespace pages

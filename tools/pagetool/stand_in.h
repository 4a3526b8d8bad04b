// What every pagetool run stands on: the frozen clock, the dialog's plug-in
// loaded from its resources, and the module globals the run needs; and
// their release at the end.
#pragma once

#include <string>

namespace pagetool {

// The page runs need the registry (the dialog core's globals); the effect
// runs only the pages' own. False after printing "error ...".
bool StartStandIn(const std::string& resources, bool withDialogCore);
// Runs the module globals' release and unloads the plug-in.
void StopStandIn();

}  // namespace pagetool

// The requests the dialog makes of the system shell through its framework
// plug-in (1 finish, 2 friend list, 3 log list): the host loads the plug-in,
// watches its requests and waits for the first.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Loads the dialog's plug-in (with `resources`, "" for none) and starts
// watching its requests. 0 or the framework's code.
int32_t LoadDialogPlugin(const std::string& resources);
void UnloadDialogPlugin();
// Waits at most timeoutMs for the first request; its code, or 0.
int32_t WaitForRequest(uint32_t timeoutMs);
// The first request seen so far, or 0.
int32_t FirstRequest();

}  // namespace host

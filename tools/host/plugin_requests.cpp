/*
 * Keeps the first non-zero request code the dialog's plug-in sends to the host. The handler stores
 * it under the lock and wakes waiting threads; later codes leave it unchanged.
 */
#include "tools/host/plugin_requests.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/dialog_plugin.h"
#include "platform/oru/oru_host.h"

namespace host {

namespace {

std::mutex g_lock;
std::condition_variable g_arrived;
int32_t g_first = 0;

void OnRequest(OruPlugin*, int32_t code, void*) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_first == 0) {
        g_first = code;
    }
    g_arrived.notify_all();
}

}  // namespace

int32_t LoadDialogPlugin(const std::string& resources) {
    // The handler goes in before the load, so a request made while the plug-in loads is not
    // missed.
    OruHost_SetPluginRequestHandler(&OnRequest, nullptr);
    return OruHost_LoadPlugin(core::kDialogPluginName, resources.empty() ? nullptr : resources.c_str());
}

void UnloadDialogPlugin() {
    (void)OruHost_UnloadPlugin(core::kDialogPluginName);
    OruHost_SetPluginRequestHandler(nullptr, nullptr);
}

int32_t WaitForRequest(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(g_lock);
    // The predicate is tested before sleeping, so a code that came earlier returns at once.
    g_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [] { return g_first != 0; });
    return g_first;
}

int32_t FirstRequest() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_first;
}

}  // namespace host

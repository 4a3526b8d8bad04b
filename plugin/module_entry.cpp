// The module's entries: module_start and module_stop, the export table of
// "QelHxMessageDialogPlugin" and, in the script build, the two entries that
// drive the recording pages.
#include <atomic>
#include <cstring>
#include <string>

#include "common/framework_object.h"
#include "core/dialog_factories.h"
#include "core/plugin_exports.h"
#include "mailer/mailer_proxy_interface.h"
#include "plugin/module_abi.h"
#include "plugin/module_globals.h"
#include "platform/oru/oru.h"
#include "tools/host/script_pages/script_pages.h"
#ifndef QEL_SCRIPT_PAGES
#include "pages/page_library.h"
#endif

#define QEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QelPluginExport g_exports[core::kPluginExportCount];
QelPluginLibrary g_library;

void InstallFactories() {
    core::MailerProxyFactory mailerFactory;
    mailerFactory.create = &mailer::CreateMailerProxy;
    mailerFactory.destroy = &mailer::DestroyMailerProxy;
    core::SetMailerProxyFactory(mailerFactory);
    // The recording pages stand for the pages not built yet; the real
    // module's page library replaces those it builds.
    script_pages::InstallScriptPages();
#ifndef QEL_SCRIPT_PAGES
    pages::InstallPages();
#endif
}

#ifdef QEL_SCRIPT_PAGES
// A script call run on the UI thread: the line in, the dump or the answer
// out. Shared by the poster and the call, the last of the two frees it, so a
// call that outlasts the wait still finds its record.
struct ScriptCall : common::FrameworkObject {
    std::string line;
    std::string dump;
    bool taken = false;
    void (*run)(ScriptCall*) = nullptr;
    std::atomic<int32_t> refs{2};

    void Drop() {
        if (refs.fetch_sub(1) == 1) {
            delete this;
        }
    }
};

// Runs the call on the UI thread (at once when on it, or when no UI thread
// runs) and waits for it, at most 10 seconds. False when it did not finish.
bool RunOnUi(ScriptCall* call) {
    if (OruUiThread_IsCurrent()) {
        call->run(call);
        call->Drop();
        return true;
    }
    if (OruCallQueue::MainQueue()->Post(
            [](void* c) {
                ScriptCall* s = static_cast<ScriptCall*>(c);
                s->run(s);
                s->Drop();
            },
            call, "script") != kOruOk) {
        call->run(call);
        call->Drop();
        return true;
    }
    return OruCallQueue::MainQueue()->Flush(10000000) == kOruOk;
}
#endif

}  // namespace

QEL_MODULE_EXPORT int32_t module_start(size_t, const void*) {
    int32_t rc = plugin::StartModuleGlobals();
#ifndef QEL_SCRIPT_PAGES
    if (rc == 0) {
        rc = pages::StartPageGlobals();
    }
#endif
    if (rc != 0) {
        plugin::StopModuleGlobals();
        return rc;
    }
    InstallFactories();
    const core::PluginExport* exports = core::GetPluginExports();
    for (int32_t i = 0; i < core::kPluginExportCount; ++i) {
        g_exports[i] = QelPluginExport{exports[i].id, exports[i].function};
    }
    g_library = QelPluginLibrary{core::kPluginLibraryName, core::kPluginExportCount, g_exports};
    return 0;
}

QEL_MODULE_EXPORT int32_t module_stop(size_t, const void*) {
    plugin::StopModuleGlobals();
    core::SetPageFactory(core::PageFactory());
    core::SetMailerProxyFactory(core::MailerProxyFactory());
    return 0;
}

QEL_MODULE_EXPORT const QelPluginLibrary* qel_plugin_library(void) {
    return g_library.count != 0 ? &g_library : nullptr;
}

#ifdef QEL_SCRIPT_PAGES
QEL_MODULE_EXPORT int32_t qel_script_dump_pages(char* buffer, size_t size) {
    ScriptCall* call = new ScriptCall;
    if (call == nullptr) {
        return 0;
    }
    call->run = [](ScriptCall* c) {
        for (const std::string& line : script_pages::DescribeOpenPages()) {
            c->dump += line + "\n";
        }
    };
    std::string dump;
    if (RunOnUi(call)) {
        dump = call->dump;
    }
    call->Drop();
    if (buffer != nullptr && size > 0) {
        const size_t n = dump.size() < size - 1 ? dump.size() : size - 1;
        std::memcpy(buffer, dump.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int32_t>(dump.size());
}

QEL_MODULE_EXPORT int32_t qel_script_raise(const char* line) {
    ScriptCall* call = new ScriptCall;
    if (call == nullptr) {
        return 1;
    }
    call->line = line != nullptr ? line : "";
    call->run = [](ScriptCall* c) { c->taken = script_pages::Raise(c->line); };
    const bool taken = RunOnUi(call) && call->taken;
    call->Drop();
    return taken ? 0 : 1;
}
#endif

// The module as the host loads it: module_start and module_stop build and
// take down its globals from the one ordered list, again and again in one
// process, and a dialog runs through the export table in between.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>

#include "core/dialog_plugin.h"
#include "core/dialog_records.h"
#include "platform/commondialog/commondialog_host.h"
#include "platform/oru/oru_host.h"
#include "plugin/module_abi.h"
#include "tools/host/host_memory.h"

namespace {

// Looks an export up by its id and returns null if the table lacks it. The test calls the result
// at once, so each id it passes must be in the table.
void (*Find(const QelPluginLibrary* library, uint32_t id))(void) {
    for (uint32_t i = 0; i < library->count; ++i) {
        if (library->exports[i].id == id) {
            return library->exports[i].function;
        }
    }
    return nullptr;
}

TEST(ModuleRestartTest, StartStopStartRunsADialogEachTime) {
    // RTLD_NOW resolves the module's functions at load time, so a missing one fails here and not
    // in the middle of a dialog. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    void* module = dlopen(QEL_SCRIPT_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto start = reinterpret_cast<QelModuleStart>(dlsym(module, kModuleStartSymbol));
    auto stop = reinterpret_cast<QelModuleStop>(dlsym(module, kModuleStopSymbol));
    auto library = reinterpret_cast<QelPluginLibraryEntry>(dlsym(module, kPluginLibrarySymbol));
    auto dump = reinterpret_cast<QelScriptDumpPages>(dlsym(module, kScriptDumpSymbol));
    ASSERT_TRUE(start != nullptr && stop != nullptr && library != nullptr && dump != nullptr);
    // Nothing but the module's entries is visible.
    EXPECT_EQ(dlsym(module, "_ZN4core10PluginOpenEv"), nullptr);

    host::LowMemory memory;
    uint8_t* area = memory.Allocate(core::kWorkAreaSize);
    // Work area, UI thread and plugin are set up once, before the first start, and serve all three
    // rounds.
    ASSERT_EQ(CommonDialogHost_SetWorkArea(core::kDialogSlot, area, core::kWorkAreaSize), 0);
    ASSERT_EQ(OruUiThread_Start(), kOruOk);
    ASSERT_EQ(OruHost_LoadPlugin(core::kDialogPluginName, nullptr), kOruOk);
    // Globals that a stop failed to take down, or that a start failed to build anew, would show
    // from the second round on.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(start(0, nullptr), 0);
        const QelPluginLibrary* table = library();
        ASSERT_NE(table, nullptr);
        EXPECT_STREQ(table->name, "QelHxMessageDialogPlugin");
        ASSERT_EQ(table->count, 5u);
        // Strictly rising ids also rule out duplicates.
        for (uint32_t i = 1; i < table->count; ++i) {
            EXPECT_LT(table->exports[i - 1].id, table->exports[i].id);
        }
        // Clears what the previous round left in the area. The mode is written before the open
        // call, so that the dialog starts as a list.
        std::memset(area, 0, core::kWorkAreaSize);
        core::StoreU32(area + core::DialogParam::kModeOffset, core::kModeList);
        Find(table, 0x30A03EE4u)();  // open
        Find(table, 0xC80065AAu)();  // wake up
        char pages[256] = {};
        (void)dump(pages, sizeof pages);
        // An rfind limited to position 0 is a prefix test: the dump must begin with the list page,
        // whatever follows.
        EXPECT_EQ(std::string(pages).rfind("page list ", 0), 0u) << pages;
        Find(table, 0x618894C6u)();  // finish
        Find(table, 0x47DA49ABu)();  // shut down
        Find(table, 0x62ED2200u)();  // nop
        // The stop comes after finish and shut down, and must report success each time so that the
        // next start begins afresh.
        EXPECT_EQ(stop(0, nullptr), 0);
    }
    (void)OruHost_UnloadPlugin(core::kDialogPluginName);
    (void)OruUiThread_Stop();
    (void)CommonDialogHost_SetWorkArea(core::kDialogSlot, nullptr, 0);
}

}  // namespace

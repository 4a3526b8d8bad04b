// The exported library "QelHxMessageDialogPlugin": the five functions the
// common-dialog host calls, on its own thread, in the order open, wake up
// (any number of times), finish, shut down. None takes an argument or
// returns a value; the host learns the outcome from the work area.
#pragma once

#include <cstdint>

namespace core {

inline constexpr const char* kPluginLibraryName = "QelHxMessageDialogPlugin";

// Reads the work area, builds the working message and opens the controller.
// A send request with a subject whose body is longer than 512 units is
// refused (finish code 0x80020403, nothing opened); a dialog that cannot be
// opened writes result code -1 and finish code 0x80102C00.
void PluginOpen();
// The controller's wake-up.
void PluginWakeUp();
// Writes the result part and the status word, then resets the page registry.
void PluginFinish();
// Writes the destinations and the body back and tears the controller down.
void PluginShutdown();
void PluginNop();

struct PluginExport {
    uint32_t id;
    void (*function)();
};

// The export table, in ascending order of the ids: 0x30A03EE4 open,
// 0x47DA49AB shut down, 0x618894C6 finish, 0x62ED2200 nop, 0xC80065AA wake up.
inline constexpr int32_t kPluginExportCount = 5;
const PluginExport* GetPluginExports();

}  // namespace core

// What the module shows the host: its start and stop entries and the one C
// symbol through which the host reaches the export table of the library
// "QelHxMessageDialogPlugin" ({id, function} in ascending order of the id).
// The script build adds two entries the host uses to drive its recording
// pages. Nothing else is exported.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct QelPluginExport {
    uint32_t id;
    void (*function)(void);
};

struct QelPluginLibrary {
    const char* name;
    uint32_t count;
    const QelPluginExport* exports;
};

// Builds the module's globals from its ordered start list and fills the page
// and mailer factories; 0, or the first failure (what was built is torn down
// again). A start after a stop builds everything anew.
typedef int32_t (*QelModuleStart)(size_t argumentSize, const void* argument);
// Destroys the globals, the last built first; 0.
typedef int32_t (*QelModuleStop)(size_t argumentSize, const void* argument);
// The library's export table; valid while the module is loaded.
typedef const QelPluginLibrary* (*QelPluginLibraryEntry)(void);

// Script build only. Writes one line per open page ("page ...", each ended
// by a line feed) into `buffer` (at most size - 1 bytes and a NUL) and
// answers the length the whole dump needs. Runs on the UI thread.
typedef int32_t (*QelScriptDumpPages)(char* buffer, size_t size);
// Script build only. Raises the event of a script word ("submit", "add ID",
// ...) on the open page that takes it: 0, or 1 when no page takes it.
typedef int32_t (*QelScriptRaise)(const char* line);

}  // extern "C"

// The names the host looks up.
inline constexpr const char* kModuleStartSymbol = "module_start";
inline constexpr const char* kModuleStopSymbol = "module_stop";
inline constexpr const char* kPluginLibrarySymbol = "qel_plugin_library";
inline constexpr const char* kScriptDumpSymbol = "qel_script_dump_pages";
inline constexpr const char* kScriptRaiseSymbol = "qel_script_raise";

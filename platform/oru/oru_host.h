// What the host program (and tools and tests standing in for it) does to the
// framework that the module never does: load and unload plug-ins.
#pragma once

#include <cstdint>

#include "platform/oru/oru.h"

// Loads the plug-in `name` with the resources of `file` (a host path; null or
// "" for a plug-in without resources), so that OruPlugin::Find answers it.
// 0, kOruErrorInvalidArgument (null or empty name, a name over 63 or a path
// over 4095 characters), kOruErrorNotFound (the file cannot be read),
// kOruErrorBusy (already loaded), kOruErrorNoMemory (at most 8 plug-ins).
int32_t OruHost_LoadPlugin(const char* name, const char* file);
// Unloads it. 0, kOruErrorNotFound, kOruErrorBusy while surfaces of its image
// context live (the plug-in stays loaded).
int32_t OruHost_UnloadPlugin(const char* name);

// Inner state of a plug-in, and loading and unloading by name (the host face
// calls these). Not part of the module face.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/oru/oru.h"
#include "platform/oru/resource_file.h"

struct OruPlugin::State {
    std::string name;
    qelplatform::ResourceSet resources;
    std::unordered_map<uint32_t, size_t> pageIndex;
    std::unordered_map<uint32_t, size_t> templateIndex;
    std::unordered_map<uint32_t, size_t> stringIndex;
    std::unordered_map<uint32_t, size_t> imageIndex;
    std::unordered_map<std::string, size_t> stringByName;
    std::unordered_map<std::string, size_t> imageByName;
    std::unordered_map<uint32_t, const char*> resourceNames;
    std::unordered_map<const OruSurface*, const char*> imageNames;
    std::unordered_map<int32_t, float> animations;
    std::vector<OruWString> strings;
    std::vector<OruSurface*> images;  // one reference each; null when not made
};

namespace qelplatform {

// Loads the plug-in `name` from a resource file (a host path; null or "": a
// plug-in without resources) and registers it. The codes of
// OruHost_LoadPlugin (platform/oru/oru_host.h).
int32_t LoadPlugin(const char* name, const char* path);
// Destroys the plug-in's pages and forgets it. The codes of
// OruHost_UnloadPlugin.
int32_t UnloadPlugin(const char* name);

}  // namespace qelplatform

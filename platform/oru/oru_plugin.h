// OruPlugin: a framework plug-in found by name, with its image context. Part
// of platform/oru/oru.h; include that header. The host loads plug-ins
// (platform/oru/oru_host.h); the module only finds them.
#pragma once

class OruPlugin {
public:
    // The loaded plug-in of that name, or null. Any thread.
    static OruPlugin* Find(const char* name);

    const char* GetName() const { return name_; }
    // The resource file the host named when it loaded the plug-in ("" none).
    const char* GetResourceFile() const { return resourceFile_; }
    // The context its images are decoded into; lives as long as the plug-in.
    OruImageContext* GetImageContext() { return &imageContext_; }

    OruPlugin(const OruPlugin&) = delete;
    OruPlugin& operator=(const OruPlugin&) = delete;

private:
    friend struct OruPluginRegistry;
    OruPlugin() = default;
    ~OruPlugin() = default;

    char name_[64] = {};
    char resourceFile_[4096] = {};
    OruImageContext imageContext_;
};

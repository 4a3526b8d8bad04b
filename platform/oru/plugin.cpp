// The framework's plug-ins: a fixed table of slots the host fills by name.
// A slot's storage lives as long as the process, so a plug-in found before
// an unload is never a dangling pointer.
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/oru/oru.h"
#include "platform/oru/oru_host.h"

struct OruPluginRegistry {
    static constexpr int32_t kSlots = 8;

    std::mutex lock;
    OruPlugin* slots[kSlots] = {};
    bool loaded[kSlots] = {};

    static OruPluginRegistry& Instance() {
        static OruPluginRegistry registry;
        return registry;
    }

    // The loaded slot of that name, or -1 (lock held).
    int32_t IndexOf(const char* name) const {
        for (int32_t i = 0; i < kSlots; ++i) {
            if (loaded[i] && std::strcmp(slots[i]->name_, name) == 0) {
                return i;
            }
        }
        return -1;
    }

    int32_t Load(const char* name, const char* file) {
        std::lock_guard<std::mutex> hold(lock);
        if (IndexOf(name) >= 0) {
            return kOruErrorBusy;
        }
        for (int32_t i = 0; i < kSlots; ++i) {
            if (loaded[i]) {
                continue;
            }
            if (slots[i] == nullptr) {
                slots[i] = new (std::nothrow) OruPlugin;
                if (slots[i] == nullptr) {
                    return kOruErrorNoMemory;
                }
            }
            if (slots[i]->imageContext_.GetLiveSurfaceCount() != 0) {
                continue;  // images of an unloaded plug-in still live here
            }
            std::snprintf(slots[i]->name_, sizeof(slots[i]->name_), "%s", name);
            std::snprintf(slots[i]->resourceFile_, sizeof(slots[i]->resourceFile_), "%s",
                          file == nullptr ? "" : file);
            loaded[i] = true;
            return kOruOk;
        }
        return kOruErrorNoMemory;
    }

    int32_t Unload(const char* name) {
        std::lock_guard<std::mutex> hold(lock);
        const int32_t i = IndexOf(name);
        if (i < 0) {
            return kOruErrorNotFound;
        }
        if (slots[i]->imageContext_.GetLiveSurfaceCount() != 0) {
            return kOruErrorBusy;
        }
        loaded[i] = false;
        return kOruOk;
    }

    OruPlugin* Find(const char* name) {
        std::lock_guard<std::mutex> hold(lock);
        const int32_t i = IndexOf(name);
        return i < 0 ? nullptr : slots[i];
    }
};

OruPlugin* OruPlugin::Find(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return OruPluginRegistry::Instance().Find(name);
}

int32_t OruHost_LoadPlugin(const char* name, const char* file) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > 63 ||
        (file != nullptr && std::strlen(file) > 4095)) {
        return kOruErrorInvalidArgument;
    }
    if (file != nullptr && file[0] != '\0') {
        const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return kOruErrorNotFound;
        }
        ::close(fd);
    }
    return OruPluginRegistry::Instance().Load(name, file);
}

int32_t OruHost_UnloadPlugin(const char* name) {
    if (name == nullptr) {
        return kOruErrorInvalidArgument;
    }
    return OruPluginRegistry::Instance().Unload(name);
}

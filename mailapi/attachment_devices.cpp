/*
 * Decides whether an attachment path may be used, from the device name before its first colon and
 * the text after it. A caller can replace the process-wide device list; until then a fixed
 * starting list applies. IsAttachmentFilePath checks the form of the name, then the list, then the
 * rest of the path, and stops at the first check that fails. A replacement is built completely
 * before the mutex is taken, so a reader sees either the old list or the new one.
 */
#include "mailapi/attachment_devices.h"

#include "mailapi/mail_api.h"

#include <cstring>
#include <mutex>

namespace mailapi {

namespace {

// Counts the terminating NUL, so a name has at most 15 characters.
constexpr uint32_t kDeviceNameSize = 16;

const char* const kDefaultDevices[] = {"app0", "ux0", "ud0", "uma0", "imc0", "host0"};
const char* const kSystemDevices[] = {"ur0", "os0", "vs0", "vd0", "sa0", "tm0", "pd0", "wd0"};

struct DeviceList {
    uint32_t count;
    char names[kMaxAttachmentDevices][kDeviceNameSize];
    bool set;  // false: the starting list
};

// Read on callers' threads while a caller may replace it: under its mutex.
// Both are constant-initialised.
std::mutex g_lock;
DeviceList g_list{};

// The length is passed separately because in a path the name ends at the colon, not at a NUL.
bool IsDeviceName(const char* name, size_t length) {
    if (length < 1 || length >= kDeviceNameSize) {
        return false;
    }
    for (size_t k = 0; k < length; ++k) {
        const char c = name[k];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

bool IsSystemDevice(const char* name) {
    for (const char* system : kSystemDevices) {
        if (std::strcmp(name, system) == 0) {
            return true;
        }
    }
    return false;
}

bool OnList(const char* device, size_t length) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_list.set) {
        for (const char* name : kDefaultDevices) {
            // Equal lengths are required first, so "ux" does not match "ux0".
            if (std::strlen(name) == length && std::strncmp(name, device, length) == 0) {
                return true;
            }
        }
        return false;
    }
    for (uint32_t k = 0; k < g_list.count; ++k) {
        if (std::strlen(g_list.names[k]) == length &&
            std::strncmp(g_list.names[k], device, length) == 0) {
            return true;
        }
    }
    return false;
}

// No control character and no ".." component ("/" separates components;
// the platform refuses such paths too, but they are not taken here either).
bool IsPlainRest(const char* rest) {
    const char* component = rest;
    for (const char* p = rest;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\0') {
            // Tested at each "/" and at the end: "a/../b" and "a/.." are refused, while "..a"
            // passes because its component is 3 characters long.
            if (p - component == 2 && component[0] == '.' && component[1] == '.') {
                return false;
            }
            if (c == '\0') {
                return true;
            }
            component = p + 1;
        } else if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
}

}  // namespace

int32_t SetAttachmentFileDevices(const char* const* devices, uint32_t count) {
    if (count > kMaxAttachmentDevices || (devices == nullptr && count > 0)) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    DeviceList list{};
    list.set = true;
    for (uint32_t k = 0; k < count; ++k) {
        const char* name = devices[k];
        // IsDeviceName also bounds the length, so the copy below fits its 16-byte slot with the
        // NUL.
        if (name == nullptr || !IsDeviceName(name, std::strlen(name)) || IsSystemDevice(name)) {
            return MAILAPI_ERROR_INVALID_ARGUMENT;
        }
        std::memcpy(list.names[k], name, std::strlen(name) + 1);
    }
    list.count = count;
    std::lock_guard<std::mutex> hold(g_lock);
    g_list = list;
    return MAILAPI_OK;
}

void ResetAttachmentFileDevices() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_list = DeviceList{};
}

bool IsAttachmentFilePath(const char* path) {
    if (path == nullptr) {
        return false;
    }
    // The first colon splits the path; a later one belongs to the rest.
    const char* colon = std::strchr(path, ':');
    if (colon == nullptr) {
        return false;
    }
    const size_t length = static_cast<size_t>(colon - path);
    return IsDeviceName(path, length) && OnList(path, length) && IsPlainRest(colon + 1);
}

}  // namespace mailapi

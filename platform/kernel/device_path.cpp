/*
 * Turns console paths of the form "<device>:<rest>" into host paths under one root folder, and the
 * platform's open flags into those of open(2). MapDevicePath checks the device name against a
 * fixed list and a run-time table, takes the base from RootFolder, creates the device folder if
 * asked, then appends the rest piece by piece. RegisterDevice and UnregisterDevice change the
 * run-time table, which gDeviceLock guards; a name outside the fixed list must be registered
 * before its paths map. DeviceFoldersForOpen and OpenFlagsToPosix read the same flag word, one for
 * folder creation, the other for the POSIX flags.
 */
#include "platform/kernel/device_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qelplatform {

namespace {

// The storage devices of the console that the system names in its paths.
const char* const kFixedDevices[] = {"ur0", "ux0", "ud0", "uma0", "imc0", "sa0", "tm0",
                                     "vs0", "vd0", "pd0", "os0",  "app0", "host0"};

constexpr size_t kMaxRegistered = 32;
std::mutex gDeviceLock;
// A slot whose first character is NUL is free. Static storage starts zeroed, so the table starts
// empty without any set-up.
char gRegistered[kMaxRegistered][kMaxDeviceName + 1];

// Takes a length because in a path the name ends at a colon, not at a NUL. Refusing '/' and '.'
// keeps the name to a single folder below the root.
bool ValidDeviceName(const char* name, size_t length) {
    if (length == 0 || length > kMaxDeviceName) {
        return false;
    }
    for (size_t k = 0; k < length; ++k) {
        char c = name[k];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// True when the NUL-terminated `entry` is the first `length` characters of `name`.
bool SameName(const char* entry, const char* name, size_t length) {
    // The length test comes first, so "ux" does not match "ux0" and memcmp stays inside the entry.
    // A free slot has length 0 and so never matches a name that passed ValidDeviceName.
    return std::strlen(entry) == length && std::memcmp(entry, name, length) == 0;
}

// Length of a device name given with or without its colon.
size_t LengthWithoutColon(const char* name) {
    size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == ':') {
        --length;
    }
    return length;
}

// Takes gDeviceLock itself for the run-time table, so a caller must not already hold it.
bool KnownDevice(const char* name, size_t length) {
    for (const char* fixed : kFixedDevices) {
        if (SameName(fixed, name, length)) {
            return true;
        }
    }
    std::lock_guard<std::mutex> hold(gDeviceLock);
    for (const auto& entry : gRegistered) {
        if (SameName(entry, name, length)) {
            return true;
        }
    }
    return false;
}

bool MakeFolders(const char* path) {
    // Creates every folder of an absolute path, like mkdir -p.
    char work[4096];
    size_t n = std::strlen(path);
    if (n >= sizeof(work)) {
        return false;
    }
    std::memcpy(work, path, n + 1);
    // Starts at 1 so that the leading slash is not cut to an empty path, and runs up to the
    // terminator so that the last folder is made too: "/a/b" calls mkdir for "/a", then for
    // "/a/b".
    for (size_t k = 1; k <= n; ++k) {
        if (work[k] == '/' || work[k] == '\0') {
            char saved = work[k];
            work[k] = '\0';
            if (mkdir(work, 0755) != 0 && errno != EEXIST) {
                return false;
            }
            work[k] = saved;
        }
    }
    return true;
}

}  // namespace

bool RootFolder(char* out, size_t size) {
    const char* root = std::getenv("QEL_ROOT");
    int n;
    if (root != nullptr && root[0] != '\0') {
        n = std::snprintf(out, size, "%s", root);
    } else {
        const char* state = std::getenv("XDG_STATE_HOME");
        if (state != nullptr && state[0] != '\0') {
            n = std::snprintf(out, size, "%s/msgdialog", state);
        } else {
            const char* home = std::getenv("HOME");
            if (home == nullptr || home[0] == '\0') {
                return false;
            }
            n = std::snprintf(out, size, "%s/.local/state/msgdialog", home);
        }
    }
    // snprintf returns the length it wanted to write, so a result of `size` or more means the path
    // was cut.
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        return false;
    }
    // Without a trailing slash, so joins stay clean.
    while (n > 1 && out[n - 1] == '/') {
        // The bound n > 1 leaves a bare "/" alone; "/data//" becomes "/data".
        out[--n] = '\0';
    }
    return true;
}

DeviceFolders DeviceFoldersForOpen(uint32_t flags) {
    constexpr uint32_t kWrite = 0x2, kCreate = 0x200;
    return (flags & (kWrite | kCreate)) != 0 ? DeviceFolders::kCreate : DeviceFolders::kLeave;
}

bool MapDevicePath(const char* path, char* out, size_t size, DeviceFolders folders) {
    if (path == nullptr || out == nullptr || size == 0) {
        return false;
    }
    const char* colon = std::strchr(path, ':');
    if (colon == nullptr) {
        return false;
    }
    // The first colon ends the device name; later ones belong to the rest. A path such as ":x"
    // gives length 0 and is refused.
    size_t deviceLength = static_cast<size_t>(colon - path);
    if (!ValidDeviceName(path, deviceLength) || !KnownDevice(path, deviceLength)) {
        return false;
    }
    char root[4096];
    if (!RootFolder(root, sizeof(root))) {
        return false;
    }
    int n = std::snprintf(out, size, "%s/%.*s", root, static_cast<int>(deviceLength), path);
    if (n <= 0 || static_cast<size_t>(n) >= size) {
        return false;
    }
    // At this point `out` holds only "<root>/<device>", so folders named in the rest of the path
    // are not created here.
    if (folders == DeviceFolders::kCreate && !MakeFolders(out)) {
        return false;
    }
    size_t used = static_cast<size_t>(n);
    // Append each component; empty and "." components vanish, ".." is refused
    // so no path can climb out of its device.
    const char* p = colon + 1;
    while (*p != '\0') {
        while (*p == '/') {
            ++p;
        }
        const char* start = p;
        while (*p != '\0' && *p != '/') {
            ++p;
        }
        size_t length = static_cast<size_t>(p - start);
        // A trailing slash ends in an empty component with p already at the terminator, so the
        // loop then stops. "ux0:a//./b/" maps to "<root>/ux0/a/b".
        if (length == 0 || (length == 1 && start[0] == '.')) {
            continue;
        }
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            return false;
        }
        // Room for the slash, the component and the terminator: with 10 characters used, a
        // component of 3 needs a buffer of at least 15.
        if (used + 1 + length + 1 > size) {
            return false;
        }
        out[used++] = '/';
        std::memcpy(out + used, start, length);
        used += length;
        out[used] = '\0';
    }
    return true;
}

bool RegisterDevice(const char* name) {
    if (name == nullptr) {
        return false;
    }
    size_t length = LengthWithoutColon(name);
    if (!ValidDeviceName(name, length)) {
        return false;
    }
    // Must run before the lock below, since KnownDevice takes the same non-recursive mutex. A name
    // that is already known counts as success and uses no further slot.
    if (KnownDevice(name, length)) {
        return true;
    }
    std::lock_guard<std::mutex> hold(gDeviceLock);
    for (auto& entry : gRegistered) {
        if (entry[0] == '\0') {
            std::memcpy(entry, name, length);
            entry[length] = '\0';
            return true;
        }
    }
    return false;
}

void UnregisterDevice(const char* name) {
    if (name == nullptr) {
        return;
    }
    size_t length = LengthWithoutColon(name);
    std::lock_guard<std::mutex> hold(gDeviceLock);
    for (auto& entry : gRegistered) {
        // Only the run-time table is searched, so the fixed devices cannot be removed. An empty
        // name matches only free slots, which stay free.
        if (SameName(entry, name, length)) {
            entry[0] = '\0';
        }
    }
}

bool OpenFlagsToPosix(uint32_t flags, int* posixFlags) {
    constexpr uint32_t kRead = 0x1, kWrite = 0x2, kCreate = 0x200, kTruncate = 0x400;
    constexpr uint32_t kIgnored = 0x10000;
    // Unknown bits refuse the open instead of being dropped. kIgnored is accepted but adds nothing
    // to the result.
    if ((flags & ~(kRead | kWrite | kCreate | kTruncate | kIgnored)) != 0) {
        return false;
    }
    int result;
    if ((flags & kRead) != 0 && (flags & kWrite) != 0) {
        result = O_RDWR;
    } else if ((flags & kWrite) != 0) {
        result = O_WRONLY;
    } else if ((flags & kRead) != 0) {
        result = O_RDONLY;
    } else {
        return false;
    }
    if ((flags & kCreate) != 0) {
        result |= O_CREAT;
    }
    if ((flags & kTruncate) != 0) {
        // Truncating needs write access. For example 0x602 gives O_WRONLY | O_CREAT | O_TRUNC |
        // O_CLOEXEC, while 0x401 is refused.
        if ((flags & kWrite) == 0) {
            return false;
        }
        result |= O_TRUNC;
    }
    *posixFlags = result | O_CLOEXEC;
    return true;
}

}  // namespace qelplatform

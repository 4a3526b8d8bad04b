/*
 * Prepares the pair of directories for attachments: the one the service names and its local
 * counterpart on the mounted work directory. The start mounts the storage, asks the service,
 * translates the answer and makes the derived paths, in that order because each step uses the one
 * before. A failure after the mount goes through the release, which unmounts and clears the shared
 * texts. The getters hand out those static buffers, so a text becomes "" at the release.
 */
#include "mailapi/attachment_directory.h"

#include "mailapi/cancel_flags.h"
#include "mailapi/derived_paths.h"
#include "mailapi/mail_api.h"
#include "mailapi/service_records.h"
#include "mailapi/service_request.h"

#include "platform/appmgr/appmgr.h"

#include <cstring>

namespace mailapi {

namespace {

constexpr char kServicePrefix[] = "ur0:temp/attach";
constexpr size_t kServicePrefixLength = sizeof kServicePrefix - 1;
// The longest file name the derived paths add.
constexpr char kLongestDerivedName[] = "/indexIcon.png";
constexpr size_t kMountPointSize = 16;

// Set and cleared by the initialisation and terminate handlers, which never
// run at the same time.
char g_serviceDirectory[kPathSize] = {};
char g_localDirectory[kPathSize] = {};
char g_mountPoint[kMountPointSize] = {};
bool g_mounted = false;

bool IsPlainName(const char* name) {
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '/' || c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The rest keeps its leading "/": "ur0:temp/attach/0001" on the mount point "wd0:" gives
// "wd0:/0001".
int32_t BuildLocalAttachmentDirectory(const char* serviceDirectory, const char* mountPoint,
                                      char (&local)[kPathSize]) {
    local[0] = '\0';
    if (serviceDirectory == nullptr || mountPoint == nullptr ||
        std::strncmp(serviceDirectory, kServicePrefix, kServicePrefixLength) != 0 ||
        serviceDirectory[kServicePrefixLength] != '/' ||
        !IsPlainName(serviceDirectory + kServicePrefixLength + 1)) {
        return -1;
    }
    const char* rest = serviceDirectory + kServicePrefixLength;
    const size_t length = std::strlen(mountPoint) + std::strlen(rest);
    // Leaves room for the longest derived name, which has 14 characters, so the directory itself
    // can have at most 255 - 14 = 241.
    if (length + std::strlen(kLongestDerivedName) > kPathSize - 1) {
        return -1;
    }
    std::memcpy(local, mountPoint, std::strlen(mountPoint));
    std::memcpy(local + std::strlen(mountPoint), rest, std::strlen(rest) + 1);
    return 0;
}

int32_t PrepareAttachmentDirectory(int32_t processId) {
    // Drops an earlier mount first, because the new mount point overwrites the text needed to
    // unmount it.
    ReleaseAttachmentDirectory();
    char mountPoint[kMountPointSize] = {};
    if (AppMgr_MountStorage(APPMGR_MOUNT_WORK_DIRECTORY, mountPoint) != 0) {
        return MAILAPI_ERROR_GENERAL;
    }
    // Forces a terminator, whatever the mount call left in the last byte.
    mountPoint[kMountPointSize - 1] = '\0';
    std::memcpy(g_mountPoint, mountPoint, kMountPointSize);
    g_mounted = true;

    uint8_t record[kPidRecordSize];
    WritePidRecord(record, processId);
    uint8_t answer[kDirectoryAnswerSize] = {};
    uint32_t length = 0;
    char directory[kDirectoryAnswerSize];
    if (ServiceRequest(kMethodAttachmentDirectory, record, sizeof record, answer, sizeof answer,
                       kNoWorker, nullptr, &length) != MAILAPI_OK) {
        ReleaseAttachmentDirectory();
        return MAILAPI_ERROR_GENERAL;
    }
    (void)ReadDirectoryAnswer(ServiceAnswer{answer, length}, directory);
    if (BuildLocalAttachmentDirectory(directory, g_mountPoint, g_localDirectory) != 0 ||
        MakeDerivedPaths(g_localDirectory) != MAILAPI_OK) {
        ReleaseAttachmentDirectory();
        return MAILAPI_ERROR_GENERAL;
    }
    // Stored last, so the service directory stays "" until the derived paths exist.
    std::memcpy(g_serviceDirectory, directory, sizeof g_serviceDirectory);
    return MAILAPI_OK;
}

void ReleaseAttachmentDirectory() {
    // The flag keeps a repeated release from unmounting twice. The unmount needs the mount point's
    // text, so it comes before the clearing.
    if (g_mounted) {
        (void)AppMgr_UnmountStorage(g_mountPoint);
        g_mounted = false;
    }
    std::memset(g_mountPoint, 0, sizeof g_mountPoint);
    std::memset(g_serviceDirectory, 0, sizeof g_serviceDirectory);
    std::memset(g_localDirectory, 0, sizeof g_localDirectory);
    ForgetDerivedPaths();
}

const char* ServiceAttachmentDirectory() {
    return g_serviceDirectory;
}

const char* LocalAttachmentDirectory() {
    return g_localDirectory;
}

const char* WorkMountPoint() {
    return g_mountPoint;
}

}  // namespace mailapi

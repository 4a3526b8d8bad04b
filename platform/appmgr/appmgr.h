// Application manager stand-in: the mount and unmount of the mail storage and
// of the work directory; the caller's information, parameters and launches
// (appmgr_app.h).
#pragma once

#include <cstdint>

#include "platform/appmgr/appmgr_app.h"

// Mount type of an account's mail storage.
inline constexpr uint32_t APPMGR_MOUNT_MAIL_STORAGE = 102;
// Mount type of the work directory "wd0:" (the folder $QEL_ROOT/wd0), where
// the resident service hands out the mail client's per-process folders.
inline constexpr uint32_t APPMGR_MOUNT_WORK_DIRECTORY = 201;

inline constexpr int32_t APPMGR_ERROR_INVALID_ARGUMENT = static_cast<int32_t>(0x80800001u);
inline constexpr int32_t APPMGR_ERROR_NOT_SUPPORTED = static_cast<int32_t>(0x80800002u);
inline constexpr int32_t APPMGR_ERROR_NOT_MOUNTED = static_cast<int32_t>(0x80800003u);

extern "C" {

// Mounts a storage of the given type and writes its NUL-terminated mount
// point (a device text such as "mail0:", at most 15 characters) into the
// caller's 16-byte block. Answers 0 or a negative error.
int32_t AppMgr_MountStorage(uint32_t mountType, char* mountPoint);

// Unmounts a storage mounted by AppMgr_MountStorage. Answers 0 or a negative
// error.
int32_t AppMgr_UnmountStorage(const char* mountPoint);

}  // extern "C"

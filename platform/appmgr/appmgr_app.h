// Application manager stand-in: the caller's application information, its
// application parameters, and launching an application by launch text.
// Part of platform/appmgr/appmgr.h; include that header.
#pragma once

#include <cstdint>

// Size of the application-information record; the title id text is at 12
// (at most 15 characters and a NUL).
inline constexpr uint32_t APPMGR_APP_INFO_SIZE = 128;
inline constexpr uint32_t APPMGR_APP_INFO_TITLE_ID_OFFSET = 12;
inline constexpr uint32_t APPMGR_TITLE_ID_MAX = 15;

// Application parameters the dialog reads.
inline constexpr int32_t APPMGR_PARAM_CONTENT_ID = 6;
inline constexpr int32_t APPMGR_PARAM_COMMUNICATION_ID = 7;
inline constexpr int32_t APPMGR_PARAM_TITLE_NAME = 10;

inline constexpr int32_t APPMGR_ERROR_NO_SUCH_PARAM = static_cast<int32_t>(0x80800011u);
inline constexpr int32_t APPMGR_ERROR_BUFFER_TOO_SMALL = static_cast<int32_t>(0x80800012u);
inline constexpr int32_t APPMGR_ERROR_NO_SUCH_PROCESS = static_cast<int32_t>(0x80800013u);

extern "C" {

// Fills the application-information record (APPMGR_APP_INFO_SIZE bytes) of
// process `processId` (0: the calling process, or its own id). Answers 0,
// APPMGR_ERROR_INVALID_ARGUMENT for a null record or
// APPMGR_ERROR_NO_SUCH_PROCESS for another process.
int32_t AppMgr_GetAppInfo(int32_t processId, void* record);

// Copies application parameter `param` of the process as NUL-terminated
// text into `buffer` (`size` bytes). 0; APPMGR_ERROR_NO_SUCH_PARAM when the
// parameter is not set (the buffer is untouched);
// APPMGR_ERROR_BUFFER_TOO_SMALL when the text and its NUL do not fit (nothing
// is written); APPMGR_ERROR_INVALID_ARGUMENT for a null buffer or size 0.
int32_t AppMgr_GetAppParamString(int32_t processId, int32_t param, char* buffer, uint32_t size);

// Asks for the application the launch text names to be started, with the
// launch flags. The stand-in records the request (the host prints it); it
// answers 0, or APPMGR_ERROR_INVALID_ARGUMENT for a null or empty text.
int32_t AppMgr_LaunchAppByUri(uint32_t flags, const char* uri);

}  // extern "C"

// Status words of the cache store. Every entry point answers one of these;
// the file helpers add CACHE_ERROR_FILE_IO and CACHE_ERROR_EXISTS.
#pragma once

#include <cstdint>

namespace store {

using CacheStatus = int32_t;

inline constexpr CacheStatus CACHE_OK = 1;
inline constexpr CacheStatus CACHE_ERROR_INVALID_ARGUMENT =
    8;  // null handle or array, bad column, refused condition
inline constexpr CacheStatus CACHE_ERROR_UNSUPPORTED =
    0x10;  // account kind at open, section or source form
inline constexpr CacheStatus CACHE_ERROR_CANCELLED =
    0x20;  // a statement ended by the cancel check (store/cache_connection.h)
inline constexpr CacheStatus CACHE_ERROR_QUERY_FAILED =
    0x40;  // open or statement failed (busy past the bound too)
inline constexpr CacheStatus CACHE_ERROR_FILE_IO = 0x80;  // file status, read or write failed
inline constexpr CacheStatus CACHE_ERROR_NOT_FOUND =
    0x400;  // key, folder or message missing; message locked
inline constexpr CacheStatus CACHE_ERROR_EXISTS =
    0x800;  // target exists and overwriting was not asked
inline constexpr CacheStatus CACHE_ERROR_NO_MEMORY =
    0x1000;  // allocation failed, Eml statement not prepared
inline constexpr CacheStatus CACHE_ERROR_NETWORK_NOT_READY =
    0x2002;  // network platform state is not 1
inline constexpr CacheStatus CACHE_ERROR_INVALID_REQUEST =
    0x8000;  // null query, wrong kind, folder not selectable
inline constexpr CacheStatus CACHE_ERROR_DAMAGED = -1;  // the damaged flag is set

// Account kinds: only kind 4 is served.
inline constexpr uint32_t kAccountKindMail = 4;

}  // namespace store

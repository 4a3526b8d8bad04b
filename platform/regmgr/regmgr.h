// QelRegMgr: the system registry's integer keys (stand-in).
//
// Contract:
// - Keys live in categories ("/CONFIG/MAIL") and are named ("fetch_interval").
//   The stand-in knows the keys the system uses: the integer "fetch_interval"
//   under "/CONFIG/MAIL" and under "/CONFIG/HX2/WUBMSG", both 0 until written.
// - Values are kept in the key file $QEL_ROOT/registry/keys (one line per
//   key: category, name, type, value, tab-separated), made with the default
//   keys when missing; a write replaces the file whole (written aside, then
//   renamed), so a reader never sees half of it.
// - Every call answers 0 or one of the REGMGR_ERROR_* codes; outputs are
//   written only on success.
#pragma once

#include <cstdint>

inline constexpr uint32_t REGMGR_TYPE_INT = 0;
inline constexpr uint32_t REGMGR_TYPE_STRING = 1;
inline constexpr uint32_t REGMGR_TYPE_BINARY = 2;

inline constexpr int32_t REGMGR_ERROR_INVALID_ARGUMENT = static_cast<int32_t>(0x80023001u);
inline constexpr int32_t REGMGR_ERROR_NOT_FOUND = static_cast<int32_t>(0x80023002u);
inline constexpr int32_t REGMGR_ERROR_TYPE_MISMATCH = static_cast<int32_t>(0x80023003u);
inline constexpr int32_t REGMGR_ERROR_IO = static_cast<int32_t>(0x80023004u);

extern "C" {

// One key of a key-information request; `size` must be sizeof(RegMgrKeyInfo).
struct RegMgrKeyInfo {
    uint32_t size;
    const char* name;
    uint32_t type;  // filled: REGMGR_TYPE_*
    uint32_t reserved;
};

// Fills the type of each of the `count` keys of `category`.
// REGMGR_ERROR_NOT_FOUND when one of them does not exist.
int32_t RegMgr_GetKeysInfo(const char* category, RegMgrKeyInfo* keys, int32_t count);
// Reads an integer key; REGMGR_ERROR_TYPE_MISMATCH for a key of another type.
int32_t RegMgr_GetKeyInt(const char* category, const char* name, int32_t* value);
// Writes an integer key; REGMGR_ERROR_TYPE_MISMATCH for a key of another type.
int32_t RegMgr_SetKeyInt(const char* category, const char* name, int32_t value);

}  // extern "C"

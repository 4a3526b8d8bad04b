// The user's own identity as the pages read it: the HxId, and its online id
// (the record's first 16 bytes) as a NUL-terminated text, both read through
// the pages' identity services (hx_check_services.h).
#pragma once

#include <cstdint>

#include "platform/hx/hx.h"

namespace pages {

// Online ids are at most 16 characters.
inline constexpr int32_t kOnlineIdMaxChars = 16;

struct OwnIdentity {
    // 0, or the platform's code (then the identity is all zero and the
    // online id empty).
    int32_t status = 0;
    HxId id{};
    // At most 16 characters and the terminator; the record's id bytes up to
    // the first zero.
    char onlineId[kOnlineIdMaxChars + 1] = {};
};

// Reads the own identity. A failed query leaves nothing of the record it
// wrote: a page then treats the user as unknown rather than as whoever the
// record happened to hold.
OwnIdentity ReadOwnIdentity();

}  // namespace pages

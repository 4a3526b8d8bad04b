// The network platform's directory of accounts, profiles and routes, read
// from $QEL_ROOT/hx/directory (format in hx.h) and read again whenever the
// file changes (its size, time or inode). Internal to the stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hx/hx.h"

namespace qelplatform {

struct HxUserEntry {
    std::string onlineId;
    uint64_t number = 0;
    uint32_t colour = 0;
    std::string avatarUrl;
    std::string pictureUrl;
    bool hasLookupStatus = false;
    int32_t lookupStatus = 0;
    uint32_t delayMs = 0;
};

struct HxDirectory {
    std::string domain;
    std::string envLabel;
    std::string self;
    bool hasCommunicationId = false;
    std::string communicationIdText;
    uint8_t communicationIdNumber = 0;
    // "HOST:PORT:ADDR:PORT", the form of curl's connect-to entries.
    std::vector<std::string> routes;
    std::vector<HxUserEntry> users;

    const HxUserEntry* FindUser(const char* onlineId) const;
};

// The directory as it is now (a copy; empty when the file is missing). Lines
// that do not parse are skipped.
HxDirectory ReadHxDirectory();
// Parses a directory text (tests and the reader).
HxDirectory ParseHxDirectory(const std::string& text);

// The own online id: the override (QelHxState_SetSelf) or the "self" line.
std::string HxSelfOnlineId(const HxDirectory& directory);

// The identity record of a user.
void MakeHxId(const HxUserEntry& user, HxId* out);
// The online id of a record (at most 16 characters, up to its first NUL).
std::string OnlineIdOf(const HxOnlineId& record);

}  // namespace qelplatform

// MailApiMessage: a received message loaded for reading. Its source is the
// message's ".eml" file (named by `source`) or, while that file is locked,
// the copy kept in the cache database (`text`); the whole-message descriptor
// names it, the current-level descriptor names the part that
// QelWubMailApi_SelectPart descended into (the whole message at first).
//
// Two built-in instances serve the loads (flag 0 and flag 1); the flag byte
// 1 also marks a message read from the cache only, whose missing parts are
// never fetched from the service.
#pragma once

#include "mailapi/handle_table.h"
#include "mailapi/mail_api.h"
#include "mailapi/string_arena.h"

#include "mime/data_descriptor.h"

#include <cstdint>

namespace mailapi {

inline constexpr uint32_t kMessageSourceSize = 256;  // the path: 255 bytes and a NUL
inline constexpr uint32_t kMessageTextSize = 8192;   // a source kept in the database
inline constexpr uint32_t kUniqueIdSize = 17;        // 16 characters and a NUL
// Levels SelectPart may descend below the whole message.
inline constexpr uint32_t kMaxLevelDepth = 8;

struct MailApiMessage {
    uint32_t magic;  // MAILAPI_MAGIC_MESSAGE (read with ReadMagic)
    MailApiSessionHandle owner;
    char source[kMessageSourceSize];
    mime::DataDescriptor whole;  // tag 0x4001
    mime::DataDescriptor level;
    int32_t partCount;        // of the current level, once counted
    int32_t attachmentCount;  // -1 until counted
    StringArena arena;        // the accessors' answers
    uint8_t cacheOnly;        // the flag byte
    char uniqueId[kUniqueIdSize];
    char text[kMessageTextSize + 1];
    // Beyond the record's own fields: whether the counts are taken (a
    // counting failure is kept as partCount -60), the current level's media
    // type, and the part indexes that lead from the whole message to it, so
    // that a fetch that replaces the source can find the level again.
    uint8_t counted;
    uint32_t levelMedia;
    uint32_t levelDepth;
    int32_t levelPath[kMaxLevelDepth];
};

// The record of a message handle with its magic, else null.
[[nodiscard]] MailApiMessage* FindMessage(MailApiMessageHandle handle);

// The built-in message of a flag byte (1 the second, any other the first)
// and its handle.
[[nodiscard]] MailApiMessage* BuiltInMessage(uint8_t flag, MailApiMessageHandle* handle);

}  // namespace mailapi

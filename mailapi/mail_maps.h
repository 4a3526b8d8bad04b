// The small maps and tests of the mail API: part type indexes of media
// types, the folder attribute bits of the cache store, the MailFlag bits of
// a message row, and the inbox test.
#pragma once

#include <cstdint>

namespace mailapi {

// 0 text/plain, 1 text/html, 2 image/jpeg, 3 image/gif, 4 image/png,
// 5 application/octet-stream, 6 multipart/mixed, 7 multipart/alternative,
// 8-10 the multipart ids 0x2003-0x2005, 11 multipart/related, 12 any other.
[[nodiscard]] int32_t PartTypeIndex(uint32_t mediaType);

// Cache store bits to API bits: 0x01 -> 0x02, 0x02 -> 0x04, 0x04 -> 0x08,
// 0x10 -> 0x01, 0x20 -> 0x10, 0x40 -> 0x20; 0x08 and 0x80 are dropped.
[[nodiscard]] uint32_t FolderAttributeBits(uint32_t storeBits);

// MailFlag bits of a row: 0 when any text is null; the seen text's first
// character '1' gives SEEN, the deleted text's DELETED; characters 1 to 5 of
// the flags text, each '1', give FLAGGED, ANSWERED, FORWARDED, DRAFT and
// ATTACHMENT_USED (character 0 is not used). Characters past the end of a
// shorter flags text count as '0'.
[[nodiscard]] uint32_t MessageFlagBits(const char* flags, const char* seen, const char* deleted);

// 1 when the 8-bit name has exactly 5 characters and is "INBOX" in any case.
[[nodiscard]] int32_t IsInboxName(const char* name);

}  // namespace mailapi

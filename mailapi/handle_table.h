// The one handle table of the mail API: sessions, messages and message
// builders are handed out as small positive ids, so a handle fits an event's
// data word and the mailer's signed 32-bit words. An id names a record whose
// first word is the magic of its kind; a look-up tests that magic, so a
// cleared record, or one of another kind, is refused.
#pragma once

#include "mailapi/mail_api.h"

#include <cstdint>

namespace mailapi {

inline constexpr MailApiHandle kHandleTableSize = 256;

// Fixed ids of the built-in records (set by the library's globals).
inline constexpr MailApiHandle kBuiltInSessionHandle = 1;
inline constexpr MailApiHandle kSearchContextHandle = 2;
inline constexpr MailApiHandle kBuiltInMessageHandle0 = 3;
inline constexpr MailApiHandle kBuiltInMessageHandle1 = 4;
inline constexpr MailApiHandle kBuiltInBuilderHandle = 5;
inline constexpr MailApiHandle kFirstCallerHandle = 6;

// Puts a built-in record at its fixed id (null empties the slot).
void SetBuiltInHandle(MailApiHandle handle, void* record);

// The id of the record: the id it already has, else a new one. 0 when the
// table is full or the record is null.
[[nodiscard]] MailApiHandle RegisterHandle(void* record);

// The record of the id when its first word is `magic`, else null (unknown
// id, empty slot, wrong or cleared magic).
[[nodiscard]] void* FindHandleRecord(MailApiHandle handle, uint32_t magic);

// Empties every slot (module stop).
void ClearHandleTable();

// The first word of a record, read atomically: records are tested on one
// thread while another sets them up.
[[nodiscard]] uint32_t ReadMagic(const void* record);
void WriteMagic(void* record, uint32_t magic);

}  // namespace mailapi

// The answers of the received-message accessors, shared by their direct,
// posted and synchronous forms. Callers hold the library mutex; texts are
// handed out in the message's arena, reset by every text answer, in the
// current string mode unless said otherwise.
//
// Results: 0; -7 an index outside the parts (or attachments); -16 the arena
// is full (the out pointer then keeps the text before its conversion into
// the string mode); -60 a reader failure; the part-finding results of
// FindPart (-1 a part missing from a message read from the cache only, the
// fetch's results).
#pragma once

#include "mailapi/received_message.h"

#include <cstdint>

namespace mailapi {

// Header fields of the whole message (8-bit names).
// The value, unfolded (RFC 5322 section 2.2.3) and undecoded; -1 absent.
[[nodiscard]] int32_t ReadHeaderValue(MailApiMessage* message, const char* name,
                                      const char** value);
// The first address of the field: its address (8-bit) and display name (null
// when it has none); -1 absent.
[[nodiscard]] int32_t ReadFirstAddress(MailApiMessage* message, const char* field,
                                       const void** name, const char** address);
// Kind 0 To, 1 Cc, 2 Bcc (else -8): the number of addresses (0 absent), the
// index-th one (-1 absent, -60 no such address).
[[nodiscard]] int32_t ReadRecipientCount(MailApiMessage* message, int32_t kind);
[[nodiscard]] int32_t ReadRecipient(MailApiMessage* message, int32_t kind, int32_t index,
                                    const void** name, const char** address);
// "Subject" with its encoded words decoded; -1 absent.
[[nodiscard]] int32_t ReadSubject(MailApiMessage* message, const void** subject);

// Parts of the current level.
// The type index (0-12) of part `index`; -1 is the level itself.
[[nodiscard]] int32_t ReadPartType(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                                   int32_t* typeIndex);
// The "charset" parameter of the part's Content-Type (8-bit); null with 0
// when it has none.
[[nodiscard]] int32_t ReadPartCharset(MailApiMessage* message, int32_t index,
                                      MailApiEvent* progress, const char** charset);
// The decoded body: text/plain and text/html parts in the string mode (html
// from its own charset, UTF-8 when it names none), other parts as bytes.
// *length is the bytes of the answer, without its terminator.
[[nodiscard]] int32_t ReadPartText(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                                   const void** text, uint32_t* length);
// The decoded body into the caller's buffer of `size` bytes (at least 3,
// else -8, as for a null buffer or length): text/plain as UTF-16 cut at a
// whole unit and text/html as its bytes, both with two zero bytes behind
// them; other parts take the whole buffer, and zero bytes follow only where
// room is left. Nothing is written at or past buffer + size. 0 when the
// whole body is there (an exact fit too), 2 when it was cut to the buffer;
// *length the bytes written.
[[nodiscard]] int32_t ReadPartTextToBuffer(MailApiMessage* message, int32_t index,
                                           MailApiEvent* progress, void* buffer, uint32_t size,
                                           uint32_t* length);
// The part's file name; null with 0 when it has none.
[[nodiscard]] int32_t ReadPartFileName(MailApiMessage* message, int32_t index,
                                       MailApiEvent* progress, const void** name);
// Writes the decoded body to the file at `path` (a device path; null or
// empty -4). A failed or short write is -60 and leaves no file there.
[[nodiscard]] int32_t SavePartToPath(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                                     const char* path);
// The first text/plain part of the level (the level itself when it is not
// multipart: it must be text/plain); -1 when there is none.
[[nodiscard]] int32_t ReadBodyText(MailApiMessage* message, const void** text);
[[nodiscard]] int32_t ReadBodyTextToBuffer(MailApiMessage* message, void* buffer, uint32_t size,
                                           uint32_t* length);
// Attachments of the current level: name and type index, and the decoded
// content saved as SavePartToPath saves it.
[[nodiscard]] int32_t ReadAttachmentInfo(MailApiMessage* message, int32_t index, const void** name,
                                         int32_t* typeIndex);
[[nodiscard]] int32_t SaveAttachmentToPath(MailApiMessage* message, int32_t index,
                                           MailApiEvent* progress, const char* path);

}  // namespace mailapi

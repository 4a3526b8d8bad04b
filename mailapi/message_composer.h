// The MIME document of a send, from a filled builder: the Date and
// Message-ID lines, the address lines (never a Bcc line), the group lines of
// send mode -1, the header block, the parts and the writer charset, and then
// the document written by the MIME writer's composer. Every text made here
// goes into the builder's arena, which a later send keeps growing.
#pragma once

#include "mailapi/message_builder.h"

#include "mime/data_descriptor.h"

#include <cstdint>

namespace mailapi {

inline constexpr uint32_t kMaxSourceParts = kMaxBodies + kMaxAttachments;

// What PrepareOutgoingMessage hands to the composer.
struct PreparedMessage {
    mime::DataDescriptor header;  // the header block, tagged 0x4002, in the arena
    mime::DataDescriptor parts[kMaxSourceParts];
    uint32_t partCount;
    const char* messageId;  // from '<' to '>' of the Message-ID line, in the arena
    uint32_t messageIdLength;
};

// Everything but the writing, in this order (nothing here touches a file):
// - -8 without a From address or for one without '@' (the Message-ID and the
//   member list need both);
// - "Date: " and the tick as a mail date; "Message-ID: <", "%llX" of the
//   tick, ".%08X" of (first random number + second x 65536), the From
//   address from its '@' on, ">";
// - "From", then "To", "Cc" and "Reply-To" when present, through the
//   address-list writer: -1 when one cannot be written;
// - send mode -1: the group lines (group_headers.h);
// - the header block behind "MIME-Version: 1.0": Date, Message-ID, From, To,
//   Cc, Reply-To, Subject (when set), then the extra lines in the order
//   added: -16 when the arena cannot take it, -60 for any other failure;
// - an extra "Content-Type" line (any case) is kept only when there are two
//   parts or more and it names a multipart type with a boundary, which the
//   composer then uses: in every other case the message would carry two
//   Content-Type lines, -60;
// - the parts: each body as 16-bit text (0x8001), each attachment as its
//   data or its file; a file of kind 0x8001 goes out as 0x8006 (its bytes,
//   named, rather than read as 16-bit text), and a file without a name gets
//   the last component of its path (after the last '/', else after the last
//   ':', else the whole path) as its name;
// - a charset named by the builder becomes the writer charset (it stays for
//   later sends): -60 for one the charset table does not name.
// 0 with `out` filled, or the negative result.
[[nodiscard]] int32_t PrepareOutgoingMessage(MailApiMessageBuilder* builder, int32_t sendMode,
                                             uint64_t tick, PreparedMessage* out);

// Has the MIME writer's composer write the header block and the parts into
// `output` (a memory block, or a file tagged 0x4001 whose path is its data):
// 0; -16 when a memory output filled up; -60 for any other failure.
[[nodiscard]] int32_t WriteOutgoingMessage(const PreparedMessage& message,
                                           mime::DataDescriptor* output);

}  // namespace mailapi

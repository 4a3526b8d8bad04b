// The parts of a loaded message's current level: counting them once, going
// down into a multipart child and back, and finding one part, fetched from
// the service when its body is missing from the local copy. Callers hold the
// library mutex.
#pragma once

#include "mailapi/received_message.h"

#include "mime/data_descriptor.h"

#include <cstdint>

namespace mailapi {

// Forgets the counts of the current level.
void ResetLevelCounts(MailApiMessage* message);

// Counts the parts and attachments of the current level once (at most 256
// parts). A body without its closing delimiter counts as it stands (its last
// part among them); any other failure is kept and answered, -60, by every
// later call until the level changes. 0 or -60.
[[nodiscard]] int32_t CountLevel(MailApiMessage* message);

// The media type of a part as the accessors see it: a part without
// Content-Type is text/plain; one the media table does not name is 0 (type
// index 12). False for a header that cannot be read.
[[nodiscard]] bool PartMediaType(const mime::DataDescriptor* part, uint32_t* media);

// Makes part `index` of the current level the level (it must be a multipart
// child: 0x2001 to 0x2006, else -1; -7 an index outside the parts; -8
// deeper than kMaxLevelDepth; -60 when it cannot be found). The counts are
// reset.
[[nodiscard]] int32_t DescendLevel(MailApiMessage* message, int32_t index);
// Back to the whole message; the counts are reset.
void ReturnToTop(MailApiMessage* message);

// Part `index` of the current level as the local copy has it, never fetched:
// 0, -7 an index outside the parts, the counting failure, -60.
[[nodiscard]] int32_t LocateLevelPart(MailApiMessage* message, int32_t index,
                                      mime::DataDescriptor* part);

// Part `index` of the current level: a level that is not multipart is its
// own part 0. -7 an index outside the parts; the counting failure. A part
// whose body is empty in the local copy is fetched: -1 for a message read
// from the cache only (no service call), FetchFullMessage's results, -60
// when the part cannot be found again (a body still empty after the fetch is
// taken as it is).
[[nodiscard]] int32_t FindPart(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                               mime::DataDescriptor* part);

// The part of attachment `index` (0 <= index < the attachment count, else -7)
// and its part index, found as FindPart finds parts.
[[nodiscard]] int32_t FindAttachmentPart(MailApiMessage* message, int32_t index,
                                         MailApiEvent* progress, mime::DataDescriptor* part);

}  // namespace mailapi

/*
 * Moves through the MIME tree of a loaded message one level at a time. The level descriptor marks
 * the current multipart, and its counts are made on first use by CountLevel and dropped whenever
 * the level changes, so index checks always follow a count. Finding a part is first a search of
 * the local copy; FindPart turns to FetchFullMessage only when the body is empty, and then has to
 * count and search again because the source was reloaded. FindAttachmentPart translates an
 * attachment index into a part index and leaves the rest to FindPart.
 */
#include "mailapi/message_parts.h"

#include "mailapi/mail_api.h"
#include "mailapi/message_loading.h"

#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "mime/mime_tables.h"
#include "mime/part_reader.h"

namespace mailapi {

namespace {

bool IsMultipart(uint32_t media) {
    return (media & mime::kMediaMultipartBit) != 0;
}

// The multipart children QelWubMailApi_SelectPart goes down into.
bool IsSelectableMultipart(uint32_t media) {
    return media >= 0x2001 && media <= 0x2006;
}

// Locates part `index` of the level without fetching: 0, or -60.
int32_t LocatePart(const MailApiMessage* message, uint32_t index, mime::DataDescriptor* part) {
    *part = message->level;
    // The copy makes the part refer to the same file or memory as the level; its range is cleared
    // for the search to fill in.
    part->length = 0;
    part->offset = 0;
    part->data = message->level.data;
    if (mime::FindMultipartPart(part, &message->level, index) != mime::kMimeOk) {
        return MAILAPI_ERROR_MIME;
    }
    return MAILAPI_OK;
}

// A part whose body (what follows its header section) is empty: the service
// left it out of the local copy.
bool BodyMissing(const mime::DataDescriptor* part) {
    if (part->length == 0) {
        return true;
    }
    uint32_t header = 0;
    // A header that cannot be read does not count as a missing body, so it starts no fetch.
    if (mime::GetHeaderSize(&header, part) != mime::kMimeOk) {
        return false;
    }
    // With a length of 120 and a header section of 120 nothing follows the header, so the body is
    // missing; a length of 121 already has one.
    return header >= part->length;
}

}  // namespace

void ResetLevelCounts(MailApiMessage* message) {
    message->counted = 0;
    message->partCount = 0;
    message->attachmentCount = -1;
    message->levelMedia = 0;
}

bool PartMediaType(const mime::DataDescriptor* part, uint32_t* media) {
    uint32_t id = 0;
    const int32_t rc = mime::GetMediaType(&id, part);
    if (rc == mime::kMimeOk) {
        *media = id;
        return true;
    }
    if (rc == mime::kMimeDefaultContentType) {
        *media = mime::kMediaTextPlain;
        return true;
    }
    // An unknown type is still a success, with media 0, which has no multipart bit: such a level
    // is handled as a single part.
    if (rc == mime::kMimeUnknownMediaType) {
        *media = 0;
        return true;
    }
    return false;
}

int32_t CountLevel(MailApiMessage* message) {
    if (message->counted != 0) {
        // A negative partCount is the stored failure of an earlier count, so a broken level is not
        // parsed again.
        return message->partCount < 0 ? message->partCount : MAILAPI_OK;
    }
    // Set before the parsing so that a failure is remembered as well as a success.
    message->counted = 1;
    uint32_t parts = 0;
    uint32_t attachments = 0;
    uint32_t media = 0;
    const int32_t rc = mime::CountParts(&parts, &attachments, &message->level);
    if ((rc != mime::kMimeOk && rc != mime::kMimeNoClosingDelimiter) ||
        !PartMediaType(&message->level, &media)) {
        message->partCount = MAILAPI_ERROR_MIME;
        message->attachmentCount = MAILAPI_ERROR_MIME;
        return MAILAPI_ERROR_MIME;
    }
    message->partCount = static_cast<int32_t>(parts);
    message->attachmentCount = static_cast<int32_t>(attachments);
    message->levelMedia = media;
    return MAILAPI_OK;
}

int32_t DescendLevel(MailApiMessage* message, int32_t index) {
    const int32_t counted = CountLevel(message);
    if (counted != MAILAPI_OK) {
        return counted;
    }
    if (index < 0 || index >= message->partCount) {
        return MAILAPI_ERROR_INVALID_INDEX;
    }
    // A level that is not multipart passes the index test with its own part 0, but there is
    // nothing below it to enter.
    if (!IsMultipart(message->levelMedia)) {
        return MAILAPI_ERROR_GENERAL;
    }
    // levelPath is written at levelDepth further down, so this test keeps that write inside the
    // array.
    if (message->levelDepth >= kMaxLevelDepth) {
        return MAILAPI_ERROR_INVALID_ARGUMENT;
    }
    mime::DataDescriptor part;
    if (LocatePart(message, static_cast<uint32_t>(index), &part) != MAILAPI_OK) {
        return MAILAPI_ERROR_MIME;
    }
    uint32_t media = 0;
    if (!PartMediaType(&part, &media) || !IsSelectableMultipart(media)) {
        return MAILAPI_ERROR_GENERAL;
    }
    // The level changes only after the checks have passed; a refused descent leaves the caller
    // where it was.
    message->level = part;
    message->levelPath[message->levelDepth++] = index;
    ResetLevelCounts(message);
    return MAILAPI_OK;
}

void ReturnToTop(MailApiMessage* message) {
    message->level = message->whole;
    // The old path entries may stay, since only those below levelDepth count.
    message->levelDepth = 0;
    ResetLevelCounts(message);
}

int32_t LocateLevelPart(MailApiMessage* message, int32_t index, mime::DataDescriptor* part) {
    const int32_t counted = CountLevel(message);
    if (counted != MAILAPI_OK) {
        return counted;
    }
    if (index < 0 || index >= message->partCount) {
        return MAILAPI_ERROR_INVALID_INDEX;
    }
    if (!IsMultipart(message->levelMedia)) {
        *part = message->level;
        return MAILAPI_OK;
    }
    return LocatePart(message, static_cast<uint32_t>(index), part);
}

int32_t FindPart(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                 mime::DataDescriptor* part) {
    const int32_t located = LocateLevelPart(message, index, part);
    // On a single-part level the part is the level itself and is returned even with an empty body.
    if (located != MAILAPI_OK || !IsMultipart(message->levelMedia) || !BodyMissing(part)) {
        return located;
    }
    if (message->cacheOnly == 1) {
        return MAILAPI_ERROR_GENERAL;
    }
    const int32_t fetched = FetchFullMessage(message, index, progress);
    if (fetched != MAILAPI_OK) {
        return fetched;
    }
    // The reload dropped the counts, and the complete copy may have a different structure, so the
    // index is checked afresh before the search.
    const int32_t again = CountLevel(message);
    if (again != MAILAPI_OK || index >= message->partCount || !IsMultipart(message->levelMedia)) {
        return MAILAPI_ERROR_MIME;
    }
    return LocatePart(message, static_cast<uint32_t>(index), part);
}

int32_t FindAttachmentPart(MailApiMessage* message, int32_t index, MailApiEvent* progress,
                           mime::DataDescriptor* part) {
    const int32_t counted = CountLevel(message);
    if (counted != MAILAPI_OK) {
        return counted;
    }
    if (index < 0 || index >= message->attachmentCount) {
        return MAILAPI_ERROR_INVALID_INDEX;
    }
    if (!IsMultipart(message->levelMedia)) {
        *part = message->level;
        return MAILAPI_OK;
    }
    int32_t seen = 0;
    // k runs over all the parts while seen counts only attachments. With parts text, file, text,
    // file and index 1, seen is 0 at k = 1 and 1 at k = 3, so part 3 is taken.
    for (int32_t k = 0; k < message->partCount; ++k) {
        mime::DataDescriptor candidate;
        // Candidates are located in the local copy alone; a fetch can happen only for the one that
        // matches.
        if (LocatePart(message, static_cast<uint32_t>(k), &candidate) != MAILAPI_OK) {
            return MAILAPI_ERROR_MIME;
        }
        if (mime::IsAttachmentPart(&candidate) != 1) {
            continue;
        }
        if (seen++ == index) {
            return FindPart(message, k, progress, part);
        }
    }
    // Reached when the walk finds fewer attachments than CountLevel reported.
    return MAILAPI_ERROR_MIME;
}

}  // namespace mailapi

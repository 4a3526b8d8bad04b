/*
 * Translates media types, folder bits, row texts and folder names into the API's own values, using
 * constant tables and direct comparisons. The functions share no changing state and do not call
 * one another, so they can run in any order. Unknown input has a quiet result and no error code:
 * 12 for a media type, a dropped bit for a folder, 0 for a null text.
 */
#include "mailapi/mail_maps.h"

#include "mailapi/mail_api.h"

#include "platform/oru/oru.h"

namespace mailapi {

namespace {

struct BitPair {
    uint32_t from;
    uint32_t to;
};

// Each row stands alone and its result is ORed in, so row order does not matter. Store bits 0x11
// give 0x02 | 0x01 = 0x03.
constexpr BitPair kFolderBits[] = {
    {0x01, 0x02}, {0x02, 0x04}, {0x04, 0x08}, {0x10, 0x01}, {0x20, 0x10}, {0x40, 0x20},
};

// The flags text's characters 1 to 5, in order.
constexpr uint32_t kFlagCharacterBits[] = {
    MAILAPI_FLAG_FLAGGED, MAILAPI_FLAG_ANSWERED, MAILAPI_FLAG_FORWARDED, MAILAPI_FLAG_DRAFT,
    MAILAPI_FLAG_ATTACHMENT_USED,
};

}  // namespace

int32_t PartTypeIndex(uint32_t mediaType) {
    switch (mediaType) {
        case 0x1001:
            return 0;
        case 0x1002:
            return 1;
        case 0x1003:
            return 2;
        case 0x1004:
            return 3;
        case 0x1005:
            return 4;
        case 0x1007:
            return 5;
        case 0x2001:
        case 0x2002:
        case 0x2003:
        case 0x2004:
        case 0x2005:
        case 0x2006:
            // The six multipart ids are consecutive, so 0x2004 gives 3 + 6 = 9.
            return static_cast<int32_t>(mediaType - 0x2001) + 6;
        default:
            return 12;
    }
}

uint32_t FolderAttributeBits(uint32_t storeBits) {
    uint32_t bits = 0;
    for (const BitPair& pair : kFolderBits) {
        if ((storeBits & pair.from) != 0) {
            bits |= pair.to;
        }
    }
    return bits;
}

uint32_t MessageFlagBits(const char* flags, const char* seen, const char* deleted) {
    if (flags == nullptr || seen == nullptr || deleted == nullptr) {
        return 0;
    }
    uint32_t bits = 0;
    if (seen[0] == '1') {
        bits |= MAILAPI_FLAG_SEEN;
    }
    if (deleted[0] == '1') {
        bits |= MAILAPI_FLAG_DELETED;
    }
    // Walk up to the text's end: a shorter text leaves the rest '0'.
    if (flags[0] != '\0') {
        // Character 0 had to be tested first, since an empty text has no character 1 to read.
        // "0101" sets FLAGGED and FORWARDED, then stops at the end.
        int k = 1;
        for (uint32_t bit : kFlagCharacterBits) {
            if (flags[k] == '\0') {
                break;
            }
            if (flags[k] == '1') {
                bits |= bit;
            }
            ++k;
        }
    }
    return bits;
}

int32_t IsInboxName(const char* name) {
    static constexpr char kInbox[] = "INBOX";
    if (name == nullptr) {
        return 0;
    }
    // A shorter name fails at its terminator, so no byte behind it is read.
    for (int k = 0; k < 5; ++k) {
        if (Oru_toupper(static_cast<unsigned char>(name[k])) != kInbox[k]) {
            return 0;
        }
    }
    return name[5] == '\0' ? 1 : 0;
}

}  // namespace mailapi

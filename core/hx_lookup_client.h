// HxLookupClient: a thin client over the network platform's look-up library
// (QelHxUtility): title contexts and transactions, another user's identity by
// online id, the user profile with its avatar and picture downloads, and the
// title-information file fetched over the library's HTTP and XML calls.
//
// Every call first asks whether the library is ready (kLookupNotReady when
// not); the dialog never initialises it. The client keeps no state: the
// platform's request record carries each transaction's. A transaction is used
// by one thread at a time; AbortTransaction may come from any thread.
#pragma once

#include <cstdint>

#include "platform/hx/hx.h"

namespace core {

inline constexpr int32_t kLookupAlreadyReady = static_cast<int32_t>(0x80550701u);
inline constexpr int32_t kLookupNotReady = static_cast<int32_t>(0x80550702u);
inline constexpr int32_t kLookupNoContextObject = static_cast<int32_t>(0x80550703u);
// A reserved argument is not 0, an unknown mode, or no output record.
inline constexpr int32_t kLookupBadArgument = static_cast<int32_t>(0x80550704u);
inline constexpr int32_t kLookupAborted = static_cast<int32_t>(0x80550707u);
// Internal: the document ended without an id or a default name.
inline constexpr int32_t kLookupIncomplete = static_cast<int32_t>(0x80550708u);
// A required argument is missing, a buffer too small, or a title id refused.
inline constexpr int32_t kLookupMissingArgument = static_cast<int32_t>(0x8055070Cu);
// The transaction is busy, or a size class or option is out of range.
inline constexpr int32_t kLookupBusyOrRange = static_cast<int32_t>(0x80550711u);
inline constexpr int32_t kLookupUserHandleZero = static_cast<int32_t>(0x80550715u);
inline constexpr int32_t kLookupHostTooLong = static_cast<int32_t>(0x80550781u);
// No title information: an empty, truncated, incomplete or oversized document,
// an HTTP failure, or no title-server settings (nothing is sent then).
inline constexpr int32_t kLookupNoTitleInfo = static_cast<int32_t>(0x80550788u);

// Request kinds of the request record.
inline constexpr int32_t kRequestKindIdle = 0;
inline constexpr int32_t kRequestKindProfile = 1;
inline constexpr int32_t kRequestKindCommunity = 30;
inline constexpr int32_t kRequestKindTitleInfo = 31;

// A title's information; zeroed before each fetch. Texts are cut to their
// field (size - 1 characters and a terminator), except the icon address,
// which is dropped when it does not fit whole.
struct TitleInfo {
    uint32_t rev;
    char id[13];
    char name[129];
    char shortName[53];
    char icon[1025];
    uint32_t language;
    char localizedName[129];
    char localizedShortName[53];
};
static_assert(sizeof(TitleInfo) == 1412, "the title information record is 1,412 bytes");

// Body bytes the title look-up reads at most (known or unknown length).
inline constexpr uint32_t kTitleInfoMaxBytes = 256 * 1024;
// A title id is 1 to 32 ASCII letters, digits, '_' or '-'.
inline constexpr uint32_t kTitleIdMaxLength = 32;

// Where the parser call-back keeps what it has seen of a document.
struct TitleInfoParseContext {
    uint32_t flags;  // kTitleInfoSeen* bits
    const char* titleId;
    TitleInfo* record;
    uint32_t idNumber;
    uint32_t language;
    bool nameDefault;
    bool nameLocalized;
    bool shortNameDefault;
    bool shortNameLocalized;
    bool iconNoLang;
    bool iconTypeOk;
};
inline constexpr uint32_t kTitleInfoSeenRev = 0x1;
inline constexpr uint32_t kTitleInfoSeenId = 0x2;
inline constexpr uint32_t kTitleInfoSeenName = 0x4;
inline constexpr uint32_t kTitleInfoSeenIcon = 0x8;
inline constexpr uint32_t kTitleInfoComplete = 0x100;

struct TitleServerSettings;

class HxLookupClient {
  public:
    // A title context for the identity (its id, >= 0) or a negative code:
    // kLookupMissingArgument without an identity; the library's code when the
    // user handle or the context cannot be made (the handle is dropped again).
    [[nodiscard]] static int32_t CreateTitleContext(const void* communication, const HxId* id);
    // Releases the user handle the context holds and deletes the context.
    [[nodiscard]] static int32_t DeleteTitleContext(int32_t context);
    // A transaction on the context (its id, > 0) or a negative code.
    [[nodiscard]] static int32_t CreateTransaction(int32_t context);
    [[nodiscard]] static int32_t DeleteTransaction(int32_t transaction);
    [[nodiscard]] static int32_t AbortTransaction(int32_t transaction);
    [[nodiscard]] static int32_t GetHxIdByOnlineId(int32_t transaction, const HxOnlineId* onlineId,
                                                   HxId* out, int32_t reserved = 0);

    // The profile of `id`, then (with buffers) its avatar and second picture.
    // kLookupNotReady; kLookupMissingArgument (no identity or profile, a
    // buffer without its size pointer, an avatar buffer below 204,800 /
    // 102,400 / 10,240 bytes for size class 0 / 1 / 2-3); kLookupBadArgument
    // (reserved not 0); kLookupBusyOrRange (size class over 3, option over 2,
    // a request already running on the transaction); kLookupAborted; or the
    // library's code.
    [[nodiscard]] static int32_t GetAvatarImage(int32_t transaction, int32_t sizeClass,
                                                int32_t option, const HxId* id,
                                                HxUserProfile* profile, void* avatar,
                                                uint32_t avatarSize, uint32_t* outAvatarSize,
                                                void* picture, uint32_t pictureSize,
                                                uint32_t* outPictureSize, int32_t reserved);

    // The title information of `titleId` in `language`. kLookupNotReady;
    // kLookupMissingArgument (no id or record, or an id that is not 1-32
    // letters, digits, '_' or '-': nothing is sent); kLookupBusyOrRange;
    // kLookupAborted; kLookupNoTitleInfo; or FetchTitleInfo's code.
    [[nodiscard]] static int32_t GetTitleInfo(int32_t transaction, const char* titleId,
                                              uint32_t language, TitleInfo* out);

    // The fetch behind GetTitleInfo, on a request of kind 31: reads the
    // title-server settings, names the file after an HMAC-SHA1 of the title
    // id (its first 13 characters) under the path key, sends the request and
    // parses at most kTitleInfoMaxBytes of the answer into *out.
    [[nodiscard]] static int32_t FetchTitleInfo(int32_t transaction, const char* titleId,
                                                uint32_t language, TitleInfo* out);

    // The download path "<id>_<40 hex digits>/<id>.xml" of a title id (the
    // digits: HMAC-SHA1 of its first 13 characters under `key`, upper case).
    // kLookupMissingArgument when it does not fit in `size`.
    [[nodiscard]] static int32_t BuildDownloadPath(const char* titleId, const uint8_t key[64],
                                                   char* out, uint32_t size);
    // The title-information URL "http://" + host label + the context's
    // environment label + host suffix + path (at most 255 characters) for
    // kind 31; kind 30 is the community row. Creates the request's HTTP
    // connection and request. kLookupMissingArgument (a row that needs a path
    // and gets none, or an unknown kind), kLookupHostTooLong, or the
    // library's code.
    [[nodiscard]] static int32_t BuildRequestUrl(HxRequest* request, int32_t kind,
                                                 const char* path, uint32_t extra,
                                                 const TitleServerSettings& settings);
    // The URL BuildRequestUrl would use for kind 31, into out.
    [[nodiscard]] static int32_t FormatTitleInfoUrl(const char* envLabel, const char* path,
                                                    const TitleServerSettings& settings,
                                                    char* out, uint32_t size);

    // The parser call-back (an HxXmlCallback over a TitleInfoParseContext).
    // Element levels and indices: "title-info" 0/0; its children "id" 1/0,
    // "name" 1/1, "sname" 1/2, "icon" 1/3. Returns 0, or kLookupIncomplete at
    // the end of the root when the id or the default name was not seen.
    static int32_t OnTitleInfoElement(void* context, int32_t event, int32_t level, int32_t index,
                                      const char* name, const char* value);
    // The element table the fetch gives the parser.
    static const HxXmlElement* TitleInfoElements(int32_t* count);

    // True for 1 to 32 ASCII letters, digits, '_' or '-'.
    static bool IsAcceptedTitleId(const char* titleId);
};

}  // namespace core

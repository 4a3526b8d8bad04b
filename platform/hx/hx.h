// QelHxManager, QelHxCommon and QelHxUtility: the network platform (stand-in).
//
// The accounts, profiles and routes this stand-in knows come from the file
// $QEL_ROOT/hx/directory, read again whenever it changes. One entry a line,
// its fields separated by tabs:
//   domain D                    address texts are "<online id>@D"
//   env LABEL                   the environment label title contexts carry
//   self ID                     the own account (QelHxState_SetSelf overrides it)
//   commid TEXT N               the caller's communication id (at most 9 characters)
//   connect HOST:PORT ADDR:PORT HTTP to HOST:PORT goes to ADDR:PORT, Host header kept
//   user ID NUMBER [colour=0xRRGGBBAA] [avatar=URL] [picture=URL]
//        [lookup=0xSTATUS] [delay=MS]
// An online id without a user line is not known ("no such user").
//
// Contract shared by every call here:
// - Results are int32_t: 0 (or a non-negative id) on success, a negative
//   0x8055xxxx or 0x8043xxxx code otherwise. Nothing throws.
// - Every copy into a caller's buffer is bounded by the size the caller gives.
// - Every wait is bounded: look-ups and transfers end within 50 ms of an abort
//   of their transaction from another thread, and HTTP has connect, idle and
//   total time-outs (QelHxState_SetHttpTimeouts).
// - Every call is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include <atomic>

extern "C" {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// The 20-byte online-id record: up to 16 characters, then zeros.
struct HxOnlineId {
    char data[16];
    char terminator;
    char padding[3];
};
static_assert(sizeof(HxOnlineId) == 20, "the online-id record is 20 bytes");

// The 36-byte identity record: the online id in bytes 0-15, the account's
// number in bytes 24-31 (little-endian), zeros elsewhere.
struct HxId {
    HxOnlineId onlineId;
    uint8_t reserved0[4];
    uint8_t number[8];
    uint8_t reserved1[4];
};
static_assert(sizeof(HxId) == 36, "the identity record is 36 bytes");
static_assert(offsetof(HxId, number) == 24, "the number is at byte 24");

// The caller's communication id: text at byte 0 (at most 9 characters, then
// a terminator), its number in byte 10.
struct HxCommunicationId {
    char data[9];
    char terminator;
    uint8_t number;
    uint8_t padding;
};
static_assert(sizeof(HxCommunicationId) == 12, "the communication id is 12 bytes");

// Conversion object of the address calls; filled by
// HxCommon_InitAddressFromHxId, read by HxCommon_GetAddressText.
struct HxAddress {
    uint32_t magic;
    uint32_t size;
    char* work;
};

// A user's profile as GetUserProfile fills it. Texts are NUL-terminated.
struct HxUserProfile {
    HxOnlineId onlineId;         // 0
    uint8_t reserved0[68];       // 20
    char avatarUrl[216];         // 88
    uint32_t colour;             // 304: 0xRRGGBBAA, 0 when the profile has none
    int32_t secondPictureKind;   // 308: 2 when a second picture exists, else 0
    uint8_t reserved1[4];        // 312
    char secondPictureUrl[256];  // 316
    uint8_t reserved2[4];
};
static_assert(offsetof(HxUserProfile, avatarUrl) == 88, "avatar address at +88");
static_assert(offsetof(HxUserProfile, colour) == 304, "colour at +304");
static_assert(offsetof(HxUserProfile, secondPictureKind) == 308, "second kind at +308");
static_assert(offsetof(HxUserProfile, secondPictureUrl) == 316, "second address at +316");

// Second-picture kind of a profile that has one.
inline constexpr int32_t kHxSecondPictureKindPresent = 2;

// A title context's object: taken with HxUtility_GetTitleContextObject and
// given back with HxUtility_ReleaseTitleContextObject.
struct HxTitleContextObject {
    HxId hxId;               // the identity the context was made for
    int32_t userHandle;      // the user handle it holds
    uint32_t serviceWord;    // handed to HxUtility_CreateTransaction
    char envLabel[32];       // the environment label ("env" line)
    HxCommunicationId communicationId;
};

struct HxRequestState;

// A transaction's request record. The words at +0x18, +0x48 and +0x4C are the
// caller's; the rest belongs to the platform.
struct HxRequest {
    uint8_t reserved0[0x18];
    std::atomic<int32_t> aborted;  // +0x18: 1 once the transaction was aborted
    uint8_t reserved1[0x48 - 0x1C];
    int32_t kind;                  // +0x48: 0 idle; the caller's request kind
    int32_t progress;              // +0x4C: cleared by the caller before a download
    HxRequestState* state;         // the platform's HTTP and XML state
    char envLabel[32];             // the environment label of the transaction's context
};
static_assert(offsetof(HxRequest, aborted) == 0x18, "abort flag at +0x18");
static_assert(offsetof(HxRequest, kind) == 0x48, "request kind at +0x48");
static_assert(offsetof(HxRequest, progress) == 0x4C, "progress word at +0x4C");

// ---------------------------------------------------------------------------
// Result codes of the platform
// ---------------------------------------------------------------------------
inline constexpr int32_t kHxErrorNotReady = static_cast<int32_t>(0x80550702u);
inline constexpr int32_t kHxErrorInvalidArgument = static_cast<int32_t>(0x80550704u);
inline constexpr int32_t kHxErrorAborted = static_cast<int32_t>(0x80550707u);
inline constexpr int32_t kHxErrorBufferTooSmall = static_cast<int32_t>(0x8055070Cu);
inline constexpr int32_t kHxErrorNotFound = static_cast<int32_t>(0x80550710u);
inline constexpr int32_t kHxErrorBusy = static_cast<int32_t>(0x80550711u);
inline constexpr int32_t kHxErrorNoMemory = static_cast<int32_t>(0x80550712u);
// An online id without an account ("no such user").
inline constexpr int32_t kHxErrorNoSuchUser = static_cast<int32_t>(0x8055081Bu);
// The own account or communication id is not configured.
inline constexpr int32_t kHxErrorNotSignedIn = static_cast<int32_t>(0x80550C01u);
// HTTP: bad address or scheme, connection refused or failed, time-out, a
// non-2xx answer, a body over the limit, a call out of order.
inline constexpr int32_t kHxHttpErrorBadUrl = static_cast<int32_t>(0x80436001u);
inline constexpr int32_t kHxHttpErrorConnect = static_cast<int32_t>(0x80436002u);
inline constexpr int32_t kHxHttpErrorTimeout = static_cast<int32_t>(0x80436003u);
inline constexpr int32_t kHxHttpErrorStatus = static_cast<int32_t>(0x80436007u);
inline constexpr int32_t kHxHttpErrorTooLarge = static_cast<int32_t>(0x80436008u);
inline constexpr int32_t kHxHttpErrorState = static_cast<int32_t>(0x80436009u);
// XML: the document is not well-formed, or it has a DOCTYPE.
inline constexpr int32_t kHxXmlErrorParse = static_cast<int32_t>(0x80437001u);
inline constexpr int32_t kHxXmlErrorDoctype = static_cast<int32_t>(0x80437002u);

// ---------------------------------------------------------------------------
// QelHxManager
// ---------------------------------------------------------------------------

// 1 when the account of kind 4 can be used.
int32_t HxManager_GetState(void);
// The own account's identity; kHxErrorNotSignedIn when no own account is set
// or it has no user line, kHxErrorInvalidArgument for a null record.
int32_t HxManager_GetHxId(HxId* out);
// The caller's registered communication id ("commid" line);
// kHxErrorNotSignedIn when none is configured.
int32_t HxManager_GetCommunicationId(HxCommunicationId* out);
// The dialog's open notice: its name ("HxMessageDialog"), the communication
// id text and a 32-byte buffer holding the name. Recorded for the seam; 0.
int32_t HxManager_NotifyDialogOpen(const char* name, const char* communicationId,
                                   const void* buffer32);

// ---------------------------------------------------------------------------
// QelHxCommon
// ---------------------------------------------------------------------------

// Two passes. With a null object and null work: stores through outSize the
// work size the address of `id` needs (> 0). With an object and a work buffer
// of at least that size: fills the object over the buffer (outSize may be
// null). kHxErrorInvalidArgument for a null id, an id without an online id,
// or an object without work; kHxErrorBufferTooSmall for a short work buffer;
// kHxErrorNotSignedIn when no domain is configured.
int32_t HxCommon_InitAddressFromHxId(HxAddress* object, const HxId* id, void* work,
                                     uint32_t workSize, uint32_t* outSize);
// Two passes over a filled object. With a null text and size 0: stores through
// outSize the bytes the text needs with its terminator. With a text: copies
// it; kHxErrorBufferTooSmall when size is short (nothing is written).
int32_t HxCommon_GetAddressText(const HxAddress* object, char* text, uint32_t size,
                                uint32_t* outSize);
// Decimal digits (at most 10, no sign, no blanks) to an unsigned number.
// kHxErrorInvalidArgument for anything else or a value over 0xFFFFFFFF.
int32_t HxCommon_StrToUInt(const char* text, uint32_t* out);

// ---------------------------------------------------------------------------
// QelHxUtility: user handles, title contexts, transactions
// ---------------------------------------------------------------------------

// 1 when the library is ready, else 0.
int32_t HxUtility_IsInitialized(void);

// A user handle (> 0) for the identity; `id2` must equal `id`, `reserved` 0.
int32_t HxUtility_CreateUserHandle(const HxId* id, const HxId* id2, int32_t reserved);
int32_t HxUtility_DeleteUserHandle(int32_t handle);

// A title context (id >= 0) for the identity and user handle (0 is allowed).
// `communication` may be null; its first 12 bytes are kept.
int32_t HxUtility_CreateTitleContext(const void* communication, const HxId* id,
                                     int32_t userHandle, int32_t reserved);
// kHxErrorNotFound for an unknown context; kHxErrorBusy while its object is
// taken or transactions on it remain.
int32_t HxUtility_DeleteTitleContext(int32_t context, int32_t reserved);
// Takes the context's object; each take is given back with
// HxUtility_ReleaseTitleContextObject (the object stays valid until then).
int32_t HxUtility_GetTitleContextObject(int32_t context, HxTitleContextObject** out);
int32_t HxUtility_ReleaseTitleContextObject(HxTitleContextObject* object);

// A transaction (id > 0) on a taken context object.
int32_t HxUtility_CreateTransaction(HxTitleContextObject* object, int32_t reserved,
                                    const HxId* id, uint32_t serviceWord);
// Ends the transaction's HTTP work and frees it; kHxErrorBusy while its
// request record is taken.
int32_t HxUtility_DeleteTransaction(int32_t transaction);
// Marks the transaction aborted (its record's abort flag becomes 1) and ends
// a look-up, wait or transfer in progress on it within 50 ms. Callable from
// any thread, any number of times.
int32_t HxUtility_AbortTransaction(int32_t transaction);
// Takes the transaction's request record; each take is given back with
// HxUtility_ReleaseRequest (the record stays valid until then, and the
// transaction cannot be deleted while it is taken).
int32_t HxUtility_GetRequest(int32_t transaction, HxRequest** out);
int32_t HxUtility_ReleaseRequest(HxRequest* request);

// ---------------------------------------------------------------------------
// QelHxUtility: look-ups and downloads
// ---------------------------------------------------------------------------

// The identity of another account. kHxErrorNoSuchUser when the id has no
// user line; the user's lookup= status when it has one; kHxErrorAborted when
// the transaction was aborted (also during the user's delay=).
int32_t HxUtility_GetHxIdByOnlineId(int32_t transaction, const HxOnlineId* onlineId, HxId* out,
                                    int32_t reserved);
// The account's profile (zeroed, then filled). Size class 0-3 and option 0-2
// are accepted and recorded.
int32_t HxUtility_GetUserProfile(int32_t transaction, const HxId* id, int32_t sizeClass,
                                 int32_t option, HxUserProfile* out);
// Downloads an http(s) address into the buffer, at most bufferSize bytes
// (kHxHttpErrorTooLarge beyond); *outSize gets the byte count.
int32_t HxUtility_DownloadAvatar(int32_t transaction, const char* url, uint32_t* outSize,
                                 uint32_t bufferSize, void* buffer, int32_t reserved);
int32_t HxUtility_DownloadImage(int32_t transaction, const char* url, uint32_t* outSize,
                                uint32_t bufferSize, void* buffer, int32_t reserved);

// ---------------------------------------------------------------------------
// QelHxUtility: HTTP requests feeding an XML parser (over a taken request)
// ---------------------------------------------------------------------------

// The connection: an http(s) URL, its scheme ("http" or "https") and port.
// Replaces an earlier connection of the request.
int32_t HxUtility_CreateHttpConnection(int32_t connectionKind, HxRequest* request,
                                       const char* url, const char* scheme, uint16_t port);
// The request on the connection: method 0 GET, 1 POST; `target` is the full
// URL or a path on the connection's host.
int32_t HxUtility_CreateHttpRequest(int32_t connectionKind, HxRequest* request, int32_t method,
                                    const char* target, uint32_t extra, int32_t reserved);
// Sends it (with an optional body) and waits for the answer's head. A non-2xx
// answer is kHxHttpErrorStatus; kHxErrorAborted after an abort.
int32_t HxUtility_SendHttpRequest(HxRequest* request, const void* body, uint32_t bodySize);
// The answer's Content-Length; 0 when the answer gives none.
int32_t HxUtility_GetHttpContentLength(HxRequest* request, int32_t field, int32_t reserved,
                                       uint64_t* out);
// Reads up to `size` body bytes; *done 0 at the end of the body.
int32_t HxUtility_ReadHttpData(HxRequest* request, void* buffer, uint32_t size, uint32_t* done);
// Ends the request: 0, or the transfer's error (kHxHttpErrorStatus for a
// non-2xx answer). Frees the HTTP and XML state.
int32_t HxUtility_EndHttpRequest(HxRequest* request);

// One element the parser reports: its name and its level (0 the root).
struct HxXmlElement {
    const char* name;
    int32_t level;
};

// XML events.
inline constexpr int32_t kHxXmlStart = 1;
inline constexpr int32_t kHxXmlEnd = 2;
inline constexpr int32_t kHxXmlText = 3;
inline constexpr int32_t kHxXmlAttribute = 4;
// Bytes of an element's gathered text (longer text is cut there).
inline constexpr uint32_t kHxXmlTextMax = 4096;

// Called for each event of an element of the table: its level, its index in
// the table among the elements of that level, the element name (start, end,
// text) or attribute name, and the text or attribute value (null for start
// and end). The text event comes once per element that holds text, before its
// end, gathered across chunks. A negative return stops the parse and becomes
// ParseXmlData's result.
typedef int32_t (*HxXmlCallback)(void* context, int32_t event, int32_t level, int32_t index,
                                 const char* name, const char* value);

// Sets up the request's parser with the element table (count entries). An
// element not in the table at its level is skipped with all its content.
int32_t HxUtility_InitXmlParser(HxRequest* request, const HxXmlElement* table, int32_t count,
                                HxXmlCallback callback, void* context);
// Feeds one chunk. kHxXmlErrorParse for a malformed document,
// kHxXmlErrorDoctype for one with a DOCTYPE, or the call-back's error.
int32_t HxUtility_ParseXmlData(HxRequest* request, const void* data, uint32_t size);

}  // extern "C"

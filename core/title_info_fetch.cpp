// The title-information fetch: the download path, the request URL, the read
// loop over the HTTP answer and the parser call-back that fills TitleInfo.
#include <cstdio>
#include <cstring>

#include "core/hmac_sha1.h"
#include "core/hx_lookup_client.h"
#include "core/title_server_settings.h"

namespace core {

namespace {

constexpr uint32_t kReadChunk = 256;
// Counts characters without the terminator, hence the buffers of kMaxUrl + 1.
constexpr uint32_t kMaxUrl = 255;
constexpr uint32_t kMaxHost = 256;
// The title id is hashed on its first 13 characters.
constexpr uint32_t kHashedIdLength = 13;

// Each entry pairs an element name with its depth: the root is level 0, its children level 1.
const HxXmlElement kTitleInfoElements[] = {
    {"title-info", 0}, {"id", 1}, {"name", 1}, {"sname", 1}, {"icon", 1},
};

// Positions among the level 1 entries of the table, not in the whole table: "id" is its second
// entry but has index 0. Reordering the table's children means changing these too.
enum ElementIndex : int32_t { kId = 0, kName = 1, kShortName = 2, kIcon = 3 };

// A text cut to its field: at most size - 1 characters and a terminator.
template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    // The text comes from the server, so it is passed as an argument and never as the format. A
    // field of 8 bytes keeps "abcdefg" of "abcdefghij".
    std::snprintf(field, N, "%s", text);
}

bool NumberOf(const char* text, uint32_t* out) { return HxCommon_StrToUInt(text, out) >= 0; }

// The URL table, by kind - 30.
struct UrlRow {
    int32_t connectionKind;
    bool pathRequired;
    const char* scheme;
    int32_t method;
};
constexpr UrlRow kUrlRows[] = {
    {0, false, "https", 1},  // 30: the community server (no request uses it)
    {1, true, "http", 0},    // 31: title information
};

// Closes the HTTP request and drops the result of doing so, so that the caller sees the failure
// that came first.
int32_t FailWith(HxRequest* request, int32_t code) {
    (void)HxUtility_EndHttpRequest(request);
    return code;
}

}  // namespace

// Limits ids to letters, digits, "_" and "-", which keeps separators such as "/" and "." out of
// the path and URL they are later pasted into. Null and empty ids are refused.
bool HxLookupClient::IsAcceptedTitleId(const char* titleId) {
    if (titleId == nullptr) {
        return false;
    }
    uint32_t length = 0;
    for (const char* p = titleId; *p != '\0'; ++p, ++length) {
        const char c = *p;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        // The length is tested before it is counted up, so an id of exactly kTitleIdMaxLength
        // characters passes and one more fails.
        if (!ok || length >= kTitleIdMaxLength) {
            return false;
        }
    }
    return length > 0;
}

const HxXmlElement* HxLookupClient::TitleInfoElements(int32_t* count) {
    *count = static_cast<int32_t>(sizeof(kTitleInfoElements) / sizeof(kTitleInfoElements[0]));
    return kTitleInfoElements;
}

// Yields "<id>_<40 hex digits>/<id>.xml", the digits being the HMAC-SHA1 of the id under the key.
// A 12-character id gives 12 + 1 + 40 + 1 + 12 + 4 = 70 characters.
int32_t HxLookupClient::BuildDownloadPath(const char* titleId, const uint8_t key[64], char* out,
                                          uint32_t size) {
    if (titleId == nullptr || key == nullptr || out == nullptr || size == 0) {
        return kLookupMissingArgument;
    }
    // Shorter ids are hashed whole. In longer ones the characters after the 13th change the path's
    // text but not its digest.
    const uint32_t hashed =
        static_cast<uint32_t>(std::min<size_t>(std::strlen(titleId), kHashedIdLength));
    uint8_t digest[kSha1DigestSize];
    if (HmacSha1(key, 64, reinterpret_cast<const uint8_t*>(titleId), hashed, digest) != kSha1Ok) {
        return kLookupMissingArgument;
    }
    static const char kHex[] = "0123456789ABCDEF";
    char digits[2 * kSha1DigestSize + 1];
    for (uint32_t i = 0; i < kSha1DigestSize; ++i) {
        // High half first, in upper case: the byte 0xA5 becomes "A5".
        digits[2 * i] = kHex[digest[i] >> 4];
        digits[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    digits[2 * kSha1DigestSize] = '\0';
    const int n = std::snprintf(out, size, "%s_%s/%s.xml", titleId, digits, titleId);
    // snprintf returns the length it needed, so n >= size means the text was cut. A cut path would
    // name something else, so the output is emptied and the call fails; kMaxUrl applies even to a
    // larger buffer.
    if (n < 0 || static_cast<uint32_t>(n) >= size || static_cast<uint32_t>(n) > kMaxUrl) {
        out[0] = '\0';
        return kLookupMissingArgument;
    }
    return 0;
}

int32_t HxLookupClient::FormatTitleInfoUrl(const char* envLabel, const char* path,
                                           const TitleServerSettings& settings, char* out,
                                           uint32_t size) {
    if (path == nullptr || out == nullptr || size == 0) {
        return kLookupMissingArgument;
    }
    // No slash is put between host suffix and path, and BuildDownloadPath's result does not start
    // with one, so the suffix has to supply it.
    const int n = std::snprintf(out, size, "%s://%s%s%s%s", kUrlRows[1].scheme, settings.hostLabel,
                                envLabel == nullptr ? "" : envLabel, settings.hostSuffix, path);
    if (n < 0 || static_cast<uint32_t>(n) >= size || static_cast<uint32_t>(n) > kMaxUrl) {
        out[0] = '\0';
        return kLookupMissingArgument;
    }
    return 0;
}

// Checks the arguments, forms the URL, then creates the connection and the request on it, in that
// order. After a failure it undoes nothing itself; FetchTitleInfo ends the request through
// FailWith.
int32_t HxLookupClient::BuildRequestUrl(HxRequest* request, int32_t kind, const char* path,
                                        uint32_t extra, const TitleServerSettings& settings) {
    if (request == nullptr || kind < 30 || kind > 31) {
        return kLookupMissingArgument;
    }
    // The range check above keeps kind - 30 within the two rows.
    const UrlRow& row = kUrlRows[kind - 30];
    if (row.pathRequired && (path == nullptr || path[0] == '\0')) {
        return kLookupMissingArgument;
    }
    char url[kMaxUrl + 1];
    if (kind == kRequestKindTitleInfo) {
        const int32_t rc = FormatTitleInfoUrl(request->envLabel, path, settings, url, sizeof(url));
        if (rc < 0) {
            return rc;
        }
    } else {
        // The community row has no prefix, second label or domain of its own
        // here: its host is the environment label alone.
        char host[kMaxHost + 2];
        const int n = std::snprintf(host, sizeof(host), "%s%s.%s%s", "", "", request->envLabel, "");
        if (n < 0 || static_cast<uint32_t>(n) > kMaxHost) {
            return kLookupHostTooLong;
        }
        const int m = std::snprintf(url, sizeof(url), "%s://%.*s/", row.scheme,
                                    static_cast<int>(kMaxUrl - 16), host);
        if (m < 0 || static_cast<uint32_t>(m) >= sizeof(url)) {
            return kLookupHostTooLong;
        }
    }
    // The comparison includes the terminator, so "https" does not match "http" and gets port 443.
    const uint16_t port = std::strncmp(row.scheme, "http", 64) == 0 ? 80 : 443;
    int32_t rc = HxUtility_CreateHttpConnection(row.connectionKind, request, url, row.scheme, port);
    if (rc < 0) {
        return rc;
    }
    return HxUtility_CreateHttpRequest(row.connectionKind, request, row.method,
                                       kind == kRequestKindTitleInfo ? url : "/", extra, 0);
}

// Checks the id, takes the transaction's request, sends it and feeds the answer piece by piece to
// the parser, whose call-back fills the record. The record is meaningful only when 0 is returned:
// early failures leave it untouched, later ones may leave it partly filled.
int32_t HxLookupClient::FetchTitleInfo(int32_t transaction, const char* titleId, uint32_t language,
                                       TitleInfo* out) {
    if (out == nullptr) {
        return kLookupBadArgument;
    }
    if (!IsAcceptedTitleId(titleId)) {
        return kLookupMissingArgument;
    }
    HxRequest* request = nullptr;
    int32_t rc = HxUtility_GetRequest(transaction, &request);
    if (rc < 0) {
        return rc;
    }
    // Releases the request on every return below. Ending the HTTP exchange is a separate step,
    // done by FailWith or at the end of the read loop.
    struct Holder {
        HxRequest* request;
        ~Holder() { (void)HxUtility_ReleaseRequest(request); }
    } holder{request};
    if (request->kind != kRequestKindTitleInfo) {
        return kLookupBusyOrRange;
    }
    // Without the server's settings nothing is sent.
    TitleServerSettings settings;
    if (!LoadTitleServerSettings(&settings)) {
        return kLookupNoTitleInfo;
    }
    char path[kMaxUrl + 1];
    rc = BuildDownloadPath(titleId, settings.pathKey, path, sizeof(path));
    // The key is needed for the digest alone, so it is wiped before the result is even checked;
    // the host fields remain for the URL.
    std::memset(settings.pathKey, 0, sizeof(settings.pathKey));
    if (rc < 0) {
        return rc;
    }
    rc = BuildRequestUrl(request, kRequestKindTitleInfo, path, 0, settings);
    if (rc < 0) {
        // Only the host-length failure keeps its own code; other failures from here on are
        // reported as missing title information.
        return FailWith(request, rc == kLookupHostTooLong ? rc : kLookupNoTitleInfo);
    }
    if (HxUtility_SendHttpRequest(request, nullptr, 0) < 0) {
        return FailWith(request, kLookupNoTitleInfo);
    }
    uint64_t length = 0;
    // An announced length past the bound is refused before any body is read.
    if (HxUtility_GetHttpContentLength(request, 10, 0, &length) < 0 || length > kTitleInfoMaxBytes) {
        return FailWith(request, kLookupNoTitleInfo);
    }
    // Starts with no flags set and an id number of 0. The parser keeps a pointer to it, so it must
    // outlive the read loop.
    TitleInfoParseContext context{};
    context.titleId = titleId;
    context.record = out;
    context.language = language;
    int32_t count = 0;
    const HxXmlElement* table = TitleInfoElements(&count);
    if (HxUtility_InitXmlParser(request, table, count, &OnTitleInfoElement, &context) < 0) {
        return FailWith(request, kLookupNoTitleInfo);
    }
    std::memset(out, 0, sizeof(*out));
    out->language = language;
    // A length of 0 is taken as "not announced", and the loop then runs until a read brings no
    // data.
    const bool unknownLength = length == 0;
    uint64_t remaining = length;
    uint64_t total = 0;
    char chunk[kReadChunk];
    while (unknownLength || remaining > 0) {
        uint32_t got = 0;
        if (HxUtility_ReadHttpData(request, chunk, sizeof(chunk), &got) < 0) {
            return FailWith(request, kLookupNoTitleInfo);
        }
        // With an announced length this is an early end: 1000 bytes announced and 600 received
        // leave remaining at 400, and the fetch fails below.
        if (got == 0) {
            break;
        }
        total += got;
        // An answer without a length still ends: past the bound it is refused.
        if (total > kTitleInfoMaxBytes) {
            return FailWith(request, kLookupNoTitleInfo);
        }
        if (HxUtility_ParseXmlData(request, chunk, got) < 0) {
            return FailWith(request, kLookupNoTitleInfo);
        }
        if (!unknownLength) {
            // Capped so that receiving more than was announced ends at 0 instead of wrapping the
            // unsigned count.
            remaining -= std::min<uint64_t>(remaining, got);
        }
    }
    // Bytes alone are not enough: the completion flag is set only when the root element closes
    // with an id and a default name seen.
    const bool complete = (unknownLength || remaining == 0) && total > 0 &&
                          (context.flags & kTitleInfoComplete) != 0;
    // Runs for incomplete answers too, and a failure to end the request also fails the fetch.
    rc = HxUtility_EndHttpRequest(request);
    if (!complete || rc < 0) {
        return kLookupNoTitleInfo;
    }
    return 0;
}

// Carries state between events in the context: an element's start resets its language or type
// state, its attributes adjust it, and its text is then stored or skipped accordingly. It
// therefore depends on events arriving in that order.
int32_t HxLookupClient::OnTitleInfoElement(void* context, int32_t event, int32_t level,
                                           int32_t index, const char* name, const char* value) {
    auto* c = static_cast<TitleInfoParseContext*>(context);
    TitleInfo* r = c->record;
    const bool attribute = event == kHxXmlAttribute && name != nullptr && value != nullptr;
    const bool text = event == kHxXmlText && value != nullptr;
    if (level == 0) {
        if (attribute && std::strcmp(name, "rev") == 0) {
            uint32_t rev = 0;
            // An unreadable revision leaves the record's 0, yet still counts as seen.
            if (NumberOf(value, &rev)) {
                r->rev = rev;
            }
            c->flags |= kTitleInfoSeenRev;
        } else if (event == kHxXmlEnd) {
            // Short name, icon and revision are optional; without the id or the default name the
            // completion flag stays clear.
            if ((c->flags & kTitleInfoSeenId) == 0 || (c->flags & kTitleInfoSeenName) == 0) {
                return kLookupIncomplete;
            }
            c->flags |= kTitleInfoComplete;
        }
        return 0;
    }
    if (level != 1) {
        return 0;
    }
    switch (index) {
        case kId:
            if (attribute) {
                uint32_t number = 0;
                // The attribute's name is not examined; a value that is not a number counts as 0.
                c->idNumber = NumberOf(value, &number) ? number : 0;
            } else if (text) {
                // With the text "ABCD12345" and the number 3 the id becomes "ABCD12345_03";
                // without an attribute it ends in "_00".
                std::snprintf(r->id, sizeof(r->id), "%s_%02u", value, c->idNumber);
                c->flags |= kTitleInfoSeenId;
            }
            break;
        case kName:
        case kShortName: {
            const bool isName = index == kName;
            // The references pick the pair of flags for this element, so name and short name share
            // the logic but not their state.
            bool& isDefault = isName ? c->nameDefault : c->shortNameDefault;
            bool& isLocalized = isName ? c->nameLocalized : c->shortNameLocalized;
            if (event == kHxXmlStart) {
                isDefault = true;
                isLocalized = false;
            } else if (attribute && std::strcmp(name, "lang") == 0) {
                uint32_t lang = 0;
                isDefault = false;
                // For language 1, a name without "lang" goes to the default field, one with
                // lang="1" to the localized field, and one with lang="2" clears both flags and is
                // skipped.
                isLocalized = NumberOf(value, &lang) && lang == c->language;
            } else if (text && isLocalized) {
                if (isName) {
                    CopyCut(r->localizedName, value);
                } else {
                    CopyCut(r->localizedShortName, value);
                }
            } else if (text && isDefault) {
                if (isName) {
                    CopyCut(r->name, value);
                    // Set by the default name alone, so an answer holding only localized names is
                    // incomplete.
                    c->flags |= kTitleInfoSeenName;
                } else {
                    CopyCut(r->shortName, value);
                }
            }
            break;
        }
        case kIcon:
            if (event == kHxXmlStart) {
                c->iconNoLang = true;
                c->iconTypeOk = false;
            } else if (attribute && std::strcmp(name, "lang") == 0) {
                c->iconNoLang = false;
            } else if (attribute && std::strcmp(name, "type") == 0) {
                c->iconTypeOk = std::strcmp(value, "128x128") == 0;
            } else if (text) {
                // Only an icon without a language and with type "128x128" is stored; a missing
                // type also rules it out.
                if (c->iconNoLang && c->iconTypeOk) {
                    // A cut address would name another resource: one that
                    // does not fit is dropped.
                    if (std::strlen(value) < sizeof(r->icon)) {
                        std::memcpy(r->icon, value, std::strlen(value) + 1);
                    } else {
                        r->icon[0] = '\0';
                    }
                }
                // Set for every icon text, stored or not; the completion test does not look at it.
                c->flags |= kTitleInfoSeenIcon;
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace core

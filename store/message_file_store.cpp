// The read side of the mail storage: bucket directories of ".eml", ".lock"
// and ".tmp" files, and the message sources kept in the Eml table.
#include "store/message_file_store.h"

#include "store/cache_store.h"
#include "store/file_access.h"

#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

#include <cstdio>
#include <cstring>

namespace store {
namespace {

// The letter K is no hex digit, so this directory can never share a name with a bucket that
// FormatHex7Text produces.
constexpr char kLocalBucket[] = "FAKE000";
constexpr char kEmlStatement[] = "SELECT Message FROM Eml WHERE UID = ?;";
// RFC 3501 section 9: a UID is a 32-bit nz-number.
constexpr size_t kMaxDecimalUidLength = 10;
// Four prefix characters plus at most 67 hex digits.
constexpr size_t kMaxLocalIdLength = 71;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

// Ten digits at most keep strtoull far from 64-bit overflow, so the last comparison sees the true
// value: "4294967295" passes and "4294967296" fails.
bool IsDecimalUid(const Text& uid) {
    if (uid.empty() || uid.size() > kMaxDecimalUidLength) {
        return false;
    }
    for (char c : uid) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::strtoull(uid.c_str(), nullptr, 10) <= UINT32_MAX;
}

// The prefix takes positions 0 to 3 and at least one hex digit must follow, so "F ID" alone is
// refused. Ids from MakeLocalMessageId have 16 characters.
bool IsLocalMessageId(const Text& uid) {
    if (uid.size() <= 4 || uid.size() > kMaxLocalIdLength) {
        return false;
    }
    if (uid.compare(0, 4, "F ID") != 0 && uid.compare(0, 4, " FID") != 0) {
        return false;
    }
    for (size_t i = 4; i < uid.size(); ++i) {
        if (!IsHexDigit(uid[i])) {
            return false;
        }
    }
    return true;
}

bool IsAcceptedUid(const Text& uid) {
    return IsDecimalUid(uid) || IsLocalMessageId(uid);
}

// An allow list: '/' and ':' are not in it, so the text can't name another directory or device.
// "." and ".." consist of allowed characters and therefore need their own test.
bool IsSafePathComponent(const Text& text) {
    if (text.empty() || text.size() > 255 || text == "." || text == "..") {
        return false;
    }
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.' || c == '@' || c == '+';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Builds the prefix, eight hex digits of time and four random ones, the form IsLocalMessageId
// accepts. When the clock can't be read the time part stays 00000000 and the id is still made.
void MakeLocalMessageId(Text& out, bool spaceFirst) {
    RtcDateTime now{};
    uint32_t timeValue = 0;
    if (Rtc_GetCurrentDateTime(&now) >= 0) {
        (void)Rtc_GetTimeValue(&now, &timeValue);
    }
    char buffer[32] = {};
    Oru_snprintf(buffer, sizeof buffer, "%s%08X%04X", spaceFirst ? " FID" : "F ID", timeValue,
                 static_cast<unsigned>(Oru_rand()) & 0xffffu);
    out = buffer;
}

CacheStore::CacheStore(CacheConnection& connection, Text mountPoint)
    : connection_(connection), mountPoint_(std::move(mountPoint)) {}

CacheStore::~CacheStore() {
    FinalizeStatement(emlStatement_);
}

// Prepares the statement once and keeps it until the destructor. A failed attempt leaves the
// pointer null, so the next call tries again.
bool CacheStore::PrepareEmlStatement() {
    if (emlStatement_ == nullptr) {
        emlStatement_ = PrepareStatement(connection_, kEmlStatement);
    }
    return emlStatement_ != nullptr;
}

bool CacheStore::MessageDirectory(Text& out, const Text& uid) {
    // A UID from outside becomes part of a path: only the decimal and
    // local-id forms can't leave the bucket.
    if (!IsAcceptedUid(uid)) {
        return false;
    }
    Text bucket;
    if (IsLocalMessageId(uid)) {
        bucket = kLocalBucket;
    } else {
        // Each bucket covers one hundred UIDs and is named after the first of them in hex: 12345
        // gives 12300, which is "000300c".
        uint32_t value = static_cast<uint32_t>(std::strtoull(uid.c_str(), nullptr, 10));
        FormatHex7Text(bucket, value / 100 * 100);
    }
    // The trailing slash lets MessageFilePath append the file name directly. The result of
    // creating the directory is dropped, so true means only that the path was formed; a missing
    // bucket shows up later, when the file is used.
    out = mountPoint_ + "/" + bucket + "/";
    (void)MakeDirectory(out);
    return true;
}

bool CacheStore::MessageFilePath(Text& out, const Text& uid, const char* extension) {
    if (!MessageDirectory(out, uid)) {
        return false;
    }
    // The name keeps the uid's own text: "0100" and "100" fall into the same bucket but name
    // different files.
    out += uid + extension;
    return true;
}

bool CacheStore::EmlPath(Text& out, const Text& uid) {
    return MessageFilePath(out, uid, ".eml");
}

bool CacheStore::LockPath(Text& out, const Text& uid) {
    return MessageFilePath(out, uid, ".lock");
}

bool CacheStore::TmpPath(Text& out, const Text& uid) {
    return MessageFilePath(out, uid, ".tmp");
}

// Any other account kind gets an empty text instead of a path.
Text CacheStore::DatabasePath(uint32_t accountKind) const {
    return accountKind == kAccountKindMail ? mountPoint_ + "/messages.db" : Text();
}

// Form 0 answers with the path of the ".eml" file, form 1 with the message source itself from the
// Eml table.
CacheStatus CacheStore::SelectEml(const EmlRequest& request, Text& result) {
    if (request.section != "ALL") {
        result.clear();
        return CACHE_ERROR_UNSUPPORTED;
    }
    if (request.form != 0 && request.form != 1) {
        result.clear();
        return CACHE_ERROR_UNSUPPORTED;
    }
    if (!IsAcceptedUid(request.uid)) {
        result.clear();
        return CACHE_ERROR_INVALID_ARGUMENT;
    }
    if (request.form == 0) {
        Text lock;
        Text eml;
        if (!LockPath(lock, request.uid) || !EmlPath(eml, request.uid)) {
            return CACHE_ERROR_INVALID_ARGUMENT;
        }
        // The resident service holds the ".lock" while it writes the source.
        FileState lockState = GetFileState(lock);
        // The lock is tested before the source, so a half-written ".eml" is reported as not found.
        // A lock whose status can't be read is an I/O error and is not taken as absent.
        if (lockState != FileState::Missing) {
            return lockState == FileState::Exists ? CACHE_ERROR_NOT_FOUND : CACHE_ERROR_FILE_IO;
        }
        if (GetFileState(eml) != FileState::Exists) {
            return CACHE_ERROR_NOT_FOUND;
        }
        result = eml;
        return CACHE_OK;
    }
    // Nothing is prepared here: form 1 works only after PrepareEmlStatement has succeeded.
    if (emlStatement_ == nullptr) {
        return CACHE_ERROR_QUERY_FAILED;
    }
    uint32_t rows = 0;
    // A source with a NUL byte inside fails: no text answer can carry it
    // whole, and a cut source would be a different message.
    int ran = QueryTextWithStatement(connection_, emlStatement_, {request.uid}, 0, result, &rows,
                                     NulCells::Refuse);
    if (ran != 1) {
        result.clear();
        return CACHE_ERROR_QUERY_FAILED;
    }
    // An empty source counts as no message, just like a missing row.
    if (rows != 1 || result.empty()) {
        result.clear();
        return CACHE_ERROR_NOT_FOUND;
    }
    return CACHE_OK;
}

int FileExists(const Text& path) {
    return GetFileState(path) == FileState::Exists ? 1 : 0;
}

// The status decides, not the size: a file of exactly 4294967295 bytes succeeds with the same
// value that marks a failure.
CacheStatus GetFileSizeByPath(const Text& path, uint32_t& size) {
    size = UINT32_MAX;
    uint64_t bytes = 0;
    if (GetFileState(path, &bytes) != FileState::Exists || bytes > UINT32_MAX) {
        return CACHE_ERROR_FILE_IO;
    }
    size = static_cast<uint32_t>(bytes);
    return CACHE_OK;
}

CacheStatus ReadFileText(const Text& path, Text& out) {
    out.clear();
    return ReadWholeFile(path, out, 0);
}

CacheStatus ReadFileBytes(const Text& path, Text& out, uint32_t n) {
    out.clear();
    // Zero must be answered here, because ReadWholeFile takes a limit of 0 as "the whole file".
    if (n == 0) {
        return CACHE_OK;
    }
    return ReadWholeFile(path, out, n);
}

CacheStatus WriteFileText(const Text& path, const Text& text, bool overwrite) {
    // Only a file known to be missing may be created; a status that can't be read refuses the
    // write too.
    if (!overwrite && GetFileState(path) != FileState::Missing) {
        return CACHE_ERROR_EXISTS;
    }
    return WriteWholeFile(path, text);
}

CacheStatus CopyFile(const Text& source, const Text& target, bool overwrite) {
    if (!overwrite && GetFileState(target) != FileState::Missing) {
        return CACHE_ERROR_EXISTS;
    }
    Text bytes;
    CacheStatus status = ReadWholeFile(source, bytes, 0);
    if (status == CACHE_OK) {
        status = WriteWholeFile(target, bytes);
    }
    // Runs after a failed read as well as a failed write, so removal is also tried on an older
    // target that was to be overwritten.
    if (status != CACHE_OK) {
        (void)RemoveFile(target);
    }
    return status;
}

int CreateMailDirectories() {
    // Parents stand before their children, since a directory can't be made inside a missing one.
    const char* const folders[] = {"ur0:mail", "ur0:mail/temporary", "ur0:user", "ur0:user/00",
                                   "ur0:user/00/wubmsg"};
    int answer = 1;
    for (const char* folder : folders) {
        if (!MakeDirectory(folder)) {
            answer = 0;
        }
    }
    return answer;
}

namespace {

// T must match the conversion in format, which is why the 64-bit callers cast to long long first.
// The longest results, such as "-9223372036854775808", take 20 characters plus the NUL.
template <class T>
void FormatInto(Text& out, const char* format, T value) {
    // Room for every 64-bit value and its sign.
    char buffer[24] = {};
    Oru_snprintf(buffer, sizeof buffer, format, value);
    out = buffer;
}

}  // namespace

void FormatIntText(Text& out, int32_t value) {
    FormatInto(out, "%d", value);
}

void FormatUIntText(Text& out, uint32_t value) {
    FormatInto(out, "%u", value);
}

void FormatInt64Text(Text& out, int64_t value) {
    FormatInto(out, "%lld", static_cast<long long>(value));
}

void FormatUInt64Text(Text& out, uint64_t value) {
    FormatInto(out, "%llu", static_cast<unsigned long long>(value));
}

// Seven is a minimum width: 100 gives "0000064", while values from 0x10000000 up give eight
// digits.
void FormatHex7Text(Text& out, uint32_t value) {
    FormatInto(out, "%07x", value);
}

int AppendUpperCase(const char* text, Text& out) {
    if (text == nullptr) {
        return 0;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        // The cast keeps bytes above 0x7F from reaching the call as negative numbers.
        out += static_cast<char>(Oru_toupper(static_cast<unsigned char>(*p)));
    }
    return 1;
}

int CompareUpper(const char* a, const char* b) {
    return CompareUpperPrefix(a, b, Text::npos);
}

// Upper-cases both texts before cutting them, so "Subject" and "SUBMIT" are equal for n = 3. A
// null text compares as an empty one, and npos from CompareUpper keeps the whole text because
// substr stops at its end.
int CompareUpperPrefix(const char* a, const char* b, size_t n) {
    Text ua;
    Text ub;
    AppendUpperCase(a, ua);
    AppendUpperCase(b, ub);
    return Oru_strcmp(ua.substr(0, n).c_str(), ub.substr(0, n).c_str());
}

}  // namespace store

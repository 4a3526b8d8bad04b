// The request records of the mail services' methods, read from a call's
// bytes with every size and text checked: words are little-endian, texts
// must end with a NUL inside their field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace resident {

using Bytes = std::vector<uint8_t>;

// Service results of the stand-in.
inline constexpr int32_t kResultBusy = static_cast<int32_t>(0x80686201);
inline constexpr int32_t kResultBadRequest = static_cast<int32_t>(0x80686202);
// Mail results: an unknown UID, an unknown or foreign session, a cancelled
// call, a withdrawn send.
inline constexpr int32_t kResultUnknownUid = -9;
inline constexpr int32_t kResultUnknownSession = -10;
inline constexpr int32_t kResultCallEnded = -7;
inline constexpr int32_t kResultWithdrawn = -3;

// Word `index` of the bytes, 0 past their end.
uint32_t WordAt(const Bytes& bytes, size_t index);

// A text field: the bytes up to the first NUL within `size` bytes at
// `offset`. False when the field passes the end or holds no NUL.
bool TextField(const uint8_t* data, size_t length, size_t offset, size_t size, std::string* out);

// A plain file name: 1-64 printable ASCII characters without '/', '\\' or
// ':', and not "." or "..".
bool IsPlainFileName(const std::string& name);

// {sequence, session id, ...}: at least `minimum` bytes.
struct SessionRecord {
    uint32_t sequence = 0;
    uint32_t session = 0;
};
bool ParseSessionRecord(const Bytes& in, size_t minimum, SessionRecord* out);

// MailConnectRecord (1,056 bytes): sequence, kind, directory (256 at 8), pid
// at 1044. Also the records of "connect.dat".
inline constexpr size_t kConnectRecordSize = 1056;
struct ConnectRecord {
    uint32_t sequence = 0;
    uint32_t kind = 0;
    std::string directory;
    uint32_t pid = 0;
};
bool ParseConnectRecord(const uint8_t* data, size_t length, ConnectRecord* out);

// Method 0x0F (40 bytes): session, 0, bits, 1 clear / 0 set, UID (18 at 20).
struct FlagRecord {
    SessionRecord session;
    uint32_t bits = 0;
    bool clear = false;
    std::string uid;
};
bool ParseFlagRecord(const Bytes& in, FlagRecord* out);

// Method 0x0D (16 bytes): session, UID as a number, part index + 1.
struct FetchRecord {
    SessionRecord session;
    uint32_t uid = 0;
    uint32_t part = 0;
};
bool ParseFetchRecord(const Bytes& in, FetchRecord* out);

// Method 0x1B (524 bytes): session, form, folder name (512 at 12).
struct FolderRecord {
    SessionRecord session;
    uint32_t form = 0;
    std::string name;
};
bool ParseFolderRecord(const Bytes& in, FolderRecord* out);

// MailSendRequest (1,600 bytes), the fields the service reads.
inline constexpr size_t kSendRequestSize = 1600;
struct SendRequest {
    uint32_t requestId = 0;
    std::string titleId;
    std::string directory;
    std::string connectName;
    std::string fromName;
    std::string rcptName;
    std::string emlName;
};
bool ParseSendRequest(const Bytes& in, SendRequest* out);

// Method 0x2022 (193 bytes): Message-ID (128) and recipient (65). False when
// a field holds no NUL, is empty, or the recipient does not end in "/vexa".
inline constexpr size_t kNoticeRecordSize = 193;
struct NoticeRecord {
    std::string messageId;
    std::string recipient;
};
bool ParseNoticeRecord(const Bytes& in, NoticeRecord* out);

// Method 0x1016: "GROUP_ID " and a group id, NUL-terminated.
bool ParseGroupCommand(const Bytes& in, std::string* groupId);

// Hex digits of the bytes, two per byte.
std::string HexOf(const Bytes& bytes);

}  // namespace resident

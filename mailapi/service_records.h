// The request and answer records of the resident services' methods. Every
// word is little-endian 32-bit at a fixed byte offset; requests are written
// into zeroed buffers of their exact size, and answers are read only as far
// as they were fetched: a word or text not fetched reads as 0 or empty.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

// ---------------------------------------------------------------------------
// Method numbers
// ---------------------------------------------------------------------------
enum ServiceMethod : uint32_t {
    kMethodHello = 0x00,
    kMethodConnect = 0x01,
    kMethodKeepAlive = 0x02,
    kMethodFetchMessage = 0x0D,
    kMethodSetFlag = 0x0F,
    kMethodExpunge = 0x10,
    kMethodExamine = 0x1B,
    kMethodCommitNew = 0x1C,
    kMethodEndSession = 0x1E,
    kMethodPrepareNew = 0x88,
    kMethodPrepareNewFlagged = 0x89,
    kMethodNewList = 0x8A,
    kMethodNewListFlagged = 0x8B,
    kMethodAttachmentDirectory = 0x8C,
    kMethodDetail = 0xFE,
    kMethodSend = 0x200,
    kMethodCancelSend = 0x201,
    kMethodResumeSend = 0x203,
    kMethodReleaseSend = 0x204,
    kMethodSendProgress = 0x205,
    kMethodAbortReceive = 0x300,
    kMethodFetchProgress = 0x301,
    kMethodGroupCommand = 0x1016,
    kMethodFetchInterval = 0x2000,
    kMethodResidentValue = 0x2011,
    kMethodSearchInvite = 0x2021,
    kMethodInviteNotice = 0x2022,
};

// ---------------------------------------------------------------------------
// Word access
// ---------------------------------------------------------------------------
void PutWord(uint8_t* record, size_t offset, uint32_t value);

// A fetched answer: its bytes and how many arrived.
struct ServiceAnswer {
    const uint8_t* data;
    uint32_t length;
};

// The word at the offset when all four of its bytes were fetched, else 0.
[[nodiscard]] uint32_t AnswerWord(const ServiceAnswer& answer, size_t offset);
// Copies the text at the offset, at most `field` bytes and only what was
// fetched, into out (outSize bytes), always NUL-terminated (cut at
// outSize - 1). Returns its length.
size_t AnswerText(const ServiceAnswer& answer, size_t offset, size_t field, char* out,
                  size_t outSize);

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------
inline constexpr size_t kConnectRecordSize = 1056;  // 0x01, also the records of connect.dat
inline constexpr size_t kConnectDirectoryOffset = 8;
inline constexpr size_t kConnectProcessIdOffset = 1044;
inline constexpr size_t kDirectoryTextSize = 256;
inline constexpr size_t kSessionRecordSize = 8;    // 0x02, 0x1C, 0x1E, 0x8A, 0x8B
inline constexpr size_t kSessionZeroRecordSize = 12;  // 0x10, 0x88, 0x89
inline constexpr size_t kFetchRecordSize = 16;     // 0x0D
inline constexpr size_t kFlagRecordSize = 40;      // 0x0F
inline constexpr size_t kFlagUidOffset = 20;
inline constexpr size_t kFlagUidSize = 18;
inline constexpr size_t kExamineRecordSize = 524;  // 0x1B
inline constexpr size_t kExamineNameSize = 512;
inline constexpr size_t kPidRecordSize = 4;        // 0x8C
inline constexpr size_t kPairRecordSize = 8;       // 0xFE, 0x203, 0x204, 0x205, 0x300, 0x301, 0x2011
inline constexpr size_t kResumeRecordSize = 12;    // 0x203 with the progress word behind the pair
inline constexpr size_t kCancelSendRecordSize = 104;  // 0x201
inline constexpr size_t kWordRecordSize = 4;       // 0x2000, 0x2021
inline constexpr size_t kGroupCommandSize = 3840;  // 0x1016

// 0x01: {sequence, 3, directory (256 bytes, NUL-terminated at 255), pid at 1044}.
void WriteConnectRecord(uint8_t (&record)[kConnectRecordSize], uint32_t sequence,
                        const char* directory, int32_t processId);
// {sequence, session id}.
void WriteSessionRecord(uint8_t (&record)[kSessionRecordSize], uint32_t sequence,
                        uint32_t sessionId);
// {sequence, session id, 0}.
void WriteSessionZeroRecord(uint8_t (&record)[kSessionZeroRecordSize], uint32_t sequence,
                            uint32_t sessionId);
// 0x0D: {sequence, session id, unique id as a number, part index + 1}.
void WriteFetchRecord(uint8_t (&record)[kFetchRecordSize], uint32_t sequence,
                      uint32_t sessionId, uint32_t uidNumber, int32_t partIndex);
// 0x0F: {sequence, session id, 0, flag bits, 1 to clear or 0 to set, unique
// id (17 characters at most and a NUL)}.
void WriteFlagRecord(uint8_t (&record)[kFlagRecordSize], uint32_t sequence, uint32_t sessionId,
                     uint32_t flagBits, bool clear, const char* uniqueId);
// 0x1B: {sequence, session id, form, UTF-8 folder name (511 bytes at most)}.
void WriteExamineRecord(uint8_t (&record)[kExamineRecordSize], uint32_t sequence,
                        uint32_t sessionId, uint32_t form, const char* utf8Name);
// 0x8C: {pid}.
void WritePidRecord(uint8_t (&record)[kPidRecordSize], int32_t processId);
// {first, second}: 0xFE {0, failed request's second word}, 0x203/0x204
// {pid, call id}, 0x205/0x300/0x301 {word, pid}, 0x2011 {1, value}.
void WritePairRecord(uint8_t (&record)[kPairRecordSize], uint32_t first, uint32_t second);
// 0x203 as the route keeps it: {pid, call id, progress word}; the first two
// words are what is sent.
void WriteResumeRecord(uint8_t (&record)[kResumeRecordSize], int32_t processId, uint32_t callId,
                       uint32_t progressWord);
// 0x201: {0, 1, request id of the send, pid, zeros}.
void WriteCancelSendRecord(uint8_t (&record)[kCancelSendRecordSize], uint32_t sendRequestId,
                           int32_t processId);
// 0x2000 {1 or 0}, 0x2021 {0}.
void WriteWordRecord(uint8_t (&record)[kWordRecordSize], uint32_t word);
// 0x1016: "GROUP_ID %s" and its terminator; the bytes to send (terminator
// included), or 0 when the group id does not fit.
[[nodiscard]] uint32_t WriteGroupCommand(char (&text)[kGroupCommandSize], const char* groupId);

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------
inline constexpr size_t kConnectAnswerSize = 264;
inline constexpr size_t kSessionTextSize = 256;
inline constexpr size_t kExamineAnswerSize = 20;
inline constexpr size_t kNewListAnswerSize = 1608;
inline constexpr uint32_t kMaxNewEntries = 200;
inline constexpr size_t kDirectoryAnswerSize = 256;
inline constexpr size_t kDetailAnswerSize = 20;
inline constexpr size_t kSendAnswerSize = 24;
inline constexpr size_t kPercentPairAnswerSize = 8;
inline constexpr size_t kWordAnswerSize = 4;

struct ConnectAnswer {
    uint32_t sessionId;
    char text[kSessionTextSize];  // NUL-terminated at 255 characters
    uint32_t textLength;
};
// 0x01: word 1 the session id; the text at offset 8.
void ReadConnectAnswer(const ServiceAnswer& answer, ConnectAnswer* out);

// 0x1B: words 1 and 2.
void ReadExamineAnswer(const ServiceAnswer& answer, uint32_t* word1, uint32_t* word2);

struct NewEntry {
    uint32_t uid;
    uint32_t value;
};
// 0x8A/0x8B: word 1 is the count n, then n entries {uid, value} from offset
// 8. The count is clamped to 200 and to the entries fetched whole; returns it.
[[nodiscard]] uint32_t ReadNewListAnswer(const ServiceAnswer& answer,
                                         NewEntry (&entries)[kMaxNewEntries]);

// 0x8C: the service-side attachment directory (256 bytes, NUL-terminated at
// 255 characters); returns its length.
size_t ReadDirectoryAnswer(const ServiceAnswer& answer, char (&directory)[kDirectoryAnswerSize]);

// 0xFE: word 4, the detail.
[[nodiscard]] uint32_t ReadDetailAnswer(const ServiceAnswer& answer);
// 0x200/0x203: word 4, the mail server's reply code.
[[nodiscard]] int32_t ReadSendReplyCode(const ServiceAnswer& answer);
// 0x205: word 1, the percentage.
[[nodiscard]] int32_t ReadSendProgressAnswer(const ServiceAnswer& answer);
// 4-byte answers (0x301's percentage, 0x2022's word and the others): word 0.
[[nodiscard]] int32_t ReadWordAnswer(const ServiceAnswer& answer);

}  // namespace mailapi

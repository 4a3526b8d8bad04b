/*
 * Converts between C++ values and the byte records exchanged with the mail services. The writers
 * place little-endian words and bounded texts at fixed offsets through PutWord and PutText. The
 * readers go through AnswerWord and AnswerText, which check the number of bytes fetched, so a
 * short answer reads as zeros and empty texts. Nothing here keeps state or makes a service call.
 */
#include "mailapi/service_records.h"

#include "platform/oru/oru.h"

#include <cstring>

namespace mailapi {

namespace {

// Copies at most field - 1 bytes of a NUL-terminated text into a zeroed
// field, so the field always ends with a NUL.
void PutText(uint8_t* record, size_t offset, size_t field, const char* text) {
    if (text == nullptr || field == 0) {
        return;
    }
    // Stopping at field - 1 leaves the field's last byte at the zero the caller's memset put
    // there, so the record must be cleared before this runs.
    const size_t n = strnlen(text, field - 1);
    std::memcpy(record + offset, text, n);
}

}  // namespace

// Stores the lowest byte first whatever the host's byte order: 0x200 becomes 00 02 00 00. The
// offset is not checked, so four bytes must fit there.
void PutWord(uint8_t* record, size_t offset, uint32_t value) {
    record[offset] = static_cast<uint8_t>(value);
    record[offset + 1] = static_cast<uint8_t>(value >> 8);
    record[offset + 2] = static_cast<uint8_t>(value >> 16);
    record[offset + 3] = static_cast<uint8_t>(value >> 24);
}

// Gives 0 when the word is not wholly inside the answer: with 6 bytes fetched, offset 4 would need
// 8. A caller cannot tell this from a word that really is 0.
uint32_t AnswerWord(const ServiceAnswer& answer, size_t offset) {
    if (answer.data == nullptr || offset + 4 > answer.length) {
        return 0;
    }
    const uint8_t* p = answer.data + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Copies up to the first NUL or the smallest of three limits: the bytes fetched after the offset,
// the field size, and outSize - 1. With 20 bytes fetched, offset 8 and a 256-byte field, at most
// 12 are copied. Returns the length without the terminator.
size_t AnswerText(const ServiceAnswer& answer, size_t offset, size_t field, char* out,
                  size_t outSize) {
    if (outSize == 0) {
        return 0;
    }
    size_t available = 0;
    if (answer.data != nullptr && offset < answer.length) {
        available = answer.length - offset;
    }
    if (available > field) {
        available = field;
    }
    if (available > outSize - 1) {
        available = outSize - 1;
    }
    size_t n = 0;
    while (n < available && answer.data[offset + n] != 0) {
        out[n] = static_cast<char>(answer.data[offset + n]);
        ++n;
    }
    // n is at most outSize - 1 here, so the terminator fits even when the text was cut.
    out[n] = '\0';
    return n;
}

void WriteConnectRecord(uint8_t (&record)[kConnectRecordSize], uint32_t sequence,
                        const char* directory, int32_t processId) {
    std::memset(record, 0, sizeof record);
    PutWord(record, 0, sequence);
    PutWord(record, 4, 3);
    PutText(record, kConnectDirectoryOffset, kDirectoryTextSize, directory);
    PutWord(record, kConnectProcessIdOffset, static_cast<uint32_t>(processId));
}

void WriteSessionRecord(uint8_t (&record)[kSessionRecordSize], uint32_t sequence,
                        uint32_t sessionId) {
    PutWord(record, 0, sequence);
    PutWord(record, 4, sessionId);
}

void WriteSessionZeroRecord(uint8_t (&record)[kSessionZeroRecordSize], uint32_t sequence,
                            uint32_t sessionId) {
    PutWord(record, 0, sequence);
    PutWord(record, 4, sessionId);
    PutWord(record, 8, 0);
}

void WriteFetchRecord(uint8_t (&record)[kFetchRecordSize], uint32_t sequence,
                      uint32_t sessionId, uint32_t uidNumber, int32_t partIndex) {
    PutWord(record, 0, sequence);
    PutWord(record, 4, sessionId);
    PutWord(record, 8, uidNumber);
    // Shifts the index up by one, so -1 is sent as 0 and the first part, index 0, as 1.
    PutWord(record, 12, static_cast<uint32_t>(partIndex + 1));
}

// The word at offset 8 is not set and stays zero from the memset.
void WriteFlagRecord(uint8_t (&record)[kFlagRecordSize], uint32_t sequence, uint32_t sessionId,
                     uint32_t flagBits, bool clear, const char* uniqueId) {
    std::memset(record, 0, sizeof record);
    PutWord(record, 0, sequence);
    PutWord(record, 4, sessionId);
    PutWord(record, 12, flagBits);
    // The flag bits are sent unchanged in both cases; this word alone tells clearing (1) from
    // setting (0).
    PutWord(record, 16, clear ? 1 : 0);
    PutText(record, kFlagUidOffset, kFlagUidSize, uniqueId);
}

void WriteExamineRecord(uint8_t (&record)[kExamineRecordSize], uint32_t sequence,
                        uint32_t sessionId, uint32_t form, const char* utf8Name) {
    std::memset(record, 0, sizeof record);
    PutWord(record, 0, sequence);
    PutWord(record, 4, sessionId);
    PutWord(record, 8, form);
    PutText(record, 12, kExamineNameSize, utf8Name);
}

void WritePidRecord(uint8_t (&record)[kPidRecordSize], int32_t processId) {
    PutWord(record, 0, static_cast<uint32_t>(processId));
}

void WritePairRecord(uint8_t (&record)[kPairRecordSize], uint32_t first, uint32_t second) {
    PutWord(record, 0, first);
    PutWord(record, 4, second);
}

void WriteResumeRecord(uint8_t (&record)[kResumeRecordSize], int32_t processId, uint32_t callId,
                       uint32_t progressWord) {
    PutWord(record, 0, static_cast<uint32_t>(processId));
    PutWord(record, 4, callId);
    PutWord(record, 8, progressWord);
}

// The first word stays zero from the memset.
void WriteCancelSendRecord(uint8_t (&record)[kCancelSendRecordSize], uint32_t sendRequestId,
                           int32_t processId) {
    std::memset(record, 0, sizeof record);
    PutWord(record, 4, 1);
    PutWord(record, 8, sendRequestId);
    PutWord(record, 12, static_cast<uint32_t>(processId));
}

void WriteWordRecord(uint8_t (&record)[kWordRecordSize], uint32_t word) {
    PutWord(record, 0, word);
}

// Returns the size with the terminating NUL: "ab" gives "GROUP_ID ab", 11 characters, so 12. A
// null id is written as an empty one.
uint32_t WriteGroupCommand(char (&text)[kGroupCommandSize], const char* groupId) {
    const int32_t n = Oru_snprintf(text, sizeof text, "GROUP_ID %s", groupId == nullptr ? "" : groupId);
    // A command that does not fit is dropped whole rather than sent with a cut id; 0 tells the
    // caller there is none.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        text[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(n) + 1;
}

void ReadConnectAnswer(const ServiceAnswer& answer, ConnectAnswer* out) {
    out->sessionId = AnswerWord(answer, 4);
    out->textLength = static_cast<uint32_t>(
        AnswerText(answer, 8, kSessionTextSize, out->text, sizeof out->text));
}

void ReadExamineAnswer(const ServiceAnswer& answer, uint32_t* word1, uint32_t* word2) {
    *word1 = AnswerWord(answer, 4);
    *word2 = AnswerWord(answer, 8);
}

// Returns how many entries were filled; those past the count are left untouched.
uint32_t ReadNewListAnswer(const ServiceAnswer& answer, NewEntry (&entries)[kMaxNewEntries]) {
    uint32_t count = AnswerWord(answer, 4);
    if (count > kMaxNewEntries) {
        count = kMaxNewEntries;
    }
    // The service's count is not relied on alone. With 24 bytes fetched, (24 - 8) / 8 allows 2
    // entries even if the count says 5. Testing for fewer than 8 bytes first keeps the unsigned
    // subtraction from wrapping.
    const uint32_t fetched = answer.length < 8 ? 0 : (answer.length - 8) / 8;
    if (count > fetched) {
        count = fetched;
    }
    for (uint32_t k = 0; k < count; ++k) {
        entries[k].uid = AnswerWord(answer, 8 + 8 * k);
        entries[k].value = AnswerWord(answer, 12 + 8 * k);
    }
    return count;
}

size_t ReadDirectoryAnswer(const ServiceAnswer& answer, char (&directory)[kDirectoryAnswerSize]) {
    return AnswerText(answer, 0, kDirectoryAnswerSize, directory, sizeof directory);
}

// Needs at least 20 bytes fetched; a shorter answer gives 0.
uint32_t ReadDetailAnswer(const ServiceAnswer& answer) {
    return AnswerWord(answer, 16);
}

// Here too 0 may mean that the answer was too short to hold a reply code.
int32_t ReadSendReplyCode(const ServiceAnswer& answer) {
    return static_cast<int32_t>(AnswerWord(answer, 16));
}

int32_t ReadSendProgressAnswer(const ServiceAnswer& answer) {
    return static_cast<int32_t>(AnswerWord(answer, 4));
}

// The cast restores the sign, so a word of 0xFFFFFFFF reads as -1.
int32_t ReadWordAnswer(const ServiceAnswer& answer) {
    return static_cast<int32_t>(AnswerWord(answer, 0));
}

}  // namespace mailapi

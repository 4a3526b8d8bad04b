/*
 * Checks the readers and writers of the service's binary records on plain byte buffers, with no
 * service running. Answers are built word by word and handed over with a chosen fetched length, so
 * that each reader is tried at the exact byte where a field stops being whole. Requests go the
 * other way: a writer fills a record, which is then read back at fixed offsets with the answer
 * reader. Texts that are too long are cut in records but refused in the group command.
 */
#include "mailapi/service_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mailapi {
namespace {

// Lays the words out one after another, four bytes each, so that word k of the list starts at byte
// 4 * k.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    size_t at = 0;
    for (uint32_t word : words) {
        PutWord(bytes.data(), at, word);
        at += 4;
    }
    return bytes;
}

// Passes on a pointer into the vector, so the bytes must outlive the answer. The fetched length
// may be smaller than the vector, which is how a short answer is made.
ServiceAnswer Of(const std::vector<uint8_t>& bytes, size_t fetched) {
    return ServiceAnswer{bytes.data(), static_cast<uint32_t>(fetched)};
}

// An answer word that was not fetched whole reads as 0: the record the
// service sent may be shorter than the one asked for.
TEST(ServiceRecordsTest, WordsOfShortAnswersReadAsZero) {
    // The reply code is the fifth word, bytes 16 to 19. With 20 bytes fetched it is whole and
    // reads 451; with 19 it lacks one byte and reads 0, although the buffer still holds it.
    const std::vector<uint8_t> send = Words({0, 0, 0, 0, 451, 0});
    const struct {
        size_t fetched;
        int32_t reply;
    } cases[] = {{24, 451}, {20, 451}, {19, 0}, {16, 0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadSendReplyCode(Of(send, c.fetched)), c.reply) << c.fetched;
    }
    const std::vector<uint8_t> detail = Words({0, 0, 0, 0, 1});
    EXPECT_EQ(ReadDetailAnswer(Of(detail, 20)), 1u);
    EXPECT_EQ(ReadDetailAnswer(Of(detail, 18)), 0u);
    const std::vector<uint8_t> percent = Words({0, 42});
    EXPECT_EQ(ReadSendProgressAnswer(Of(percent, 8)), 42);
    EXPECT_EQ(ReadSendProgressAnswer(Of(percent, 7)), 0);
    EXPECT_EQ(ReadWordAnswer(Of(percent, 3)), 0);
    // Started at 9 so that an output the reader leaves alone would show. With 8 bytes fetched, the
    // word at 4 is whole and gives 5, while the one at 8 must be set to 0.
    uint32_t word1 = 9;
    uint32_t word2 = 9;
    const std::vector<uint8_t> examine = Words({0, 5, 7, 0, 0});
    ReadExamineAnswer(Of(examine, 8), &word1, &word2);
    EXPECT_EQ(word1, 5u);
    EXPECT_EQ(word2, 0u);
}

// The new-list count is clamped to 200 and to the entries that arrived whole.
TEST(ServiceRecordsTest, NewListCountIsClampedToWhatWasFetched) {
    const struct {
        uint32_t count;
        uint32_t entriesSent;
        size_t extraBytes;
        uint32_t expected;
    } cases[] = {
        {3, 3, 0, 3}, {3, 2, 0, 2}, {3, 2, 5, 2}, {250, 200, 0, 200},
        {0xFFFFFFFFu, 200, 0, 200}, {1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> answer(kNewListAnswerSize, 0);
        PutWord(answer.data(), 4, c.count);
        for (uint32_t k = 0; k < c.entriesSent; ++k) {
            PutWord(answer.data(), 8 + 8 * k, 1000 + k);
            PutWord(answer.data(), 12 + 8 * k, k % 2 + 1);
        }
        NewEntry entries[kMaxNewEntries];
        // The length counts an 8-byte header, 8 bytes per entry and a loose rest. The third row
        // has 8 + 16 + 5 = 29 bytes; a third entry would need 32, so two count.
        const size_t fetched = 8 + 8 * c.entriesSent + c.extraBytes;
        const uint32_t n = ReadNewListAnswer(Of(answer, fetched), entries);
        EXPECT_EQ(n, c.expected) << c.count << " " << c.entriesSent;
        // With no entries, n - 1 would wrap and index far outside the array. Otherwise the last
        // entry is checked: for three entries that is uid 1002 with value 1.
        if (n > 0) {
            EXPECT_EQ(entries[n - 1].uid, 1000 + n - 1);
            EXPECT_EQ(entries[n - 1].value, (n - 1) % 2 + 1);
        }
    }
    NewEntry entries[kMaxNewEntries];
    EXPECT_EQ(ReadNewListAnswer(Of(Words({0}), 4), entries), 0u);
}

TEST(ServiceRecordsTest, TextsAreCutToWhatWasFetchedAndAlwaysTerminated) {
    std::vector<uint8_t> answer(kConnectAnswerSize, 'x');
    PutWord(answer.data(), 4, 77);
    ConnectAnswer connect;
    ReadConnectAnswer(Of(answer, kConnectAnswerSize), &connect);
    EXPECT_EQ(connect.sessionId, 77u);
    EXPECT_EQ(connect.textLength, 255u);  // no NUL in the field
    EXPECT_EQ(connect.text[255], '\0');
    // The text begins at byte 8, so 12 bytes leave four characters of it. The struct is reused
    // from the full answer, which shows that the older, longer text is ended at its new length.
    ReadConnectAnswer(Of(answer, 12), &connect);
    EXPECT_EQ(connect.textLength, 4u);
    EXPECT_EQ(std::string(connect.text), "xxxx");
    // Six bytes cut the session id, at 4 to 7, in half, so it reads 0 and not a partial number.
    ReadConnectAnswer(Of(answer, 6), &connect);
    EXPECT_EQ(connect.sessionId, 0u);
    EXPECT_EQ(connect.textLength, 0u);

    std::vector<uint8_t> directory(kDirectoryAnswerSize, 'd');
    char text[kDirectoryAnswerSize];
    EXPECT_EQ(ReadDirectoryAnswer(Of(directory, directory.size()), text), 255u);
    // 18 characters, a NUL and two more letters. Cut at 10 bytes the text has 10 characters; with
    // 40 fetched it ends at the NUL, and what follows is ignored.
    std::memcpy(directory.data(), "ur0:temp/attach/p1\0zz", 21);
    EXPECT_EQ(ReadDirectoryAnswer(Of(directory, 10), text), 10u);
    EXPECT_EQ(ReadDirectoryAnswer(Of(directory, 40), text), 18u);
    EXPECT_STREQ(text, "ur0:temp/attach/p1");
}

TEST(ServiceRecordsTest, RequestsPutEveryWordAtItsOffset) {
    uint8_t connect[kConnectRecordSize];
    const std::string longDirectory(300, 'a');
    // The directory field takes bytes 8 to 263. Of the 300 letters 255 are kept, the last at 262,
    // and the NUL goes to 263; the zero word at 264 shows that nothing ran over.
    WriteConnectRecord(connect, 9, longDirectory.c_str(), 0x1234);
    const ServiceAnswer c{connect, kConnectRecordSize};
    EXPECT_EQ(AnswerWord(c, 0), 9u);
    EXPECT_EQ(AnswerWord(c, 4), 3u);
    EXPECT_EQ(connect[8 + 254], 'a');
    EXPECT_EQ(connect[8 + 255], 0);  // the directory ends with its NUL in its field
    EXPECT_EQ(AnswerWord(c, 264), 0u);
    EXPECT_EQ(AnswerWord(c, 1044), 0x1234u);

    uint8_t flag[kFlagRecordSize];
    // The last text has 21 digits and is cut to the first 17, with a NUL after them.
    WriteFlagRecord(flag, 1, 2, 0x80, true, "123456789012345678901");
    const ServiceAnswer f{flag, kFlagRecordSize};
    EXPECT_EQ(AnswerWord(f, 8), 0u);
    EXPECT_EQ(AnswerWord(f, 12), 0x80u);
    EXPECT_EQ(AnswerWord(f, 16), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(flag + 20)), "12345678901234567");

    uint8_t cancel[kCancelSendRecordSize];
    WriteCancelSendRecord(cancel, 0xABCD, 42);
    const ServiceAnswer s{cancel, kCancelSendRecordSize};
    EXPECT_EQ(AnswerWord(s, 0), 0u);
    EXPECT_EQ(AnswerWord(s, 4), 1u);
    EXPECT_EQ(AnswerWord(s, 8), 0xABCDu);
    EXPECT_EQ(AnswerWord(s, 12), 42u);
    // The buffer starts uninitialized, so a zero far behind the four words means that the writer
    // clears the rest of the record.
    EXPECT_EQ(AnswerWord(s, 100), 0u);

    uint8_t fetch[kFetchRecordSize];
    WriteFetchRecord(fetch, 4, 5, 1001, 2);
    // The last argument is not stored as given: 2 goes in and 3 stands at offset 12.
    EXPECT_EQ(AnswerWord(ServiceAnswer{fetch, kFetchRecordSize}, 12), 3u);

    char group[kGroupCommandSize];
    // The returned length includes the NUL: 11 characters and one make 12.
    EXPECT_EQ(WriteGroupCommand(group, "G1"), 12u);
    EXPECT_STREQ(group, "GROUP_ID G1");
    const std::string tooLong(kGroupCommandSize, 'g');
    // A command that does not fit is refused with 0, not shortened.
    EXPECT_EQ(WriteGroupCommand(group, tooLong.c_str()), 0u);
}

}  // namespace
}  // namespace mailapi

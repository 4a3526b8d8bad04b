// Fuzzes every reader of the resident services' answers with answers of any
// length, the bytes fetched being exactly those given: no reader may read
// past them, and every text comes back terminated within its field.
#include "mailapi/service_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of exactly the fetched size, so that an over-read is caught.
    std::vector<uint8_t> fetched(data, data + size);
    const mailapi::ServiceAnswer answer{fetched.empty() ? nullptr : fetched.data(),
                                        static_cast<uint32_t>(fetched.size())};

    mailapi::ConnectAnswer connect;
    mailapi::ReadConnectAnswer(answer, &connect);
    if (connect.textLength > 255 || std::strlen(connect.text) != connect.textLength) {
        std::abort();
    }
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    mailapi::ReadExamineAnswer(answer, &word1, &word2);
    mailapi::NewEntry entries[mailapi::kMaxNewEntries];
    const uint32_t count = mailapi::ReadNewListAnswer(answer, entries);
    if (count > mailapi::kMaxNewEntries || (count > 0 && 8 + 8 * size_t{count} > size)) {
        std::abort();
    }
    char directory[mailapi::kDirectoryAnswerSize];
    if (mailapi::ReadDirectoryAnswer(answer, directory) > 255) {
        std::abort();
    }
    (void)mailapi::ReadDetailAnswer(answer);
    (void)mailapi::ReadSendReplyCode(answer);
    (void)mailapi::ReadSendProgressAnswer(answer);
    (void)mailapi::ReadWordAnswer(answer);
    for (size_t offset : {size_t{0}, size_t{3}, size / 2, size, size + 4}) {
        (void)mailapi::AnswerWord(answer, offset);
        char text[17];
        if (mailapi::AnswerText(answer, offset, 40, text, sizeof text) >= sizeof text) {
            std::abort();
        }
    }
    return 0;
}

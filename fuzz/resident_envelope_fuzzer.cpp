// The send checks on arbitrary envelope files and message: the input is cut
// into connect.dat, from.dat, rcpt.dat and the message by its first bytes.
#include "platform/resident/message_row.h"
#include "platform/resident/send_check.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    std::string rest(text + 3, size - 3);
    // Sizes near the records' own make the checks go past the size tests.
    size_t connect = data[0] % 2 == 0 ? 0 : 2112;
    size_t from = 368;
    size_t rcpt = 764 * (1 + data[1] % 3);
    std::string padded = rest + std::string(connect + from + rcpt, '\0');
    std::string eml = rest.size() > 64 ? rest.substr(64) : rest;
    resident::SendFiles files;
    (void)resident::CheckSendContent(padded.substr(0, connect), padded.substr(connect, from),
                                     padded.substr(connect + from, rcpt), eml,
                                     "ur0:temp/attach/p1", 1, "alice", &files);
    mailstore::MessageFields row;
    (void)resident::RowFromMessage(eml, "alice", 1, &row);
    return 0;
}

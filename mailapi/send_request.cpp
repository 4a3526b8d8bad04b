/*
 * Lays out the input record of the send method from borrowed caller texts and the fixed names of
 * the envelope files. The record is zeroed first and texts are cut to fit, so unused bytes and
 * text ends need no separate handling.
 */
#include "mailapi/send_request.h"

#include "mailapi/derived_paths.h"
#include "mailapi/service_records.h"

#include <cstring>

namespace mailapi {

namespace {

// Copies at most `max` bytes of the text; with `utf8` the cut falls before a
// continuation byte's character.
void PutText(uint8_t* record, size_t offset, const char* text, size_t max, bool utf8 = false) {
    if (text == nullptr) {
        return;
    }
    size_t length = std::strlen(text);
    if (length > max) {
        length = max;
        // text[length] is the first byte dropped. If a two-byte character fills bytes 510 and 511
        // and max is 511, byte 511 is a continuation byte, so length falls to 510 and the whole
        // character is left out.
        while (utf8 && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(record + offset, text, length);
}

}  // namespace

void WriteSendRequest(uint8_t (&record)[kSendRequestSize], const SendRequestFields& fields) {
    // PutText writes no terminator; these zeros end each text.
    std::memset(record, 0, sizeof record);
    PutWord(record, 4, fields.requestId);
    PutText(record, kSendTitleIdOffset, fields.titleId, kSendTitleIdSize - 1);
    PutText(record, kSendDirectoryOffset, fields.directory, kDirectoryTextSize - 1);
    PutText(record, kSendConnectNameOffset, kConnectFileName, kSendFileNameSize - 1);
    PutText(record, kSendFromNameOffset, kFromFileName, kSendFileNameSize - 1);
    PutText(record, kSendRcptNameOffset, kRcptFileName, kSendFileNameSize - 1);
    PutText(record, kSendMessageNameOffset, kMessageFileName, kSendFileNameSize - 1);
    PutText(record, kSendText1Offset, fields.text1, kSendLongTextSize - 1, true);
    record[kSendFlagOffset] = fields.flag;
    PutText(record, kSendText2Offset, fields.text2, kSendLongTextSize - 1, true);
    PutText(record, kSendText3Offset, fields.text3, kSendShortTextMax);
}

}  // namespace mailapi

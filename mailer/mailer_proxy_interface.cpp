/*
 * Checks message lists item by item and converts communication ids between their fixed-size record
 * and text.
 */
#include "mailer/mailer_proxy_interface.h"

#include <cstring>

namespace mailer {

bool MessageItemList::IsValid() const {
    for (const core::MessageItem& item : items_) {
        if (!item.IsValid()) {
            return false;
        }
    }
    return true;
}

OruString FormatCommunicationId(const CommunicationIdRecord& record) {
    char id[sizeof record.text] = {};
    // The last byte stays zero, so id is terminated even when record.text is not.
    std::memcpy(id, record.text, sizeof id - 1);
    char text[sizeof id + 8];
    (void)Oru_snprintf(text, sizeof text, "%s_%02u", id, static_cast<unsigned>(record.number));
    return OruString(text);
}

CommunicationIdRecord MakeCommunicationIdRecord(const char* text) {
    CommunicationIdRecord record{};
    const char* source = text != nullptr ? text : "";
    const size_t length = Oru_strlen(source);
    const size_t idLength = length < 9 ? length : 9;
    std::memcpy(record.text, source, idLength);
    // Index 9 holds the separator: "QELX00001_07" gives 7, and an 11-character text gives a
    // one-digit number.
    if (length > 10) {
        char digits[3] = {source[10], length > 11 ? source[11] : '\0', '\0'};
        const int32_t number = Oru_atoi(digits);
        // Two characters can still read as negative: "-5" would wrap to 251 in the cast without
        // the clamp.
        record.number = static_cast<uint8_t>(number < 0 ? 0 : (number > 99 ? 99 : number));
    }
    return record;
}

}  // namespace mailer

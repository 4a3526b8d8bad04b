/*
 * Tests whether a name is the inbox, comparing ASCII letters without regard to case in either
 * character width.
 */
#include "mailapi/folder_name.h"

#include "mailapi/mail_api.h"

namespace mailapi {

bool IsInboxName(const void* name, int32_t mode) {
    if (name == nullptr) {
        return false;
    }
    static const char kInbox[] = "INBOX";
    for (int k = 0; k <= 5; ++k) {
        uint32_t c = mode == MAILAPI_STRING_MODE_UTF16 ? static_cast<const char16_t*>(name)[k]
                                                       : static_cast<const uint8_t*>(name)[k];
        // The sixth unit must be the terminator, so "INBOX2" fails. A shorter name such as "INB"
        // fails at its own terminator, before anything past it is read.
        if (k == 5) {
            return c == 0;
        }
        if (c >= 'a' && c <= 'z') {
            c -= 'a' - 'A';
        }
        if (c != static_cast<uint8_t>(kInbox[k])) {
            return false;
        }
    }
    return false;
}

}  // namespace mailapi

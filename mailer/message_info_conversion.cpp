#include "mailer/message_info_conversion.h"

namespace mailer {

bool ConvertMessageRow(const uint8_t* payload, int32_t length, core::MessageRecord& out) {
    (void)payload;
    (void)length;
    (void)out;
    return false;
}

}  // namespace mailer

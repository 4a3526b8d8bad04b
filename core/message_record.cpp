/*
 * Translates kind codes with a stateless switch; codes and kinds overlap, so translating twice
 * changes the answer: 4 gives 7, then 5.
 */
#include "core/message_record.h"

namespace core {

int32_t MessageKindFromCode(int32_t code) noexcept {
    switch (code) {
        case 4:
            return 7;  // invitation
        case 7:
            return 5;  // data message
        case 9:
            return 6;
        case 1:
        case 2:
        case 3:
            return code;
        default:
            return 0;
    }
}

}  // namespace core

#include "pages/own_identity.h"

#include <cstring>

#include "pages/hx_check_services.h"

namespace pages {

OwnIdentity ReadOwnIdentity() {
    OwnIdentity own;
    HxId read{};
    own.status = GetHxCheckServices().getHxId(&read);
    if (own.status != 0) {
        return own;
    }
    own.id = read;
    // An id of 16 characters fills the field without a terminator.
    const size_t length = strnlen(read.onlineId.data, kOnlineIdMaxChars);
    std::memcpy(own.onlineId, read.onlineId.data, length);
    own.onlineId[length] = '\0';
    return own;
}

}  // namespace pages

/*
 * Builds the extra header lines of a group message. AddGroupHeaders gathers the values in local
 * buffers, using SystemVersionText for the version and MemberList for the participants, then
 * offers each line to the builder unless one of that name is there, so an existing line wins over
 * the computed one. The builder's From address and To list must be filled before the call, since
 * the member list is made from them.
 */
#include "mailapi/group_headers.h"

#include "mailapi/mail_api.h"
#include "mailapi/message_builder.h"

#include "platform/kernel/kernel.h"
#include "platform/oru/oru.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mailapi {

void SystemVersionText(uint32_t version, char (&text)[16]) {
    char digits[9];
    (void)Oru_snprintf(digits, sizeof digits, "%08x", version);
    size_t length = 0;
    text[length++] = digits[0];
    text[length++] = digits[1];
    text[length++] = '.';
    for (size_t k = 2; k < 8; ++k) {
        text[length++] = digits[k];
    }
    // Keeps at least two digits after the point: 0x05500000 gives "05.500000", then "05.50", and
    // "5.50" once the leading zero goes.
    while (length > 5 && text[length - 1] == '0') {
        --length;
    }
    text[length] = '\0';
    if (text[0] == '0') {
        // Moving `length` bytes from the second character on takes the terminator along.
        std::memmove(text, text + 1, length);
    }
}

size_t MemberList(const char* from, const char* const* to, uint32_t toCount,
                  char (&text)[kMaxMemberList + 1]) {
    constexpr uint32_t kMaxMembers = 1 + kMaxRecipientsOfKind;
    std::string_view members[kMaxMembers];
    uint32_t count = 0;
    auto add = [&](const char* address) {
        if (address == nullptr || count >= kMaxMembers) {
            return;
        }
        const char* at = std::strchr(address, '@');
        members[count++] =
            std::string_view(address, at != nullptr ? static_cast<size_t>(at - address)
                                                    : std::strlen(address));
    };
    add(from);
    for (uint32_t k = 0; k < toCount; ++k) {
        add(to[k]);
    }
    // Sorting puts equal names side by side and empty ones first, so a look at the previous entry
    // finds each duplicate. From "bob@x" with To "amy@y" and "bob@z" gives "amy,bob", length 7.
    std::sort(members, members + count);
    size_t length = 0;
    bool first = true;
    for (uint32_t k = 0; k < count; ++k) {
        const std::string_view member = members[k];
        if (member.empty() || (k > 0 && member == members[k - 1])) {
            continue;
        }
        const std::string_view pieces[] = {first ? "" : ",", member};
        for (const std::string_view piece : pieces) {
            // The cut is by bytes, so the last name may end in the middle; once the text is full,
            // `take` is 0 for the rest.
            const size_t take = std::min(piece.size(), kMaxMemberList - length);
            if (take > 0) {
                std::memcpy(text + length, piece.data(), take);
                length += take;
            }
        }
        first = false;
    }
    text[length] = '\0';
    return length;
}

void AddGroupHeaders(MailApiMessageBuilder* builder) {
    char version[16];
    SystemVersionText(kSystemVersion, version);

    char openId[33] = {};
    LibKernelOpenId id{};
    // When the id cannot be read, openId stays an empty text and the other lines are still
    // handled.
    if (LibKernel_GetOpenId(&id) == 0) {
        for (size_t k = 0; k < sizeof id.data; ++k) {
            (void)Oru_snprintf(openId + 2 * k, 3, "%02x", id.data[k]);
        }
    }

    char members[kMaxMemberList + 1];
    const MailBuilderRecipients& to = builder->recipients[0];
    (void)MemberList(builder->from.address, to.addresses, to.count, members);

    const struct {
        const char* name;
        const char* value;
    } lines[] = {
        {"X-GrpMsg-Platform", "vexa"},
        {"X-GrpMsg-SystemVersion", version},
        {"X-GrpMsg-SenderOpenQVID", openId},
        {"X-GrpMsg-MemberList", members},
        {"X-GrpMsg-Envelope", "user"},
    };
    for (const auto& line : lines) {
        if (!BuilderHasHeader(builder, line.name)) {
            (void)BuilderAddHeader(builder, line.name, line.value, MAILAPI_STRING_MODE_UTF8);
        }
    }
}

}  // namespace mailapi

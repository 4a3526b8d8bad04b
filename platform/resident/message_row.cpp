/*
 * Builds a store row from the text of a mail message. `RowFromMessage` drives the work: it fetches
 * headers through `HeaderValue`, splits address headers with `AddressList`, decodes titles and
 * dates, and takes the preview from the display body. The MIME calls read and write through
 * descriptors that only point at memory owned by the calling function. No state is kept between
 * calls, and apart from an unusable sender, missing or bad parts fall back to defaults.
 */
#include "platform/resident/message_row.h"

#include "mime/address_reader.h"
#include "mime/body_text.h"
#include "mime/data_descriptor.h"
#include "mime/encoded_words.h"
#include "mime/header_reader.h"
#include "mime/mime_status.h"
#include "platform/oru/oru.h"
#include "platform/rtc/rtc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace resident {

namespace {

// Size in bytes of the buffer that receives one header value.
constexpr size_t kMaxValue = 16384;
constexpr size_t kMaxMemberList = 288;

// Wraps the string for reading without copying it, so `bytes` must outlive the descriptor and stay
// unchanged. The cast is there only because the `data` field is not const.
mime::DataDescriptor Over(const std::string& bytes) {
    mime::DataDescriptor in{};
    in.kind = mime::kDataMemory;
    in.tag = mime::kTagMessage;
    in.length = static_cast<uint32_t>(bytes.size());
    in.data = const_cast<char*>(bytes.data());
    return in;
}

// Wraps the block as an output buffer. The block must not be resized while the descriptor is in
// use, since that could move its memory.
mime::DataDescriptor Into(std::vector<char>& block) {
    mime::DataDescriptor out{};
    out.kind = mime::kDataMemory;
    out.capacity = static_cast<uint32_t>(block.size());
    out.data = block.data();
    return out;
}

// Encoded words of a raw value decoded to UTF-8.
std::string Decoded(const std::string& raw) {
    // Four bytes of room per input byte plus 8, so a 10-byte value gets 48. If decoding fails, the
    // raw text is returned, so a title is not lost.
    std::vector<char> block(raw.size() * 4 + 8);
    mime::DataDescriptor in = Over(raw);
    mime::DataDescriptor out = Into(block);
    if (mime::DecodeEncodedWords(&out, &in) != mime::kMimeOk) {
        return raw;
    }
    // The decoder writes UTF-16 and `length` counts bytes, so it is halved: 10 bytes are 5 units.
    OruString utf8 = Oru_WStringToUtf8(reinterpret_cast<const char16_t*>(block.data()),
                                       static_cast<int32_t>(out.length / 2));
    return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
}

uint64_t MailDateTick(const std::string& text, bool* ok) {
    uint64_t tick = 0;
    *ok = !text.empty() && Rtc_ParseMailDate(&tick, text.c_str()) >= 0;
    return tick;
}

}  // namespace

// Any status but `kMimeOk` gives nullopt, which callers turn into "" for optional headers.
std::optional<std::string> HeaderValue(const std::string& eml, const char* name) {
    std::vector<char> block(kMaxValue);
    mime::DataDescriptor in = Over(eml);
    mime::DataDescriptor out = Into(block);
    if (mime::GetHeaderField(&out, &in, name, 0) != mime::kMimeOk) {
        return std::nullopt;
    }
    return std::string(block.data(), out.length);
}

// Appends to `addresses` and does not clear it. On a false return midway, the addresses read
// before the bad one stay in the vector; with more than 64, none is added. An empty count is a
// success.
bool AddressList(const std::string& value, std::vector<std::string>* addresses) {
    mime::DataDescriptor in = Over(value);
    uint32_t count = 0;
    if (mime::CountAddresses(&count, &in) != mime::kMimeOk || count > 64) {
        return false;
    }
    std::vector<char> raw(mime::kMaxAddressRead + 1);
    for (uint32_t n = 0; n < count; ++n) {
        mime::DataDescriptor one = Into(raw);
        if (mime::GetAddressAt(&one, &in, n) != mime::kMimeOk) {
            return false;
        }
        std::string text(raw.data(), one.length);
        std::vector<char> addrSpec(mime::kMaxAddrSpec + 2);
        mime::DataDescriptor address = Over(text);
        mime::DataDescriptor out = Into(addrSpec);
        if (mime::GetAddrSpec(&out, &address) != mime::kMimeOk || out.length == 0) {
            return false;
        }
        addresses->emplace_back(addrSpec.data(), out.length);
    }
    return true;
}

// Without an "@", `find` gives npos and the whole text is returned.
std::string LocalPart(const std::string& address) {
    return address.substr(0, address.find('@'));
}

// The sender comes first, then the recipients in order, with duplicates kept. The cap counts bytes
// of the joined text, not members.
std::string MemberListOf(const std::string& from, const std::vector<std::string>& to) {
    std::vector<std::string> members{LocalPart(from)};
    for (const std::string& address : to) {
        members.push_back(LocalPart(address));
    }
    std::string joined = mailstore::JoinMembers(members);
    if (joined.size() > kMaxMemberList) {
        joined.resize(kMaxMemberList);
    }
    return joined;
}

// Returns false only when "From" is missing, unreadable or does not hold exactly one address, and
// then `row` is untouched. `now` is the receive time and also stands in for a missing or bad
// "Date".
bool RowFromMessage(const std::string& eml, const std::string& onlineId, uint64_t now,
                    mailstore::MessageFields* row) {
    std::optional<std::string> fromValue = HeaderValue(eml, "From");
    std::vector<std::string> from;
    if (!fromValue || !AddressList(*fromValue, &from) || from.size() != 1) {
        return false;
    }
    std::vector<std::string> to;
    // A bad "To" does not reject the message; the addresses read before the failure are still
    // used.
    if (std::optional<std::string> toValue = HeaderValue(eml, "To")) {
        (void)AddressList(*toValue, &to);
    }
    mailstore::MessageFields& m = *row;
    m.from = LocalPart(from[0]);
    m.subject = Decoded(HeaderValue(eml, "Subject").value_or(""));
    bool dated = false;
    m.dateTick = MailDateTick(HeaderValue(eml, "Date").value_or(""), &dated);
    if (!dated) {
        m.dateTick = now;
    }
    m.sendTick = m.dateTick;
    m.recvTick = now;
    std::string kind = HeaderValue(eml, "X-GrpMsg-MessageKind").value_or("");
    // A missing or non-numeric value gives kind 0, as `strtol` returns 0 when it finds no digits.
    m.messageKind = static_cast<int>(std::strtol(kind.c_str(), nullptr, 10));
    m.messageTypeId = m.messageKind == mailstore::kKindInvitation ? mailstore::kTypeInvitation
                                                                  : mailstore::kTypeDataMessage;
    m.titleId = HeaderValue(eml, "X-GrpMsg-TitleID").value_or("");
    m.communicationId = HeaderValue(eml, "X-GrpMsg-HXCommunicationID").value_or("");
    m.titleName = Decoded(HeaderValue(eml, "X-GrpMsg-TitleName").value_or(""));
    m.contentId = HeaderValue(eml, "X-GrpMsg-ContentID").value_or("");
    std::string expiry = HeaderValue(eml, "X-GrpMsg-ExpiredDate").value_or("");
    // `hasExpiry` is set through the pointer. Without a readable date it becomes false.
    m.expiryTick = MailDateTick(expiry, &m.hasExpiry);
    std::string icon = HeaderValue(eml, "X-GrpMsg-IndexIcon").value_or("");
    m.indexIcon = icon.empty() ? 0 : static_cast<int>(std::strtol(icon.c_str(), nullptr, 10));
    m.withIcon = false;
    // Compares local parts exactly, case included, and ignores the domain.
    m.existMyselfTo = std::any_of(to.begin(), to.end(), [&](const std::string& address) {
        return LocalPart(address) == onlineId;
    });
    m.account = onlineId;
    m.folderId = "1";
    // A member list in the header wins over one built from the addresses. It is split at each
    // comma without trimming, and empty names are kept: "a,,b" gives "a", "" and "b". The `<=`
    // lets "a," yield its last empty name too.
    if (std::optional<std::string> listed = HeaderValue(eml, "X-GrpMsg-MemberList")) {
        std::vector<std::string> members;
        size_t start = 0;
        while (start <= listed->size()) {
            size_t comma = listed->find(',', start);
            members.push_back(listed->substr(start, comma == std::string::npos
                                                        ? std::string::npos
                                                        : comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        m.members = members;
    } else {
        // Cleared first because the caller's row may already hold members.
        m.members.clear();
        m.members.push_back(m.from);
        for (const std::string& address : to) {
            m.members.push_back(LocalPart(address));
        }
    }
    // The display body in UTF-8.
    std::vector<char> block(mime::kMaxDisplayUnits * 4 + 8);
    mime::DataDescriptor in = Over(eml);
    mime::DataDescriptor out = Into(block);
    out.charset = 2;
    out.length = 0;
    // On failure `preview` keeps whatever the row held before, and the message is still accepted.
    if (mime::GetDisplayBodyText(&out, &in, mime::kCollapseLineEnds | mime::kCollapseTabs |
                                                 mime::kCollapseRuns) == mime::kMimeOk) {
        m.preview.assign(block.data(), out.length);
        while (!m.preview.empty() && m.preview.back() == ' ') {
            m.preview.pop_back();
        }
    }
    return true;
}

}  // namespace resident

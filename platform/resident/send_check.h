// The checks of a send (method 0x200) on the four files its request names in
// the account's attachment folder: "connect.dat", "from.dat", "rcpt.dat" and
// the message. Refusals answer -1 with an SMTP reply code: 451 a file is
// missing; 501 a size or record is wrong, connect.dat does not name the
// folder and its pid, or an address has no NUL; 554 the From address is not
// from.dat's or its local part not the account's online id, a To or Cc
// address is not in rcpt.dat, a Bcc line is there, or (with connect.dat
// filled) a group header is missing or the member list breaks its rule.
#pragma once

#include "platform/resident/request_records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace resident {

inline constexpr size_t kFromRecordSize = 368;
inline constexpr size_t kRcptRecordSize = 764;
inline constexpr size_t kMaxRecipients = 51;
inline constexpr size_t kMaxMessageBytes = 64u << 20;

struct SendFiles {
    std::string eml;
    std::string from;
    std::vector<std::string> recipients;
    bool grouped = false;  // connect.dat filled
};

struct SendVerdict {
    int32_t result = 0;
    uint32_t reply = 250;
};

// Reads the named files from `folder` (host path; no link is followed) and
// checks them; `directory` is the service-side folder text, `pid` the
// sender's process.
SendVerdict CheckSend(const std::string& folder, const SendRequest& request,
                      const std::string& directory, uint32_t pid, const std::string& onlineId,
                      SendFiles* files);

// The checks on files already read (for the fuzz target): the from and rcpt
// records, connect.dat's bytes (empty or two records) and the message.
SendVerdict CheckSendContent(const std::string& connect, const std::string& from,
                             const std::string& rcpt, const std::string& eml,
                             const std::string& directory, uint32_t pid,
                             const std::string& onlineId, SendFiles* files);

// A regular file's bytes, at most `limit`; false when it is missing, not a
// regular file, a link, or larger.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* out);

}  // namespace resident

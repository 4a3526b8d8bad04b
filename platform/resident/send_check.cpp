/*
 * Decides whether a message may be sent, judging by four files from an attachment folder.
 * CheckSend vets the names, reads the files and hands their bytes to CheckSendContent, which
 * touches no files and so also works on data from elsewhere. Checks go from sizes through records
 * to message headers, and the first failure fixes the reply code. SendFiles is filled along the
 * way, so use it only when the verdict's result is 0.
 */
#include "platform/resident/send_check.h"

#include "platform/resident/message_row.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace resident {

namespace {

constexpr uint32_t kMissing = 451;
constexpr uint32_t kBadRecord = 501;
constexpr uint32_t kRefused = 554;

// All of these must be present in a grouped message, but only the member list's value is compared.
const char* const kGroupHeaders[] = {"X-GrpMsg-Platform", "X-GrpMsg-SystemVersion",
                                     "X-GrpMsg-SenderOpenQVID", "X-GrpMsg-MemberList",
                                     "X-GrpMsg-Envelope"};

SendVerdict Refuse(uint32_t reply) {
    return SendVerdict{-1, reply};
}

// The address of a from or rcpt record (256 bytes at 8); false without NUL
// or when empty.
bool RecordAddress(const std::string& bytes, size_t offset, std::string* address) {
    return TextField(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), offset + 8,
                     256, address) &&
           !address->empty();
}

}  // namespace

bool ReadSmallFile(const std::string& path, size_t limit, std::string* out) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Checked on the open descriptor, so the type and size belong to the very file that is read,
    // even if the path is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) <= limit;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // One read may return less than asked. The buffer keeps the size fstat gave, so a file
        // that grows meanwhile cannot push the result past the limit.
        while (done < out->size()) {
            ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        out->resize(done);
    }
    ::close(fd);
    return ok;
}

SendVerdict CheckSend(const std::string& folder, const SendRequest& request,
                      const std::string& directory, uint32_t pid, const std::string& onlineId,
                      SendFiles* files) {
    const std::string* names[] = {&request.connectName, &request.fromName, &request.rcptName,
                                  &request.emlName};
    // Every name is vetted before a path is built, so a bad name answers 501 even when another
    // file is missing.
    for (const std::string* name : names) {
        if (!IsPlainFileName(*name)) {
            return Refuse(kBadRecord);
        }
    }
    std::string connect, from, rcpt, eml;
    // Runs parallel to names and contents, so the three must keep the same order. The recipient
    // limit comes to 51 * 764 = 38,964 bytes.
    const size_t limits[] = {2 * kConnectRecordSize, kFromRecordSize,
                             kMaxRecipients * kRcptRecordSize, kMaxMessageBytes};
    std::string* contents[] = {&connect, &from, &rcpt, &eml};
    for (size_t k = 0; k < 4; ++k) {
        std::string path = folder + "/" + *names[k];
        struct stat st {};
        // Separates 451 from 501, which ReadSmallFile's plain false cannot do. lstat does not
        // follow links, so a link counts as present and is then refused with 501.
        if (::lstat(path.c_str(), &st) != 0) {
            return Refuse(kMissing);
        }
        if (!ReadSmallFile(path, limits[k], contents[k])) {
            return Refuse(kBadRecord);
        }
    }
    return CheckSendContent(connect, from, rcpt, eml, directory, pid, onlineId, files);
}

SendVerdict CheckSendContent(const std::string& connect, const std::string& from,
                             const std::string& rcpt, const std::string& eml,
                             const std::string& directory, uint32_t pid,
                             const std::string& onlineId, SendFiles* files) {
    // Recipient bytes must form 1 to 51 whole records: 1528 bytes are two, 1529 are refused. The
    // connect bytes are either empty or exactly two records, so a single one fails. The upper
    // bounds are tested here as well because this function can be called without CheckSend.
    if (from.size() != kFromRecordSize || rcpt.empty() || rcpt.size() % kRcptRecordSize != 0 ||
        rcpt.size() / kRcptRecordSize > kMaxRecipients ||
        (!connect.empty() && connect.size() != 2 * kConnectRecordSize)) {
        return Refuse(kBadRecord);
    }
    if (!RecordAddress(from, 0, &files->from)) {
        return Refuse(kBadRecord);
    }
    // Drops recipients left from an earlier use of the same SendFiles.
    files->recipients.clear();
    for (size_t offset = 0; offset < rcpt.size(); offset += kRcptRecordSize) {
        std::string address;
        if (!RecordAddress(rcpt, offset, &address)) {
            return Refuse(kBadRecord);
        }
        files->recipients.push_back(address);
    }
    files->grouped = !connect.empty();
    if (files->grouped) {
        ConnectRecord first, second;
        const auto* bytes = reinterpret_cast<const uint8_t*>(connect.data());
        // The two records have fixed places, kind 4 and then kind 3. Only the second is compared
        // with the folder and the pid.
        if (!ParseConnectRecord(bytes, kConnectRecordSize, &first) ||
            !ParseConnectRecord(bytes + kConnectRecordSize, kConnectRecordSize, &second) ||
            first.kind != 4 || second.kind != 3 || second.directory != directory ||
            second.pid != pid) {
            return Refuse(kBadRecord);
        }
    }
    // From must hold exactly one address, equal to the one in the from record, and its local part
    // must be the account's online id. Two addresses are refused even when one of them matches.
    std::optional<std::string> fromValue = HeaderValue(eml, "From");
    std::vector<std::string> fromAddresses;
    if (!fromValue || !AddressList(*fromValue, &fromAddresses) || fromAddresses.size() != 1 ||
        fromAddresses[0] != files->from || LocalPart(files->from) != onlineId) {
        return Refuse(kRefused);
    }
    if (HeaderValue(eml, "Bcc")) {
        return Refuse(kRefused);
    }
    // The check runs one way: each To or Cc address must be among the recipients, but a recipient
    // named in neither header passes. A missing To or Cc is skipped.
    std::set<std::string> listed(files->recipients.begin(), files->recipients.end());
    std::vector<std::string> to;
    for (const char* field : {"To", "Cc"}) {
        std::optional<std::string> value = HeaderValue(eml, field);
        if (!value) {
            continue;
        }
        std::vector<std::string> addresses;
        if (!AddressList(*value, &addresses)) {
            return Refuse(kRefused);
        }
        for (const std::string& address : addresses) {
            if (listed.count(address) == 0) {
                return Refuse(kRefused);
            }
        }
        // Tells To from Cc by the first letter. Only the To addresses go into the member list, and
        // `to` stays empty without that header.
        if (field[0] == 'T') {
            to = addresses;
        }
    }
    if (files->grouped) {
        for (const char* header : kGroupHeaders) {
            if (!HeaderValue(eml, header)) {
                return Refuse(kRefused);
            }
        }
        // The loop above has already found this header, so the optional holds a value here.
        if (*HeaderValue(eml, "X-GrpMsg-MemberList") != MemberListOf(files->from, to)) {
            return Refuse(kRefused);
        }
    }
    // Copied only once every check has passed; the default verdict is result 0 with reply 250.
    files->eml = eml;
    return SendVerdict{};
}

}  // namespace resident

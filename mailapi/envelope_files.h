// The files of a send beside "sendMsg.eml" in the attachment directory,
// which the proxy service reads (little-endian words; every record zero
// before it is filled):
// - "connect.dat": empty unless the send mode is -1; then two 1,056-byte
//   records, {0, 4, zeros} and {0, 3, the service-side directory at offset 8
//   (NUL-terminated at 255 characters), the caller's process id at 1044};
// - "from.dat": one 368-byte record, the From address at offset 8;
// - "rcpt.dat": one 764-byte record per recipient, every To, then every Cc,
//   then every Bcc, each in the order added, the address at offset 8.
// They name the recipients and, with the message, the console's open id:
// every file is opened 0600 (created owner read/write only, or made so), and
// truncated.
//
// Each writer answers 0, or a negative result: the open's code when the file
// cannot be opened, a failed write's or close's code, -1 for a write that
// took nothing. Short writes are written on until all is taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

struct MailApiMessageBuilder;

inline constexpr size_t kFromRecordSize = 368;
inline constexpr size_t kRcptRecordSize = 764;
inline constexpr size_t kEnvelopeAddressOffset = 8;
inline constexpr uint32_t kSendModeGrouped = static_cast<uint32_t>(-1);

[[nodiscard]] int32_t WriteConnectFile(const char* path, int32_t sendMode,
                                       const char* serviceDirectory, int32_t processId);
[[nodiscard]] int32_t WriteFromFile(const char* path, const char* fromAddress);
[[nodiscard]] int32_t WriteRcptFile(const char* path, const MailApiMessageBuilder* builder);

// Creates the file empty with mode 0600 (truncating one that is there), so
// that a writer that opens it later without truncating keeps that mode.
[[nodiscard]] int32_t CreatePrivateFile(const char* path);

}  // namespace mailapi

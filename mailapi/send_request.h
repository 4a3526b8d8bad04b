// MailSendRequest, the 1,600-byte input of method 0x200 (little-endian
// words at fixed offsets, zero where nothing is given):
//   0     4    0
//   4     4    the request id of this opcode-67 request
//   8     32   the caller's title id (31 characters at most)
//   40    256  the service-side attachment directory (255 at most)
//   296   65   "connect.dat"     361  65  "from.dat"
//   426   65   "rcpt.dat"        491  65  "sendMsg.eml"
//   556   512  the first caller text (511 bytes at most), or zero
//   1068  1    the caller's flag byte
//   1069  512  the second caller text (511 bytes at most), or zero
//   1581  19   the third caller text (16 bytes at most), or zero
// The answer is 24 bytes; its word 4 is the mail server's reply code. The
// meaning of the caller texts, the flag byte and the first word is the
// proxy service's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

inline constexpr size_t kSendRequestSize = 1600;
inline constexpr size_t kSendTitleIdOffset = 8;
inline constexpr size_t kSendTitleIdSize = 32;
inline constexpr size_t kSendDirectoryOffset = 40;
inline constexpr size_t kSendFileNameSize = 65;
inline constexpr size_t kSendConnectNameOffset = 296;
inline constexpr size_t kSendFromNameOffset = 361;
inline constexpr size_t kSendRcptNameOffset = 426;
inline constexpr size_t kSendMessageNameOffset = 491;
inline constexpr size_t kSendText1Offset = 556;
inline constexpr size_t kSendFlagOffset = 1068;
inline constexpr size_t kSendText2Offset = 1069;
inline constexpr size_t kSendText3Offset = 1581;
inline constexpr size_t kSendLongTextSize = 512;
inline constexpr size_t kSendShortTextSize = 19;
inline constexpr size_t kSendShortTextMax = 16;
static_assert(kSendText3Offset + kSendShortTextSize == kSendRequestSize);

struct SendRequestFields {
    uint32_t requestId;
    const char* titleId;    // or null
    const char* directory;  // the service-side attachment directory
    const char* text1;      // UTF-8, or null
    const char* text2;      // UTF-8, or null
    const char* text3;      // 8-bit, or null
    uint8_t flag;
};

// Fills the whole record. Texts longer than their fields are cut (the long
// UTF-8 texts at a whole character).
void WriteSendRequest(uint8_t (&record)[kSendRequestSize], const SendRequestFields& fields);

}  // namespace mailapi

// The group-message header lines a send in mode -1 adds to the builder's
// extra lines, and the values they carry. The peers read every one of them,
// "X-GrpMsg-SenderOpenQVID" (the console's open id) included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mailapi {

struct MailApiMessageBuilder;

// The system version the "X-GrpMsg-SystemVersion" line names.
inline constexpr uint32_t kSystemVersion = 0x01670011;
inline constexpr size_t kMaxMemberList = 288;

// "%08x" of the version; its first two digits, '.', the other six; while
// longer than 5 characters and ending in '0', that '0' dropped; then one
// leading '0' dropped: 0x01670011 gives "1.670011".
void SystemVersionText(uint32_t version, char (&text)[16]);

// The local parts (before the first '@', or the whole address) of the From
// address and of the `toCount` To addresses, sorted by byte value, with
// duplicates and leading empty entries dropped, joined with ",", cut to 288
// bytes. The text's length.
size_t MemberList(const char* from, const char* const* to, uint32_t toCount,
                  char (&text)[kMaxMemberList + 1]);

// Adds, in this order and each only when no extra line of that name (the
// text before its first ':', compared exactly) is there yet,
// "X-GrpMsg-Platform: vexa", "X-GrpMsg-SystemVersion", "X-GrpMsg-SenderOpenQVID"
// (the open id as 32 lower-case hex digits), "X-GrpMsg-MemberList" and
// "X-GrpMsg-Envelope: user". A line that cannot be added is left out.
void AddGroupHeaders(MailApiMessageBuilder* builder);

}  // namespace mailapi

// Mail addresses (RFC 5322 section 3.4) in the From, To, Cc and Reply-To
// values of a received message: counting the addresses of a list, cutting out
// the n-th one, and splitting an address into its addr-spec and its display
// name. Addresses are taken raw: the bytes between two separating commas, with
// their blanks, quotes and comments. A comma separates only outside a quoted
// stretch, outside a comment and not right after a backslash.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Largest addr-spec, and most bytes of one address that are read.
inline constexpr uint32_t kMaxAddrSpec = 256;
inline constexpr uint32_t kMaxAddressRead = 32768;

// Stores the number of addresses: separating commas plus one; 0 for a value
// that is empty or holds only spaces and tabs. 1; -9 no value; -5 no out
// pointer; -1 the value can't be read; -100.
[[nodiscard]] int32_t CountAddresses(uint32_t* count, const DataDescriptor* value);

// Walks the list once: stores up to `capacity` addresses into `list`, each a
// copy of the value's descriptor narrowed to the address's raw bytes, as
// GetAddressAt has them (kind 0 for an empty address), and the number of
// addresses, as CountAddresses counts them, into *count. 1; -9 no value; -5
// no count pointer; -1 the value can't be read; -100.
[[nodiscard]] int32_t ListAddresses(DataDescriptor* list, uint32_t capacity, uint32_t* count,
                                    const DataDescriptor* value);

// The n-th address (from 0), raw. Sharing kind and data with the value, the
// output is pointed at it (offset and length); otherwise its bytes are copied.
// 1; -13 fewer than n + 1 addresses; -1 an empty address or a read failure;
// -22 the output is too small (what fit is written); -9, -10, -100.
[[nodiscard]] int32_t GetAddressAt(DataDescriptor* output, const DataDescriptor* value, uint32_t n);

// Writes the addr-spec (between the first "<" and the last ">" outside quotes,
// or the whole address), trimmed, with bytes outside 0x20 to 0x7E dropped, and
// a NUL; the length excludes the NUL. An empty addr-spec is 1 with length 0.
// 1; -1 more than 256 bytes or a read failure; -3 the output can't take it
// with its NUL; -9, -10, -100.
[[nodiscard]] int32_t GetAddrSpec(DataDescriptor* output, const DataDescriptor* address);

// Writes the display name (what stands before the first "<" outside quotes,
// trimmed, quotes and comments removed, encoded words decoded) as 16-bit text
// and a 0 unit. -20 no "<" or nothing before it (length 0); otherwise
// DecodeEncodedWords's result; -1, -9, -10, -100.
[[nodiscard]] int32_t GetDisplayName(DataDescriptor* output, const DataDescriptor* address);

// The first `byte` outside stretches quoted by `quote` (a backslash inside a
// stretch makes the next byte be passed over), or null; null too for an empty
// text and once 65,535 bytes have been passed.
const char* FindCharOutsideQuotes(const char* text, char quote, char byte);
// The last `byte` outside quoted stretches, scanning from the end (backslashes
// have no meaning here), or null.
const char* FindCharOutsideQuotesBackward(const char* text, char quote, char byte);

enum MailAddressCheck : uint32_t { kCheckAddress = 0, kCheckLocalPart = 1, kCheckDomain = 2 };
// 1 valid, -1 invalid: 1 to 384 printable ASCII bytes with at most one "@";
// a local part holds no "@"; a domain holds letters, digits, "-" and "." and
// doesn't begin with "."; an address has something before and after its "@"
// and a domain that is either that or a bracketed literal of digits, "." and
// ":". Any other mode is invalid.
int32_t CheckMailAddress(const char* text, uint32_t mode);

}  // namespace mime

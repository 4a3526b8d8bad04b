// Address-list header fields (RFC 5322 section 3.4): From, To, Cc, Reply-To.
#pragma once

#include <cstdint>

#include "mime/data_descriptor.h"

namespace mime {

// Writes "Name: " (when a field name is given) and the `count` addresses
// separated by ", ", then one NUL byte; the output's length excludes the NUL.
// An address with a display name is written as `name <address>`: a name of
// printable ASCII (0x20 to 0x7E) in double quotes (inner quotes and
// backslashes escaped), any other as encoded words, also one of ASCII that
// holds a tab or another control character. Lines are folded before column 76 where a
// name, an address or a separator would run past it.
//
// `names` may be null, and so may any of its entries. Addresses are taken as
// they are; one holding CR or LF, or a field name holding CR, LF or ":", is
// refused before anything is written.
//
// 1; -3 the output took fewer bytes; -7 count 0, no address array, a null or
// refused address among the first `count`, or a refused field name; -1 a name
// that can't be encoded or a failed write; -10 without output.
[[nodiscard]] int32_t WriteAddressListHeader(DataDescriptor* output, const char16_t* const* names,
                                             const char* const* addresses, uint32_t count,
                                             const char* fieldName);

}  // namespace mime

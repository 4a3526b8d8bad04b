// Helpers of the MIME reader tests: CRLF texts, 16-bit results as UTF-8 for
// readable expectations, and the fixtures of tests/mime/data/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime/data_descriptor.h"

namespace mime::test {

// "\n" becomes "\r\n", so fixtures can be written as plain lines.
std::string Crlf(const std::string& text);
// A fixture of tests/mime/data/ with its bytes as stored.
std::string Fixture(const std::string& name);
// The first `bytes` bytes of the block as UTF-16 units, turned to UTF-8.
std::string Utf8Of(const std::vector<uint8_t>& block, uint32_t bytes);
// UTF-8 to the 16-bit units the reader writes.
std::u16string Utf16Of(const std::string& utf8);

}  // namespace mime::test

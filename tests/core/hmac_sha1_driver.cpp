// Prints the HMAC-SHA1 (two arguments: key and data in hex) or the SHA-1 (one
// argument: data in hex) of its input as 40 hex digits, for the comparison
// with Python's hmac and hashlib.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/hmac_sha1.h"

namespace {

bool FromHex(const char* text, std::vector<uint8_t>& out) {
    const size_t n = std::strlen(text);
    if (n % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < n; i += 2) {
        unsigned byte = 0;
        if (std::sscanf(text + i, "%2x", &byte) != 1) {
            return false;
        }
        out.push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint8_t> first, second;
    if ((argc != 2 && argc != 3) || !FromHex(argv[1], first) || (argc == 3 && !FromHex(argv[2], second))) {
        std::fprintf(stderr, "usage: %s [key-hex] data-hex\n", argv[0]);
        return 2;
    }
    static const uint8_t kNothing = 0;
    auto data = [](const std::vector<uint8_t>& v) { return v.empty() ? &kNothing : v.data(); };
    uint8_t digest[20];
    int32_t rc;
    if (argc == 2) {
        rc = core::Sha1Hash(data(first), static_cast<uint32_t>(first.size()), digest);
    } else {
        rc = core::HmacSha1(data(first), static_cast<uint32_t>(first.size()), data(second),
                            static_cast<uint32_t>(second.size()), digest);
    }
    if (rc != 0) {
        std::fprintf(stderr, "error 0x%08x\n", static_cast<unsigned>(rc));
        return 1;
    }
    for (uint8_t b : digest) {
        std::printf("%02x", b);
    }
    std::printf("\n");
    return 0;
}

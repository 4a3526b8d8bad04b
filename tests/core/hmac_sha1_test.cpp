/*
 * Checks SHA-1 and HMAC-SHA1 against published digests, then checks how bad arguments are refused.
 * Each known answer takes two routes, a one-shot call and an init, update, final sequence on a
 * context, and both must give the same hex text. Small helpers build the input vectors and turn
 * raw digests into lower-case hex, so expected values can stand in their published form. The last
 * test passes null pointers and a spoilt context and expects an error code that tells the kind of
 * refusal.
 */
#include "core/hmac_sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace core {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes Repeat(uint8_t b, size_t n) {
    return Bytes(n, b);
}

// Reads kSha1DigestSize bytes, so the caller's buffer must hold at least that many. The zero
// padding matters: byte 0x0b has to give "0b", or the text would come out a digit short.
std::string Hex(const uint8_t* digest) {
    std::string out;
    char two[3];
    for (uint32_t i = 0; i < kSha1DigestSize; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

// FIPS 180 SHA-1 examples, and the empty message.
TEST(Sha1Test, KnownDigests) {
    struct Case {
        Bytes message;
        const char* digest;
    };
    // The 56-byte message leaves 8 bytes of its block free, too few for the padding byte plus the
    // 8-byte length, so its padding runs into a second block.
    const Case cases[] = {
        {Text(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Repeat('a', 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        // A null data pointer is refused even for an empty message.
        static const uint8_t kNothing = 0;
        // data() of an empty vector may be null, so the empty message borrows the address of a
        // real byte and passes length 0.
        const uint8_t* data = c.message.empty() ? &kNothing : c.message.data();
        uint8_t digest[20];
        ASSERT_EQ(Sha1Hash(data, static_cast<uint32_t>(c.message.size()), digest), kSha1Ok);
        EXPECT_EQ(Hex(digest), c.digest) << c.message.size();

        // The same in uneven pieces that straddle the 64-byte blocks, and a
        // second final that returns the kept digest.
        Sha1Context context;
        ASSERT_EQ(Sha1Init(&context), kSha1Ok);
        size_t at = 0;
        // The piece size stays between 1 and 97, so the loop always advances: 1, 4, 13, 40, 24 and
        // so on. For the long message the offsets run 1, 5, 18, 58, 82, so the fifth piece crosses
        // byte 64. An empty message skips the loop and goes straight from init to final.
        for (size_t piece = 1; at < c.message.size(); piece = piece * 3 % 97 + 1) {
            const size_t n = std::min(piece, c.message.size() - at);
            ASSERT_EQ(Sha1Update(&context, c.message.data() + at, static_cast<uint32_t>(n)),
                      kSha1Ok);
            at += n;
        }
        ASSERT_EQ(Sha1Final(&context, digest), kSha1Ok);
        EXPECT_EQ(Hex(digest), c.digest);
        // Zeroed so that a match can only come from the second final.
        uint8_t again[20] = {};
        ASSERT_EQ(Sha1Final(&context, again), kSha1Ok);
        EXPECT_EQ(Hex(again), c.digest);
    }
}

// RFC 2202 section 3 test cases, through the one-shot and streaming forms.
TEST(HmacSha1Test, Rfc2202Cases) {
    Bytes key4;
    for (uint8_t b = 1; b <= 25; ++b) {
        key4.push_back(b);
    }
    struct Case {
        Bytes key;
        Bytes data;
        const char* digest;
    };
    // The 80-byte keys exceed the 64-byte block, so HMAC first hashes them down to 20 bytes. The
    // truncation case is compared at its full 20 bytes.
    const Case cases[] = {
        {Repeat(0x0b, 20), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, Repeat(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Repeat(0x0c, 20), Text("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Repeat(0xaa, 80), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Repeat(0xaa, 80),
         Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        uint8_t out[20];
        ASSERT_EQ(HmacSha1(c.key.data(), static_cast<uint32_t>(c.key.size()), c.data.data(),
                           static_cast<uint32_t>(c.data.size()), out),
                  kSha1Ok);
        EXPECT_EQ(Hex(out), c.digest);

        HmacContext context;
        ASSERT_EQ(
            HmacInit(&context, &kSha1Descriptor, c.key.data(), static_cast<uint32_t>(c.key.size())),
            kSha1Ok);
        // Rounds down, leaving an odd byte to the second update: 73 bytes split into 36 and 37.
        const uint32_t half = static_cast<uint32_t>(c.data.size() / 2);
        ASSERT_EQ(HmacUpdate(&context, c.data.data(), half), kSha1Ok);
        ASSERT_EQ(
            HmacUpdate(&context, c.data.data() + half, static_cast<uint32_t>(c.data.size()) - half),
            kSha1Ok);
        ASSERT_EQ(HmacFinal(&context, out), kSha1Ok);
        EXPECT_EQ(Hex(out), c.digest);
    }
}

TEST(HmacSha1Test, ErrorCodes) {
    const uint8_t key[4] = {1, 2, 3, 4};
    const uint8_t data[3] = {'a', 'b', 'c'};
    uint8_t out[20];
    EXPECT_EQ(HmacSha1(nullptr, 4, data, 3, out), kHmacBadArgument);
    EXPECT_EQ(HmacSha1(key, 4, nullptr, 3, out), kHmacBadArgument);
    EXPECT_EQ(HmacSha1(key, 4, data, 3, nullptr), kHmacBadArgument);

    EXPECT_EQ(Sha1Hash(data, 3, nullptr), kSha1BadArgument);
    EXPECT_EQ(Sha1Hash(nullptr, 3, out), kSha1BadArgument);
    EXPECT_EQ(Sha1Init(nullptr), kSha1BadArgument);
    Sha1Context context;
    ASSERT_EQ(Sha1Init(&context), kSha1Ok);
    EXPECT_EQ(Sha1Update(&context, nullptr, 1), kSha1BadArgument);
    EXPECT_EQ(Sha1Final(&context, nullptr), kSha1BadArgument);
    // The pointer and length passed next are good, so what gets refused is the context, whose
    // count is forced to a whole block.
    context.buffered = 64;
    EXPECT_EQ(Sha1Update(&context, data, 3), kSha1BadState);
}

}  // namespace
}  // namespace core

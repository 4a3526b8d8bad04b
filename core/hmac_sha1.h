// SHA-1 (FIPS 180) and HMAC (RFC 2104) behind a small hash descriptor, so
// that the HMAC code works over any hash offering the same descriptor. Only
// SHA-1 is provided; the title look-up uses the one-shot HmacSha1.
#pragma once

#include <cstdint>

namespace core {

inline constexpr int32_t kSha1Ok = 0;
// SHA-1 given a null context, data or output (or an update after final).
inline constexpr int32_t kSha1BadArgument = static_cast<int32_t>(0x80480300u);
// SHA-1 update on a context whose buffered count exceeds 63.
inline constexpr int32_t kSha1BadState = static_cast<int32_t>(0x80480301u);
// HMAC given a null key, data or output.
inline constexpr int32_t kHmacBadArgument = static_cast<int32_t>(0x80481000u);

inline constexpr uint32_t kSha1DigestSize = 20;
inline constexpr uint32_t kSha1BlockSize = 64;

// The 120-byte SHA-1 context.
struct Sha1Context {
    uint32_t state[5];
    uint16_t buffered;  // bytes in block, 0 to 63
    uint16_t finished;
    uint64_t totalBytes;
    uint8_t block[64];
    uint8_t digest[20];
    uint8_t padding[4];
};
static_assert(sizeof(Sha1Context) == 120, "the SHA-1 context is 120 bytes");

// A hash as the HMAC code sees it.
struct HashDescriptor {
    uint32_t contextSize;
    uint32_t (*blockSize)();
    uint32_t (*digestSize)();
    int32_t (*hash)(const uint8_t* data, uint32_t length, uint8_t* digest);
    int32_t (*init)(void* context);
    int32_t (*update)(void* context, const uint8_t* data, uint32_t length);
    int32_t (*final)(void* context, uint8_t* digest);
};

extern const HashDescriptor kSha1Descriptor;

[[nodiscard]] int32_t Sha1Init(Sha1Context* context);
// Buffers data and transforms each full block.
[[nodiscard]] int32_t Sha1Update(Sha1Context* context, const uint8_t* data, uint32_t length);
// Pads and writes the 20-byte digest; on a finished context, the kept digest.
[[nodiscard]] int32_t Sha1Final(Sha1Context* context, uint8_t* digest);
[[nodiscard]] int32_t Sha1Hash(const uint8_t* data, uint32_t length, uint8_t* digest);
// One 64-byte block into the five chaining words.
[[nodiscard]] int32_t Sha1Transform(uint32_t state[5], const uint8_t* block);

// Streaming HMAC over a descriptor: the hash context, then the key block.
struct HmacContext {
    const HashDescriptor* hash;
    alignas(8) uint8_t hashContext[120];
    uint8_t keyBlock[64];
};

[[nodiscard]] int32_t HmacInit(HmacContext* context, const HashDescriptor* hash, const uint8_t* key,
                               uint32_t keyLength);
[[nodiscard]] int32_t HmacUpdate(HmacContext* context, const uint8_t* data, uint32_t length);
[[nodiscard]] int32_t HmacFinal(HmacContext* context, uint8_t* digest);

// One-shot HMAC-SHA1 into 20 bytes of out.
[[nodiscard]] int32_t HmacSha1(const uint8_t* key, uint32_t keyLength, const uint8_t* data,
                               uint32_t dataLength, uint8_t* out);

}  // namespace core

/*
 * Computes SHA-1 digests and, on top of them, HMAC codes, either in one call or piecewise through
 * init, update and final. The hash gathers input in a 64-byte block and compresses it whenever the
 * block fills; final adds the padding and the length. The HMAC part reaches the hash only through
 * a table of function pointers and keeps the hash state and the padded key in its own context.
 * Functions return a status code, and the one-call forms stop at the first failure.
 */
#include "core/hmac_sha1.h"

#include <cstring>

namespace core {

namespace {

// Valid for n from 1 to 31, since n = 0 would shift by 32, which is undefined for a 32-bit value.
// The calls here use 1, 5 and 30. Rotl(0x80000001, 1) gives 3.
uint32_t Rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// Building the word from bytes makes the result independent of the host's byte order and of
// alignment: 01 02 03 04 gives 0x01020304. Each byte is widened to unsigned first, so a byte of
// 0x80 or more does not shift into the sign bit of an int.
uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t Sha1BlockSize() {
    return kSha1BlockSize;
}
uint32_t Sha1DigestSize() {
    return kSha1DigestSize;
}
// These adapters give the SHA-1 functions the void-pointer signatures of the descriptor table.
// Casting the function pointers instead would make the calls undefined.
int32_t Sha1InitAny(void* c) {
    return Sha1Init(static_cast<Sha1Context*>(c));
}
int32_t Sha1UpdateAny(void* c, const uint8_t* d, uint32_t n) {
    return Sha1Update(static_cast<Sha1Context*>(c), d, n);
}
int32_t Sha1FinalAny(void* c, uint8_t* out) {
    return Sha1Final(static_cast<Sha1Context*>(c), out);
}

// Applies mask to the first block bytes of the key block, then starts a new
// hash with that block: the inner or the outer pad of RFC 2104 section 2.
int32_t StartPaddedHash(HmacContext* context, uint32_t block, uint8_t mask) {
    // The mask is applied in place, so the result depends on what an earlier call left in the
    // block. HmacInit must come first with the plain key, then HmacFinal once.
    for (uint32_t i = 0; i < block; ++i) {
        context->keyBlock[i] ^= mask;
    }
    const HashDescriptor* hash = context->hash;
    // init also clears the finished mark left by the inner hash, without which the following
    // update would be refused.
    int32_t rc = hash->init(context->hashContext);
    if (rc == kSha1Ok) {
        rc = hash->update(context->hashContext, context->keyBlock, block);
    }
    return rc;
}

}  // namespace

const HashDescriptor kSha1Descriptor = {
    sizeof(Sha1Context), &Sha1BlockSize, &Sha1DigestSize, &Sha1Hash,
    &Sha1InitAny,        &Sha1UpdateAny, &Sha1FinalAny,
};

// FIPS 180-4 section 6.1.2: the eighty-step compression of one block.
int32_t Sha1Transform(uint32_t state[5], const uint8_t* block) {
    if (state == nullptr || block == nullptr) {
        return kSha1BadArgument;
    }
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = LoadBe32(block + 4 * t);
    }
    // Each later word mixes four earlier ones, so the loop must run upwards: w[16] comes from
    // w[13], w[8], w[2] and w[0].
    for (int t = 16; t < 80; ++t) {
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdcu;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6u;
        }
        // Sums wrap modulo 2^32, as the algorithm requires. temp is formed before the shifts below
        // because it needs the old values of all five variables.
        const uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    return kSha1Ok;
}

int32_t Sha1Init(Sha1Context* context) {
    if (context == nullptr) {
        return kSha1BadArgument;
    }
    std::memset(context, 0, sizeof(*context));
    // FIPS 180-4 section 5.3.1.
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xc3d2e1f0u;
    return kSha1Ok;
}

int32_t Sha1Update(Sha1Context* context, const uint8_t* data, uint32_t length) {
    // Null data is refused even for length 0. A finished context takes no more input until
    // Sha1Init runs again.
    if (context == nullptr || data == nullptr || context->finished != 0) {
        return kSha1BadArgument;
    }
    // A full block is compressed at once, so between calls the count stays at 63 or less. A higher
    // value means a damaged or uninitialised context and would make the copy below overrun the
    // block.
    if (context->buffered > 63) {
        return kSha1BadState;
    }
    context->totalBytes += length;
    // With 60 bytes buffered and 10 new ones, the first pass takes 4 and compresses the block, and
    // the second stores the other 6.
    while (length > 0) {
        uint32_t take = 64u - context->buffered;
        if (take > length) {
            take = length;
        }
        std::memcpy(context->block + context->buffered, data, take);
        context->buffered = static_cast<uint16_t>(context->buffered + take);
        data += take;
        length -= take;
        if (context->buffered == 64) {
            (void)Sha1Transform(context->state, context->block);
            context->buffered = 0;
        }
    }
    return kSha1Ok;
}

// FIPS 180-4 section 5.1.1: 0x80, zeros to 56 bytes of the last block, then
// the message length in bits as a 64-bit big-endian number.
int32_t Sha1Final(Sha1Context* context, uint8_t* digest) {
    if (context == nullptr || digest == nullptr) {
        return kSha1BadArgument;
    }
    // Padding happens once; a repeated call skips it and returns the stored digest again.
    if (context->finished == 0) {
        if (context->buffered > 63) {
            return kSha1BadState;
        }
        const uint64_t bits = context->totalBytes * 8u;
        uint32_t n = context->buffered;
        context->block[n++] = 0x80;
        // The length needs the last 8 bytes. With 55 bytes buffered, n is 56 and one block is
        // enough; with 56, n is 57, so this block is filled and compressed and the length goes
        // into a second one.
        if (n > 56) {
            std::memset(context->block + n, 0, 64 - n);
            (void)Sha1Transform(context->state, context->block);
            n = 0;
        }
        std::memset(context->block + n, 0, 56 - n);
        StoreBe32(context->block + 56, static_cast<uint32_t>(bits >> 32));
        StoreBe32(context->block + 60, static_cast<uint32_t>(bits));
        (void)Sha1Transform(context->state, context->block);
        for (int i = 0; i < 5; ++i) {
            StoreBe32(context->digest + 4 * i, context->state[i]);
        }
        context->buffered = 0;
        context->finished = 1;
    }
    std::memcpy(digest, context->digest, kSha1DigestSize);
    return kSha1Ok;
}

// The digest is written only after all data has been read, so the two buffers may overlap.
int32_t Sha1Hash(const uint8_t* data, uint32_t length, uint8_t* digest) {
    if (data == nullptr || digest == nullptr) {
        return kSha1BadArgument;
    }
    Sha1Context context;
    int32_t rc = Sha1Init(&context);
    if (rc == kSha1Ok) {
        rc = Sha1Update(&context, data, length);
    }
    if (rc == kSha1Ok) {
        rc = Sha1Final(&context, digest);
    }
    return rc;
}

// RFC 2104 section 2: H(K ^ opad, H(K ^ ipad, text)), the key replaced by
// its hash when longer than the block and zero-padded to the block.
int32_t HmacInit(HmacContext* context, const HashDescriptor* hash, const uint8_t* key,
                 uint32_t keyLength) {
    if (context == nullptr || hash == nullptr || key == nullptr) {
        return kHmacBadArgument;
    }
    const uint32_t block = hash->blockSize();
    // A descriptor is accepted only if its state and block fit the fixed buffers and its digest
    // fits in a block, because a hashed key is written into the key block.
    if (hash->contextSize > sizeof(context->hashContext) || block > sizeof(context->keyBlock) ||
        hash->digestSize() > block) {
        return kHmacBadArgument;
    }
    context->hash = hash;
    std::memset(context->keyBlock, 0, sizeof(context->keyBlock));
    // With SHA-1, a 64-byte key is used as it is, while a 65-byte key becomes its 20-byte digest
    // followed by 44 zeros from the memset above.
    if (keyLength > block) {
        const int32_t rc = hash->hash(key, keyLength, context->keyBlock);
        if (rc != kSha1Ok) {
            return rc;
        }
    } else if (keyLength > 0) {
        std::memcpy(context->keyBlock, key, keyLength);
    }
    return StartPaddedHash(context, block, 0x36);
}

int32_t HmacUpdate(HmacContext* context, const uint8_t* data, uint32_t length) {
    if (context == nullptr || context->hash == nullptr || data == nullptr) {
        return kHmacBadArgument;
    }
    return context->hash->update(context->hashContext, data, length);
}

int32_t HmacFinal(HmacContext* context, uint8_t* digest) {
    if (context == nullptr || context->hash == nullptr || digest == nullptr) {
        return kHmacBadArgument;
    }
    const HashDescriptor* hash = context->hash;
    const uint32_t block = hash->blockSize();
    uint8_t inner[64];
    // The inner digest must be saved before StartPaddedHash, which restarts the same hash context
    // for the outer pass.
    int32_t rc = hash->final(context->hashContext, inner);
    if (rc != kSha1Ok) {
        return rc;
    }
    // 0x36 ^ 0x6a == 0x5c: the inner pad becomes the outer pad.
    rc = StartPaddedHash(context, block, 0x6a);
    if (rc == kSha1Ok) {
        rc = hash->update(context->hashContext, inner, hash->digestSize());
    }
    if (rc == kSha1Ok) {
        rc = hash->final(context->hashContext, digest);
    }
    // Clears the key material, so another message needs HmacInit with the key again.
    std::memset(context->keyBlock, 0, sizeof(context->keyBlock));
    return rc;
}

int32_t HmacSha1(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t dataLength,
                 uint8_t* out) {
    if (key == nullptr || data == nullptr || out == nullptr) {
        return kHmacBadArgument;
    }
    HmacContext context;
    int32_t rc = HmacInit(&context, &kSha1Descriptor, key, keyLength);
    if (rc == kSha1Ok) {
        rc = HmacUpdate(&context, data, dataLength);
    }
    if (rc == kSha1Ok) {
        rc = HmacFinal(&context, out);
    }
    return rc;
}

}  // namespace core

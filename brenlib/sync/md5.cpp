// MD5 as RFC 1321 defines it: four rounds of sixteen steps over 64-byte blocks of little-endian
// words. The rounds are loops over constant schedules that the compiler unrolls completely.
#include "brenlib/sync/blmd5.h"

#include <cstring>

namespace {

// floor(2^32 * |sin(i)|) for i = 1 .. 64, kept as constants rather than computed per use.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Per round: the rotation of each step (repeating every four steps) and the message word that
// step i of the round reads, as (first + i * stride) mod 16.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr int kFirstWord[4] = {0, 1, 5, 0};
constexpr int kWordStride[4] = {1, 5, 3, 7};

constexpr uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

constexpr uint32_t RotateLeft(uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

// Each step's result b feeds the next step at once, so a step's speed is the length of its chain
// from b: everything that does not wait for b (a, the constant, the word and the round
// function's terms of c and d alone) is summed first, and only the terms of b follow.
//
// The first sum is pinned in a register by an empty assembly statement: left alone, the
// optimiser reassociates the additions with the constant last, which puts three additions
// instead of one between the round function and the rotation.
inline uint32_t Settled(uint32_t value) {
    __asm__("" : "+r"(value));
    return value;
}

// The part of the round function that does not depend on x, added to partial.
template <int Round> uint32_t AddEarlyTerms(uint32_t partial, uint32_t y, uint32_t z) {
    if constexpr (Round == 1) {
        // (x & z) | (y & ~z): the two terms never share a bit, so + equals |.
        return Settled(partial + (y & ~z));
    } else {
        (void)y;
        (void)z;
        return Settled(partial);
    }
}

// The rest of the round function, the terms that wait for x.
template <int Round> uint32_t AddLateTerms(uint32_t early, uint32_t x, uint32_t y, uint32_t z) {
    if constexpr (Round == 0) {
        return early + (z ^ (x & (y ^ z))); // (x & y) | (~x & z)
    } else if constexpr (Round == 1) {
        return early + (x & z);
    } else if constexpr (Round == 2) {
        return early + (x ^ (y ^ z));
    } else {
        return early + (y ^ (x | ~z));
    }
}

uint32_t LoadLittleEndian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLittleEndian(uint8_t* p, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct Registers {
    uint32_t a, b, c, d;
};

// Words are read from memory where used, so they need no registers of their own.
template <int Round> void RunRound(Registers& r, const uint32_t* words) {
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const uint32_t word = words[(kFirstWord[Round] + i * kWordStride[Round]) & 15];
        const uint32_t early = AddEarlyTerms<Round>(r.a + kSine[Round * 16 + i] + word, r.c, r.d);
        const uint32_t sum = AddLateTerms<Round>(early, r.b, r.c, r.d);
        const uint32_t next = r.b + RotateLeft(sum, kShift[Round][i & 3]);
        r.a = r.d;
        r.d = r.c;
        r.c = r.b;
        r.b = next;
    }
}

void Transform(uint32_t state[4], const uint8_t* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = LoadLittleEndian(block + 4 * i);
    }
    Registers r = {state[0], state[1], state[2], state[3]};
    RunRound<0>(r, words);
    RunRound<1>(r, words);
    RunRound<2>(r, words);
    RunRound<3>(r, words);
    state[0] += r.a;
    state[1] += r.b;
    state[2] += r.c;
    state[3] += r.d;
}

// A plain memset of a context about to die may be dropped by the optimiser; the empty
// assembly statement that may read the memory keeps it.
void Wipe(void* memory, size_t size) {
    std::memset(memory, 0, size);
    __asm__ __volatile__("" : : "r"(memory) : "memory");
}

} // namespace

extern "C" {

void BLMd5Init(BLMd5Context* context) {
    std::memcpy(context->state, kInitialState, sizeof kInitialState);
    context->length = 0; // the block's bytes are written before they are read
}

void BLMd5Update(BLMd5Context* context, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t pending = static_cast<size_t>(context->length % 64);
    context->length += size;
    if (pending != 0) {
        const size_t take = size < 64 - pending ? size : 64 - pending;
        std::memcpy(context->block + pending, bytes, take);
        bytes += take;
        size -= take;
        pending += take;
        if (pending < 64) {
            return;
        }
        Transform(context->state, context->block);
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        Transform(context->state, bytes);
    }
    if (size != 0) {
        std::memcpy(context->block, bytes, size);
    }
}

void BLMd5Final(BLMd5Context* context, uint8_t digest[BL_MD5_DIGEST_BYTES]) {
    const uint64_t bits = context->length * 8;
    size_t pending = static_cast<size_t>(context->length % 64);
    context->block[pending++] = 0x80;
    if (pending > 56) {
        std::memset(context->block + pending, 0, 64 - pending);
        Transform(context->state, context->block);
        pending = 0;
    }
    std::memset(context->block + pending, 0, 56 - pending);
    StoreLittleEndian(context->block + 56, bits, 8);
    Transform(context->state, context->block);
    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian(digest + 4 * i, context->state[i], 4);
    }
    Wipe(context, sizeof *context);
}

void BLMd5(const void* data, size_t size, uint8_t digest[BL_MD5_DIGEST_BYTES]) {
    BLMd5Context context;
    BLMd5Init(&context);
    BLMd5Update(&context, data, size);
    BLMd5Final(&context, digest);
}

} // extern "C"

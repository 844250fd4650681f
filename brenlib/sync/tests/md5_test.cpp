// MD5 against RFC 1321's test suite and against md5sum over every length up to 200 bytes.
#include "brenlib/sync/blmd5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Hex(const uint8_t digest[BL_MD5_DIGEST_BYTES]) {
    std::string text;
    char pair[3];
    for (uint32_t i = 0; i < BL_MD5_DIGEST_BYTES; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

std::string DigestOf(const void* data, size_t size) {
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5(data, size, digest);
    return Hex(digest);
}

// The same bytes fed in two pieces, split at `split`.
std::string DigestInTwo(const uint8_t* data, size_t size, size_t split) {
    BLMd5Context context;
    BLMd5Init(&context);
    BLMd5Update(&context, data, split);
    BLMd5Update(&context, data + split, size - split);
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5Final(&context, digest);
    return Hex(digest);
}

std::vector<uint8_t> Pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 131 + 7) % 256);
    }
    return bytes;
}

const char* const kMd5sumOfPattern[] = {
#include "md5_vectors.inc"
};

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.digest, DigestOf(c.message, std::strlen(c.message))) << '"' << c.message << '"';
    }
}

// Every length crosses the padding boundaries (55, 56, 63, 64 ...) and every split point
// exercises the carried partial block.
TEST(Md5, MatchesMd5sumAtEveryLengthAndSplit) {
    ASSERT_EQ(201u, sizeof kMd5sumOfPattern / sizeof kMd5sumOfPattern[0]);
    for (size_t length = 0; length <= 200; ++length) {
        const std::vector<uint8_t> bytes = Pattern(length);
        ASSERT_EQ(kMd5sumOfPattern[length], DigestOf(bytes.data(), length)) << length << " bytes";
        for (size_t split = 0; split <= length; ++split) {
            ASSERT_EQ(kMd5sumOfPattern[length], DigestInTwo(bytes.data(), length, split))
                << length << " bytes split at " << split;
        }
    }
}

TEST(Md5, ByteAtATimeOverManyBlocks) {
    const std::vector<uint8_t> bytes = Pattern(200);
    BLMd5Context context;
    BLMd5Init(&context);
    for (uint8_t byte : bytes) {
        BLMd5Update(&context, &byte, 1);
    }
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5Final(&context, digest);
    EXPECT_EQ(kMd5sumOfPattern[200], Hex(digest));
}

TEST(Md5, FinalWipesTheContext) {
    BLMd5Context context;
    BLMd5Init(&context);
    BLMd5Update(&context, "secret", 6);
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5Final(&context, digest);
    const BLMd5Context zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &context, sizeof context));
}

} // namespace

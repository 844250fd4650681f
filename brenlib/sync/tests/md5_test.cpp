// MD5 against RFC 1321's test suite and against md5sum: every length up to 200 bytes (stored
// digests) and large random messages (md5sum run by the test).
#include "brenlib/sync/blmd5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

// Lower-case digits, two for each byte, as md5sum prints them, so digests can be compared as text.
// pair holds the two digits and snprintf's terminating zero: byte 0x0a gives "0a", not "a".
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
    // A split of 0 makes this update empty and a split of size makes the next one empty, so
    // zero-length updates are covered too.
    BLMd5Update(&context, data, split);
    BLMd5Update(&context, data + split, size - split);
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5Final(&context, digest);
    return Hex(digest);
}

// The stored digests belong to exactly this sequence (7, 138, 13, ...); changing the formula
// invalidates the whole table.
std::vector<uint8_t> Pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 131 + 7) % 256);
    }
    return bytes;
}

// Indexed by message length: entry n is the digest of Pattern(n), entry 0 that of the empty
// message.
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
        // DigestOf returns a std::string, so the comparison is of characters and not of pointers.
        EXPECT_EQ(c.digest, DigestOf(c.message, std::strlen(c.message))) << '"' << c.message << '"';
    }
}

// Every length crosses the padding boundaries (55, 56, 63, 64 ...) and every split point
// exercises the carried partial block.
TEST(Md5, MatchesMd5sumAtEveryLengthAndSplit) {
    // Lengths 0 to 200 need 201 entries; a shorter table stops the test here, before the loop
    // reads past its end.
    ASSERT_EQ(201u, sizeof kMd5sumOfPattern / sizeof kMd5sumOfPattern[0]);
    for (size_t length = 0; length <= 200; ++length) {
        const std::vector<uint8_t> bytes = Pattern(length);
        ASSERT_EQ(kMd5sumOfPattern[length], DigestOf(bytes.data(), length)) << length << " bytes";
        // Both ends are included, so a length of 200 is tried with 201 splits.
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
        // 200 bytes are three 64-byte blocks and 8 bytes over, so the context must complete a
        // block from single bytes three times and still pad a partial one.
        BLMd5Update(&context, &byte, 1);
    }
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5Final(&context, digest);
    EXPECT_EQ(kMd5sumOfPattern[200], Hex(digest));
}

#if !defined(_WIN32)
// md5sum's digest of the bytes, through a temporary file; empty when md5sum cannot run.
std::string Md5sumOf(const std::vector<uint8_t>& bytes) {
    // mkstemp writes the chosen name over the X's, so this has to be a writable array.
    char path[] = "/tmp/bl-md5-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return "";
    }
    // A short write counts as a failure; otherwise md5sum would digest a truncated file and the
    // mismatch would be blamed on BLMd5.
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    std::string digest;
    FILE* md5sum = written ? popen(("md5sum " + std::string(path)).c_str(), "r") : nullptr;
    if (md5sum != nullptr) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, md5sum) != nullptr) {
            // md5sum prints the digest, blanks and then the file name; the text up to the first
            // blank is the digest.
            digest.assign(line, std::strcspn(line, " \n"));
        }
        pclose(md5sum);
    }
    // Removed only after pclose has waited for md5sum to finish reading, and also when the write
    // failed.
    unlink(path);
    return digest;
}

// Random messages of many blocks, whole and fed in uneven pieces, against md5sum itself.
TEST(Md5, MatchesMd5sumOnLargeRandomMessages) {
    // The fixed seed gives the same messages on each run, so a failure can be repeated.
    std::mt19937 random(2718);
    // 4096 is a whole number of 64-byte blocks; the other two sizes leave 1 and 37 bytes for the
    // last block.
    for (const size_t size : {size_t{4096}, size_t{65536 + 1}, size_t{(1u << 20) + 37}}) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        const std::string expected = Md5sumOf(bytes);
        ASSERT_EQ(32u, expected.size()) << "md5sum did not run";
        EXPECT_EQ(expected, DigestOf(bytes.data(), size)) << size << " bytes";
        BLMd5Context context;
        BLMd5Init(&context);
        // Pieces run 1, 4, 13, 40, 121, 364, 93, ... and stay between 1 and 1000, so the loop
        // always advances. The min cuts the last piece to what is left; at may then step past
        // size, which ends the loop.
        for (size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 % 1000 + 1) {
            BLMd5Update(&context, bytes.data() + at, std::min(piece, size - at));
        }
        uint8_t digest[BL_MD5_DIGEST_BYTES];
        BLMd5Final(&context, digest);
        EXPECT_EQ(expected, Hex(digest)) << size << " bytes in pieces";
    }
}
#endif

TEST(Md5, FinalWipesTheContext) {
    BLMd5Context context;
    BLMd5Init(&context);
    BLMd5Update(&context, "secret", 6);
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    BLMd5Final(&context, digest);
    // Compares the whole context, so both the running state and any buffered message bytes have to
    // be zero after Final.
    const BLMd5Context zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &context, sizeof context));
}

} // namespace

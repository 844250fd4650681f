// MD5 throughput at 64 bytes, 4 KiB and 1 MiB against OpenSSL's MD5 in the same process: one
// call of each digests the whole buffer, the two take turns repetition by repetition.
#include "brenlib/sync/blmd5.h"
#include "tests/support/bench_compare.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#if defined(BL_BENCH_OPENSSL)
#define OPENSSL_SUPPRESS_DEPRECATED // MD5() is the library's fastest path, without EVP's look-ups
#include <openssl/md5.h>
#endif

namespace {

std::vector<uint8_t> Input(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return bytes;
}

} // namespace

int main() {
#if !defined(BL_BENCH_OPENSSL)
    std::fprintf(stderr, "sync_md5_bench: peer missing: OpenSSL's libcrypto (libssl-dev)\n");
    return 2;
#else
    struct Size {
        size_t bytes;
        const char* name;
    };
    const Size sizes[] = {{64, "md5 64 B vs OpenSSL MD5"},
                          {4096, "md5 4 KiB vs OpenSSL MD5"},
                          {1u << 20, "md5 1 MiB vs OpenSSL MD5"}};
    constexpr double kGoal = 1.0; // at least OpenSSL's speed
    bltest::Comparisons rows;
    bltest::Comparisons::PrintHeader();
    for (const Size& size : sizes) {
        const std::vector<uint8_t> input = Input(size.bytes);
        rows.Run(
            size.name,
            [&] {
                uint8_t digest[BL_MD5_DIGEST_BYTES];
                BLMd5(input.data(), input.size(), digest);
                bltest::KeepValue(digest);
            },
            [&] {
                unsigned char digest[MD5_DIGEST_LENGTH];
                MD5(input.data(), input.size(), digest);
                bltest::KeepValue(digest);
            },
            kGoal, {9, 0.1});
    }
    return rows.ExitCode();
#endif
}

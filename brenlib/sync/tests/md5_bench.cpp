// MD5 throughput at 64 bytes and 1 MiB, beside OpenSSL's MD5 on the same machine when present.
#include "brenlib/sync/blmd5.h"

#include <benchmark/benchmark.h>

#include <vector>

#if defined(BL_BENCH_OPENSSL)
#define OPENSSL_SUPPRESS_DEPRECATED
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

void Ours(benchmark::State& state) {
    const std::vector<uint8_t> input = Input(static_cast<size_t>(state.range(0)));
    uint8_t digest[BL_MD5_DIGEST_BYTES];
    for (auto _ : state) {
        BLMd5(input.data(), input.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Ours)->Arg(64)->Arg(1 << 20);

#if defined(BL_BENCH_OPENSSL)
void OpenSsl(benchmark::State& state) {
    const std::vector<uint8_t> input = Input(static_cast<size_t>(state.range(0)));
    unsigned char digest[MD5_DIGEST_LENGTH];
    for (auto _ : state) {
        MD5(input.data(), input.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(OpenSsl)->Arg(64)->Arg(1 << 20);
#endif

} // namespace

BENCHMARK_MAIN();

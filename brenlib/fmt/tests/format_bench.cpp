// BLFormat against the C library's snprintf: a mix of integer, string and %.3f conversions, and
// %.17g of random doubles (random bit patterns, every exponent).
#include "brenlib/fmt/blformat.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kValues = 4096; // a power of two, to wrap the index cheaply

struct MixRow {
    int32_t id;
    uint32_t count;
    const char* name;
    double value;
};

const std::vector<MixRow>& MixRows() {
    static const std::vector<MixRow> rows = [] {
        static const char* const kNames[] = {"alpha", "sensor", "fan speed", "x", "temperature"};
        std::mt19937_64 random(21);
        std::vector<MixRow> made(kValues);
        for (MixRow& row : made) {
            row.id = static_cast<int32_t>(random()) >> (random() % 31);
            row.count = static_cast<uint32_t>(random()) >> (random() % 32);
            row.name = kNames[random() % 5];
            row.value = static_cast<double>(random() % 100000000) / 997.0;
        }
        return made;
    }();
    return rows;
}

const std::vector<double>& RandomDoubles() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(22);
        std::vector<double> made;
        while (made.size() < kValues) {
            const uint64_t bits = random();
            if (((bits >> 52) & 0x7FF) != 0x7FF) {
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                made.push_back(value);
            }
        }
        return made;
    }();
    return values;
}

// The C library behind BLFormat's signature, so both run through the same benchmark bodies.
int32_t CLibraryFormat(char* buffer, uint32_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

using Formatter = int32_t (*)(char*, uint32_t, const char*, ...);

const char kMixFormat[] = "id=%d name=%-12s value=%.3f count=%u mask=%#x";

template <Formatter Format> void BM_Mix(benchmark::State& state) {
    const std::vector<MixRow>& rows = MixRows();
    char buffer[256];
    size_t i = 0;
    for (auto _ : state) {
        const MixRow& row = rows[i++ & (kValues - 1)];
        benchmark::DoNotOptimize(Format(buffer, sizeof buffer, kMixFormat, row.id, row.name,
                                        row.value, row.count, row.count));
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(BM_Mix, BLFormat);
BENCHMARK_TEMPLATE(BM_Mix, CLibraryFormat);

template <Formatter Format> void BM_G17(benchmark::State& state) {
    const std::vector<double>& values = RandomDoubles();
    char buffer[64];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Format(buffer, sizeof buffer, "%.17g", values[i++ & (kValues - 1)]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(BM_G17, BLFormat);
BENCHMARK_TEMPLATE(BM_G17, CLibraryFormat);

} // namespace

BENCHMARK_MAIN();

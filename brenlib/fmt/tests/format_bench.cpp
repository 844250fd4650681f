// BLFormat against the C library's snprintf on a mix of integer, string and %.3f conversions.
// The digit conversions against {fmt} and std::to_chars are in format_digits_bench.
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

} // namespace

BENCHMARK_MAIN();

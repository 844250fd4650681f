// Typed conversions on the paths callers use most, and the floating-point reader's worst case
// (a long digit string far below 1) against its usual one.
#include "brenlib/convert/blconvert.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_TextToValue(benchmark::State& state, const std::string& text, ValueType type) {
    // Doubles rather than bytes, so the buffer is aligned for the numeric types measured here.
    double out[2];
    for (auto _ : state) {
        // The size is both capacity and result, so it is set again for each call.
        uint32_t size = sizeof out;
        benchmark::DoNotOptimize(BLTextToValue(text.c_str(), out, &size, type));
        // Makes the compiler assume that out is read, so the stores into it cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void BM_ValueToText(benchmark::State& state, double value, ValueType type) {
    char out[64];
    for (auto _ : state) {
        uint32_t size = sizeof out;
        // The address of the double is passed whatever the type is. The int32 run uses 0.0, whose
        // bytes are all zero, and so formats the integer 0.
        benchmark::DoNotOptimize(BLValueToText(&value, 0, out, &size, type));
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_TextToValue, int32, std::string("-123456"), BLT_INT32);
BENCHMARK_CAPTURE(BM_TextToValue, uint64Hex, std::string("0x0123456789ABCDEF"),
                  BLT_UINT64 | BLF_HEX);
BENCHMARK_CAPTURE(BM_TextToValue, doubleShort, std::string("3.14159"), BLT_DOUBLE);
BENCHMARK_CAPTURE(BM_TextToValue, double17Digits, std::string("2.2250738585072011e-308"),
                  BLT_DOUBLE);
// 900 sevens scaled by 10^-1100 come to about 7.8e-201, an ordinary double reached through a very
// long digit string.
BENCHMARK_CAPTURE(BM_TextToValue, double900Digits, std::string(900, '7') + "e-1100", BLT_DOUBLE);
BENCHMARK_CAPTURE(BM_ValueToText, int32, 0.0, BLT_INT32);
BENCHMARK_CAPTURE(BM_ValueToText, double, 12345.678, BLT_DOUBLE);

} // namespace

BENCHMARK_MAIN();

// BLUtf8ToWide against the plain decoding loop, on ASCII and on mixed text.
#include "brenlib/text/tests/text_bench_corpus.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures the throughput of two UTF-8 decoders over the same corpus, with the benchmark argument
// choosing ASCII or mixed text. Text and output buffer are built before the timed loop, so only
// decoding is measured. One unit per source byte plus a terminator is enough room, since four
// bytes give at most two units.
void BM_Utf8ToWide(benchmark::State& state) {
    const std::string text = textbench::Corpus(state.range(0) != 0);
    std::vector<BLWChar> out(text.size() + 1);
    for (auto _ : state) {
        uint32_t size = static_cast<uint32_t>(out.size() * sizeof(BLWChar));
        benchmark::DoNotOptimize(BLUtf8ToWide(out.data(), &size, text.c_str()));
        // Forces the written units to count as used, so the stores are not optimized away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PlainLoop(benchmark::State& state) {
    const std::string text = textbench::Corpus(state.range(0) != 0);
    std::vector<BLWChar> out(text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(textbench::PlainUtf8ToUtf16(text.c_str(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Argument 0: ASCII text; 1: mixed text.
BENCHMARK(BM_Utf8ToWide)->Arg(0)->Arg(1);
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();

// The line algorithms over an in-memory file of 1000 key lines in 10 sections: finding the last
// key, and rewriting the file with a key set in its last section.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "brenlib/ini/ini_lines.h"
#include "brenlib/ini/tests/ini_memory.h"

namespace {

// Each section is a header, 100 keys and a blank line, which makes 1020 lines in all.
std::string SampleFile() {
    std::string file;
    for (int s = 0; s < 10; ++s) {
        file += "[section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 100; ++k) {
            file += "key" + std::to_string(k) + "=value of key " + std::to_string(k) + "\n";
        }
        file += "\n";
    }
    return file;
}

void FindLastValue(benchmark::State& state) {
    const std::string file = SampleFile();
    // Allocated once, outside the loop, so that its cost is not measured.
    std::vector<char> line(blini::kLineCapacity);
    char out[64];
    for (auto _ : state) {
        // A new source for each pass, since the one before has been read to its end.
        initest::MemorySource source{file};
        // Set again each time because FindValue takes the capacity from it and stores the length
        // in it.
        uint32_t size = sizeof out;
        benchmark::DoNotOptimize(
            blini::FindValue(source.Source(), line.data(), "section9", "key99", out, &size));
    }
    // Counts the whole file per pass, as the key sought is on the last key line.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(FindLastValue);

// The key "new" is not in the sample, so this measures an insertion, with all the other lines
// copied.
void RewriteLastSection(benchmark::State& state) {
    const std::string file = SampleFile();
    std::vector<char> line(blini::kLineCapacity);
    for (auto _ : state) {
        initest::MemorySource source{file};
        initest::MemorySink sink;
        // Leaves 64 bytes for the added line, so that the text does not grow step by step during
        // the copy.
        sink.text.reserve(file.size() + 64);
        benchmark::DoNotOptimize(
            blini::Rewrite(source.Source(), sink.Sink(), line.data(), "section9", "new", "1"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(RewriteLastSection);

} // namespace

BENCHMARK_MAIN();

// Stands in for libFuzzer where the compiler has none: feeds the target fixed-seed random inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::atol(argv[1]) : 100000;
    std::mt19937 rng(1);
    std::vector<uint8_t> input;
    for (long i = 0; i < runs; ++i) {
        input.resize(rng() % 512);
        for (auto& byte : input) {
            byte = static_cast<uint8_t>(rng());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}

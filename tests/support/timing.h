// The timing harness for benchmarks under Wine, where Google Benchmark is not built: runs a body
// in batches until a minimum time has passed and reports nanoseconds per iteration.
#ifndef TESTS_SUPPORT_TIMING_H
#define TESTS_SUPPORT_TIMING_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace bltest {

struct Timing {
    double nsPerIteration;
    uint64_t iterations;
};

// Best of `rounds` rounds, each at least minSeconds long.
template <class Body> Timing Measure(Body body, double minSeconds = 0.2, int rounds = 5) {
    using Clock = std::chrono::steady_clock;
    Timing best = {1e300, 0};
    for (int round = 0; round < rounds; ++round) {
        uint64_t iterations = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            for (int i = 0; i < 1000; ++i) {
                body();
            }
            iterations += 1000;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < minSeconds);
        const double ns = elapsed * 1e9 / static_cast<double>(iterations);
        if (ns < best.nsPerIteration) {
            best = {ns, iterations};
        }
    }
    return best;
}

inline void Report(const char* name, Timing timing) {
    std::printf("%-48s %12.1f ns/iter (%llu iterations)\n", name, timing.nsPerIteration,
                static_cast<unsigned long long>(timing.iterations));
}

inline void ReportRatio(const char* name, Timing ours, Timing reference) {
    std::printf("%-48s ratio %.2fx\n", name, ours.nsPerIteration / reference.nsPerIteration);
}

} // namespace bltest

#endif

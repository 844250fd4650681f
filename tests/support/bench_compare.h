// Comparisons for benchmarks that can fail: the project's subject and a peer doing the same work
// run in one process, interleaved repetition by repetition so that a loaded machine slows both
// alike; each repetition's time per iteration is kept and the medians are compared with a goal.
// Works natively and under Wine (no Google Benchmark), so every comparison prints the same row:
//   comparison | subject ns (spread) | peer ns (spread) | ratio | goal | ok or MISSED
// A benchmark program collects its rows in a Comparisons and returns Comparisons::ExitCode(),
// which is non-zero when any goal was missed; `scripts/bench --check` runs every such program.
#ifndef TESTS_SUPPORT_BENCH_COMPARE_H
#define TESTS_SUPPORT_BENCH_COMPARE_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bltest {

struct Sample {
    double medianNs;
    double minNs;
    double maxNs;
};

struct BenchOptions {
    int repetitions = 7;         // at least 5 for a median worth the name
    double secondsPerRun = 0.05; // one repetition of one subject
};

// Runs body in batches until secondsPerRun has passed; answers nanoseconds per iteration.
template <class Body> double TimeOneRun(Body& body, double secondsPerRun) {
    using Clock = std::chrono::steady_clock;
    uint64_t iterations = 0;
    uint64_t batch = 1;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        for (uint64_t i = 0; i < batch; ++i) {
            body();
        }
        iterations += batch;
        if (batch < 4096) {
            batch *= 2;
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < secondsPerRun);
    return elapsed * 1e9 / static_cast<double>(iterations);
}

inline Sample Summarise(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    const size_t n = runs.size();
    const double median = n % 2 != 0 ? runs[n / 2] : (runs[n / 2 - 1] + runs[n / 2]) / 2;
    return {median, runs.front(), runs.back()};
}

// The goal of a row that only reports a figure: it is printed, never missed.
constexpr double kReportOnly = __builtin_inf();

struct ComparisonResult {
    Sample subject;
    Sample peer;
    double ratio; // subject median / peer median: below 1 is faster than the peer
    bool met;
};

// Subject and peer alternate, the order flipping every repetition.
template <class Subject, class Peer>
ComparisonResult Compare(Subject subject, Peer peer, double goalRatio, BenchOptions options = {}) {
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int rep = 0; rep < options.repetitions; ++rep) {
        if (rep % 2 == 0) {
            ours.push_back(TimeOneRun(subject, options.secondsPerRun));
            theirs.push_back(TimeOneRun(peer, options.secondsPerRun));
        } else {
            theirs.push_back(TimeOneRun(peer, options.secondsPerRun));
            ours.push_back(TimeOneRun(subject, options.secondsPerRun));
        }
    }
    ComparisonResult result{Summarise(ours), Summarise(theirs), 0, false};
    result.ratio = result.subject.medianNs / result.peer.medianNs;
    result.met = result.ratio <= goalRatio;
    return result;
}

class Comparisons {
public:
    static void PrintHeader() {
        std::printf("%-52s %22s %22s %7s %6s\n", "comparison (subject vs peer)",
                    "subject ns [min-max]", "peer ns [min-max]", "ratio", "goal");
    }

    // Records and prints one row; a ratio above goal marks the program failed.
    void Row(const char* name, const ComparisonResult& r, double goalRatio) {
        std::printf("%-52s %9.1f [%5.0f-%5.0f] %9.1f [%5.0f-%5.0f] %6.2fx ", name,
                    r.subject.medianNs, r.subject.minNs, r.subject.maxNs, r.peer.medianNs,
                    r.peer.minNs, r.peer.maxNs, r.ratio);
        if (goalRatio == kReportOnly) {
            std::printf("%6s report\n", "-");
        } else {
            std::printf("%5.2fx %s\n", goalRatio, r.met ? "ok" : "MISSED");
        }
        std::fflush(stdout);
        missed_ += r.met ? 0 : 1;
    }

    template <class Subject, class Peer>
    void Run(const char* name, Subject subject, Peer peer, double goalRatio,
             BenchOptions options = {}) {
        Row(name, Compare(subject, peer, goalRatio, options), goalRatio);
    }

    int Missed() const { return missed_; }
    int ExitCode() const { return missed_ == 0 ? 0 : 1; }

private:
    int missed_ = 0;
};

// Keeps a computed value alive so that the optimiser cannot drop the work producing it.
template <class T> inline void KeepValue(const T& value) {
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : : "g"(&value) : "memory");
#else
    static volatile const T* sink;
    sink = &value;
#endif
}

} // namespace bltest

#endif

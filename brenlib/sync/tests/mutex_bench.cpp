// The unnamed MutexObject against the system's locks, in one process with the subjects
// interleaved: one acquire and release of a free lock beside a CRITICAL_SECTION (goal 3x), an
// SRWLOCK and a bare kernel mutex (shown for reference); and eight threads contending for one
// lock beside eight contending for a kernel mutex (goal 1x). The contended rounds also check that
// no hold is lost and no two threads hold the lock at once; the program fails if either happens.
#include "brenlib/sync/blmutex.h"
#include "tests/support/bench_compare.h"

#include <windows.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr double kReportOnly = std::numeric_limits<double>::infinity();
constexpr int kThreads = 8;
constexpr int kHoldsPerThread = 2000;

// What the contended rounds found wrong.
std::atomic<int> g_overlaps{0};
std::atomic<uint64_t> g_lostHolds{0};

// One round: every thread takes the lock kHoldsPerThread times around a counter that only the
// lock protects.
template <class Take, class Give> void ContendedRound(Take take, Give give) {
    std::atomic<int> inside{0};
    uint64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kHoldsPerThread; ++i) {
                take();
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0) {
                    ++g_overlaps;
                }
                ++counter;
                inside.fetch_sub(1, std::memory_order_relaxed);
                give();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const uint64_t expected = static_cast<uint64_t>(kThreads) * kHoldsPerThread;
    g_lostHolds += counter > expected ? counter - expected : expected - counter;
}

// Per-round times to per-hold times.
bltest::ComparisonResult PerHold(bltest::ComparisonResult r) {
    const double holds = static_cast<double>(kThreads) * kHoldsPerThread;
    for (bltest::Sample* s : {&r.subject, &r.peer}) {
        s->medianNs /= holds;
        s->minNs /= holds;
        s->maxNs /= holds;
    }
    return r;
}

} // namespace

int main() {
    MutexObject* mutex = BLMutexCreate(nullptr);
    HANDLE kernel = CreateMutexW(nullptr, FALSE, nullptr);
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    SRWLOCK srw = SRWLOCK_INIT;
    auto ours = [&] {
        BLMutexAcquire(mutex, BL_WAIT_FOREVER);
        BLMutexRelease(mutex);
    };

    bltest::Comparisons table;
    table.PrintHeader();
    table.Run(
        "MutexObject acquire+release vs CRITICAL_SECTION", ours,
        [&] {
            EnterCriticalSection(&section);
            LeaveCriticalSection(&section);
        },
        3.0);
    table.Run(
        "MutexObject acquire+release vs SRWLOCK (report)", ours,
        [&] {
            AcquireSRWLockExclusive(&srw);
            ReleaseSRWLockExclusive(&srw);
        },
        kReportOnly);
    table.Run("MutexObject acquire+release vs kernel mutex (report)", ours,
              [&] {
                  WaitForSingleObject(kernel, INFINITE);
                  ReleaseMutex(kernel);
              },
              kReportOnly, {7, 0.02});

    // About ten seconds of eight threads contending for each lock.
    const double goal = 1.0;
    const bltest::ComparisonResult contended = bltest::Compare(
        [&] {
            ContendedRound([&] { BLMutexAcquire(mutex, BL_WAIT_FOREVER); },
                           [&] { BLMutexRelease(mutex); });
        },
        [&] {
            ContendedRound([&] { WaitForSingleObject(kernel, INFINITE); },
                           [&] { ReleaseMutex(kernel); });
        },
        goal, {5, 2.0});
    table.Row("8 threads contending: MutexObject vs kernel mutex", PerHold(contended), goal);
    std::printf("contended rounds: %d overlapping holds, %llu holds lost\n", g_overlaps.load(),
                static_cast<unsigned long long>(g_lostHolds.load()));

    DeleteCriticalSection(&section);
    CloseHandle(kernel);
    BLMutexDestroy(mutex);
    const bool exclusive = g_overlaps.load() == 0 && g_lostHolds.load() == 0;
    return exclusive ? table.ExitCode() : 2;
}

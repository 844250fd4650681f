// The unnamed MutexObject: one hold per thread and record, time-outs, abandonment by every way a
// thread can end, release by a thread that does not hold it, records of the wrong kind, no
// system call on a free lock, and mutual exclusion under contention.
#include "brenlib/core/memory_seam.h"
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/mutex_os.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"
#include "tests/support/seams.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs fn on another thread and returns its result.
template <class Fn> auto OnOtherThread(Fn fn) {
    // The join comes before the return, so fn may capture the caller's locals by reference. It
    // also means the thread has ended when the caller goes on: a hold that fn did not release is
    // by then an abandoned one.
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
}

// Gives each test its own unnamed mutex, created on the test's thread and not yet held. A failed
// ASSERT in SetUp keeps the test body from running with a null mutex.
class MutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        mutex = BLMutexCreate(nullptr);
        ASSERT_NE(nullptr, mutex);
    }
    void TearDown() override { BLMutexDestroy(mutex); }
    MutexObject* mutex = nullptr;
};

TEST(MutexCreateTest, NullNameGivesAnUnnamedMutexAndAnEmptyNameGivesNull) {
    MutexObject* unnamed = BLMutexCreate(nullptr);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(BL_KIND_MUTEX, unnamed->kind);
    EXPECT_EQ(nullptr, unnamed->name);
    // owner carries the creating thread's id although the lock has not been taken. It does not
    // mean a hold: the abandonment tests take a fresh mutex from another thread with a zero
    // time-out.
    EXPECT_EQ(GetCurrentThreadId(), unnamed->owner);
    BLMutexDestroy(unnamed);
    EXPECT_EQ(nullptr, BLMutexCreate(""));
    EXPECT_EQ(nullptr, BLMutexCreateEx("", 0));
    EXPECT_EQ(nullptr, BLMutexOpen(nullptr));
}

TEST(MutexCreateTest, EveryAllocationFailureLeavesNothingBehind) {
    MutexObject* made = nullptr;
    const DWORD handles = bltest::OpenHandleCount();
    // The first callable reports whether the create succeeded and the second disposes of what it
    // made, which is why made lives outside both. The handle count afterwards shows that no failed
    // attempt left a kernel object open.
    bltest::ForEachAllocationFailure([&] { return (made = BLMutexCreate(nullptr)) != nullptr; },
                                     [&] { BLMutexDestroy(made); });
    EXPECT_EQ(handles, bltest::OpenHandleCount());
}

TEST_F(MutexTest, AcquireReleaseAcquireAgainDoesNotWait) {
    const auto start = Clock::now();
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000));
    // The bound is below the 1000 ms time-out, so an acquire that succeeded only after waiting out
    // its time-out would still fail the test.
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
}

TEST_F(MutexTest, ASecondHoldByTheSameThreadTimesOutAndKeepsTheFirst) {
    ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, BL_WAIT_FOREVER));
    const auto start = Clock::now();
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 100));
    // The bound is 10 ms under the time-out to leave room for timer rounding; an acquire that
    // refused at once would fail it.
    EXPECT_GE(MillisecondsSince(start), 90) << "it waits out its time-out";
    // Asked from another thread, because this one would be timed out by its own hold and would
    // learn nothing about others. Zero makes it a single try.
    EXPECT_EQ(BLS_TIMEOUT, OnOtherThread([&] { return BLMutexAcquire(mutex, 0); })) << "still held";
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex)) << "one release frees the single hold";
    EXPECT_EQ(BLS_OK, OnOtherThread([&] {
                  const BLStatus status = BLMutexAcquire(mutex, 0);
                  // Released before the thread ends, so the mutex is left free and not abandoned.
                  BLMutexRelease(mutex);
                  return status;
              }));
}

TEST_F(MutexTest, ATimeOutWhileAnotherThreadHoldsIt) {
    // Both events are manual-reset and start unset. held tells this thread that the lock is taken,
    // and done keeps the holder from releasing it until the checks are over.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        BLMutexAcquire(mutex, BL_WAIT_FOREVER);
        SetEvent(held);
        WaitForSingleObject(done, INFINITE);
        BLMutexRelease(mutex);
    });
    // Without this wait the next acquire could run before the holder's and succeed.
    WaitForSingleObject(held, INFINITE);
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 0));
    const auto start = Clock::now();
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 50));
    EXPECT_GE(MillisecondsSince(start), 45) << "it waits out its time-out";
    EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex)) << "this thread does not hold it";
    // Must come before the join: the holder waits on done without a time-out, so joining first
    // would hang.
    SetEvent(done);
    holder.join();
    // This thread's timed-out attempts and refused release must leave nothing behind that blocks a
    // normal acquire.
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000)) << "another thread's old guard is discarded";
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    CloseHandle(held);
    CloseHandle(done);
}

// How the holder ends, and whether the next taker is already waiting when it does.
enum class Ending { Return, ExitThread, TerminateThread };
// One row of the parameter table; name becomes the suffix of the test's name.
struct AbandonCase {
    const char* name;
    Ending ending;
    bool takerWaits;
};

// Shared by the test and the holder thread. It lives on the test's stack, so the test must wait
// for the thread to end before it returns.
struct Holding {
    MutexObject* mutex;
    Ending ending;
    HANDLE holding; // set once the lock is held
    HANDLE end;     // set when the holder is to end
};

// Takes the lock and ends in the requested way without releasing it. The checks are EXPECT because
// ASSERT needs a function that returns void.
DWORD WINAPI HoldAndEnd(void* argument) {
    auto* h = static_cast<Holding*>(argument);
    EXPECT_EQ(BLS_OK, BLMutexAcquire(h->mutex, 0));
    // A second hold: the thread ends holding the lock twice, the next taker gets it once.
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(h->mutex, 0));
    // Signalled only after both acquires, so the test cannot end this thread between them.
    SetEvent(h->holding);
    if (h->ending == Ending::TerminateThread) {
        // Stays here until the test terminates the thread; end is not signalled for this ending.
        Sleep(INFINITE);
    }
    WaitForSingleObject(h->end, INFINITE);
    if (h->ending == Ending::ExitThread) {
        // Ends the thread from inside the function, so the return below is not reached.
        ExitThread(0);
    }
    return 0;
}

class MutexAbandonTest : public MutexTest, public ::testing::WithParamInterface<AbandonCase> {};

// Runs the holder to its end and then checks the takeover, either by a thread that was already
// waiting or by this thread arriving later. The lock has to pass on within the taker's time-out in
// both orders.
TEST_P(MutexAbandonTest, TheNextTakerGetsItWithinItsTimeOutAndWithoutAGuard) {
    Holding holding = {mutex, GetParam().ending, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                       CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, HoldAndEnd, &holding, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    WaitForSingleObject(holding.holding, INFINITE);
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 0)) << "held while the holder lives";
    // Starts as a failure, so a waiter that did not store a result cannot pass the check for
    // BLS_OK.
    std::atomic<BLStatus> waiterStatus{BLS_FAILED};
    std::thread waiter;
    if (GetParam().takerWaits) {
        waiter = std::thread([&] { waiterStatus = BLMutexAcquire(mutex, 2000); });
        Sleep(30); // the waiter is asleep on the lock when the holder ends
    }
    if (GetParam().ending == Ending::TerminateThread) {
        TerminateThread(thread, 1);
    } else {
        SetEvent(holding.end);
    }
    // The thread handle is signalled once the thread has ended, so a taker that starts after this
    // line finds an abandoned lock and not a live holder.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread); // the system may now give the ended thread's id to a new one
    // A takeover differs from a normal acquire: the second hold by the same thread succeeds
    // instead of timing out. Both count, so two releases succeed and the third fails. The two time
    // checks share one start, so both acquires together must stay under 1000 ms.
    auto takeAndCheck = [&] {
        const auto start = Clock::now();
        EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 2000)) << "abandoned by the thread that ended";
        EXPECT_LT(MillisecondsSince(start), 1000);
        EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000)) << "no guard: the next hold passes at once";
        EXPECT_LT(MillisecondsSince(start), 1000);
        EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
        EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
        EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex)) << "both holds are given back";
    };
    if (GetParam().takerWaits) {
        // The waiter ends without releasing, so after this join the lock is abandoned a second
        // time, and the zero time-out below must be enough to take it.
        waiter.join();
        EXPECT_EQ(BLS_OK, waiterStatus.load()) << "the sleeping waiter took it over";
        EXPECT_EQ(BLS_OK, OnOtherThread([&] {
                      const BLStatus status = BLMutexAcquire(mutex, 0);
                      BLMutexRelease(mutex);
                      return status;
                  }))
            << "the waiter's thread ended holding it: abandoned again";
    } else {
        takeAndCheck();
    }
    CloseHandle(holding.holding);
    CloseHandle(holding.end);
}

// Three endings, each with and without a sleeping waiter, make six cases. GoogleTest accepts only
// letters, digits and underscores in the names, and they must be unique.
INSTANTIATE_TEST_SUITE_P(
    EveryEnding, MutexAbandonTest,
    ::testing::Values(AbandonCase{"Return", Ending::Return, false},
                      AbandonCase{"ExitThread", Ending::ExitThread, false},
                      AbandonCase{"TerminateThread", Ending::TerminateThread, false},
                      AbandonCase{"ReturnWhileAWaiterSleeps", Ending::Return, true},
                      AbandonCase{"ExitThreadWhileAWaiterSleeps", Ending::ExitThread, true},
                      AbandonCase{"TerminateThreadWhileAWaiterSleeps", Ending::TerminateThread,
                                  true}),
    [](const ::testing::TestParamInfo<AbandonCase>& param) { return param.param.name; });

TEST_F(MutexTest, AThreadThatEndsHoldingNothingLeavesNoHandle) {
    // Anything that this thread's first hold opens is thus already part of the count taken below.
    ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, 0)); // this thread's own first hold
    ASSERT_EQ(BLS_OK, BLMutexRelease(mutex));
    const DWORD handles = bltest::OpenHandleCount();
    std::thread([&] {
        ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, 0));
        ASSERT_EQ(BLS_OK, BLMutexRelease(mutex));
    }).join();
    // Taken after the join, so whatever the ended thread opened for its hold must have been closed
    // by now.
    EXPECT_EQ(handles, bltest::OpenHandleCount());
}

TEST_F(MutexTest, ReleaseWithoutAHoldFails) {
    EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0)) << "a failed release leaves no stale guard count";
    // The hold that follows the failed release must act as a first one: this second attempt times
    // out and a single release frees the lock.
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 0));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
}

// Counts the calls that reach the system; the thread id and the thread-local slot are read from
// the thread's own memory and are not counted.
std::atomic<int> g_systemCalls{0};

// The table of calls as it was before the overrides. The counting functions must go through it;
// calling BLMutexOs()'s current entries would lead back into themselves.
const BLMutexOsCalls& Real() {
    return bltest::Original(BLMutexOs());
}

// Replaces the listed operating system calls with versions that count and then forward. The
// lambdas capture nothing, so the count is kept in a global.
struct CountedOs {
    CountedOs() {
        BLMutexOsCalls* os = BLMutexOs();
        // The comma operator counts first and then returns the real call's result, so the lock
        // behaves as it does without counting.
        seams_.Override(os, &BLMutexOsCalls::wait,
                        [](void* h, uint32_t ms) { return ++g_systemCalls, Real().wait(h, ms); });
        seams_.Override(os, &BLMutexOsCalls::closeHandle,
                        [](void* h) { ++g_systemCalls, Real().closeHandle(h); });
        seams_.Override(os, &BLMutexOsCalls::sleep,
                        [](uint32_t ms) { ++g_systemCalls, Real().sleep(ms); });
        seams_.Override(os, &BLMutexOsCalls::setEvent,
                        [](void* e) { ++g_systemCalls, Real().setEvent(e); });
        seams_.Override(os, &BLMutexOsCalls::openThread,
                        [](uint32_t id) { return ++g_systemCalls, Real().openThread(id); });
        seams_.Override(os, &BLMutexOsCalls::holdCurrentThread,
                        [] { return ++g_systemCalls, Real().holdCurrentThread(); });
        seams_.Override(os, &BLMutexOsCalls::milliseconds,
                        [] { return ++g_systemCalls, Real().milliseconds(); });
        seams_.Override(os, &BLMutexOsCalls::releaseMutex,
                        [](void* m) { return ++g_systemCalls, Real().releaseMutex(m); });
    }
    bltest::Seams seams_;
};

TEST_F(MutexTest, AFreeLockIsTakenAndGivenBackWithoutASystemCall) {
    CountedOs counted;
    // Reset after the overrides are in place, so the count covers only the loop below.
    g_systemCalls = 0;
    // An arbitrary marker; finding it unchanged after 1000 rounds shows that the fast path does
    // not disturb the thread's last error.
    SetLastError(1234);
    for (int i = 0; i < 1000; ++i) {
        // Even rounds try once and odd rounds may wait forever; on a free lock neither may reach
        // the system.
        ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, i % 2 == 0 ? 0u : BL_WAIT_FOREVER));
        ASSERT_EQ(BLS_OK, BLMutexRelease(mutex));
    }
    EXPECT_EQ(0, g_systemCalls.load());
    EXPECT_EQ(1234u, GetLastError()) << "the caller's last error is left alone";
    // This thread ends while still holding the lock, which sets up the abandoned lock that the
    // acquire below takes over.
    EXPECT_EQ(BLS_TIMEOUT, OnOtherThread([&] {
                  EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0));
                  return BLMutexAcquire(mutex, 0); // the guard's wait: a system call
              }));
    EXPECT_NE(0, g_systemCalls.load()) << "a contended or abandoned lock does reach the system";
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000)); // abandoned by the thread that ended
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
}

// Eight threads take the lock over and over, some with short time-outs: no two hold it at once
// and every hold that answered BLS_OK is counted exactly once.
TEST_F(MutexTest, UnderContentionNoHoldIsLostAndNoTwoThreadsHoldItAtOnce) {
    constexpr int kThreads = 8;
    const auto end = Clock::now() + std::chrono::seconds(2);
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    uint64_t counted = 0; // changed only under the lock
    std::vector<uint64_t> holds(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; Clock::now() < end; ++i) {
                // One round in four uses the 1 ms time-out, shifted by thread: thread 0 at i = 0,
                // 4, 8 and thread 1 at i = 3, 7, 11.
                const uint32_t timeout = (i + t) % 4 == 0 ? 1u : BL_WAIT_FOREVER;
                const BLStatus status = BLMutexAcquire(mutex, timeout);
                // Only a short wait may time out. A time-out from an endless wait falls through to
                // the ASSERT and fails.
                if (status == BLS_TIMEOUT && timeout != BL_WAIT_FOREVER) {
                    continue;
                }
                ASSERT_EQ(BLS_OK, status);
                // fetch_add returns the earlier value, so anything but 0 means that another thread
                // was inside at the same moment.
                if (inside.fetch_add(1) != 0) {
                    ++overlaps;
                }
                ++counted;
                // Each thread writes only its own element, so this count is right even if the lock
                // fails; the shared one is then the count that loses updates.
                ++holds[t];
                inside.fetch_sub(1);
                ASSERT_EQ(BLS_OK, BLMutexRelease(mutex));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    uint64_t total = 0;
    for (uint64_t h : holds) {
        total += h; // no first-come order is promised, so a thread may have won rarely
    }
    EXPECT_EQ(0, overlaps.load());
    // Every successful hold added one to both sides; a smaller counted means that two threads
    // changed it at once.
    EXPECT_EQ(total, counted);
    // A zero time-out succeeds only if the last holder's release really freed the lock.
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0)) << "free again";
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
}

TEST(MutexRecordTest, NullAndWrongKindRecordsAreRefused) {
    EXPECT_EQ(BLS_INVALID_PARAM, BLMutexAcquire(nullptr, 0));
    EXPECT_EQ(BLS_INVALID_PARAM, BLMutexRelease(nullptr));
    // Only the kind is set in this zeroed stack record, so the refusals must rest on it, and
    // Destroy must leave the record alone.
    MutexObject other = {};
    other.kind = BL_KIND_SEMAPHORE;
    EXPECT_EQ(BLS_BAD_STATE, BLMutexAcquire(&other, 0));
    EXPECT_EQ(BLS_BAD_STATE, BLMutexRelease(&other));
    BLMutexDestroy(nullptr);
    BLMutexDestroy(&other); // ignored: not a mutex record
    EXPECT_EQ(BLS_INVALID_PARAM, BLRWLockAcquire(nullptr, BL_RWLOCK_READ, 1));
    BLRWLockRelease(nullptr);
    BLRWLockDestroy(nullptr);
    // Unlike BLMutexCreate, a null name gives no unnamed lock here.
    EXPECT_EQ(nullptr, BLRWLockCreate(nullptr));
}

} // namespace

// The unnamed MutexObject: one hold per thread and record, time-outs, abandonment, release by a
// thread that does not hold it, and records of the wrong kind.
#include "brenlib/core/blmem_test.h"
#include "brenlib/sync/blmutex.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs fn on another thread and returns its result.
template <class Fn> auto OnOtherThread(Fn fn) {
    decltype(fn()) result{};
    std::thread([&] { result = fn(); }).join();
    return result;
}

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
    EXPECT_EQ(GetCurrentThreadId(), unnamed->owner);
    BLMutexDestroy(unnamed);
    EXPECT_EQ(nullptr, BLMutexCreate(""));
    EXPECT_EQ(nullptr, BLMutexCreateEx("", 0));
    EXPECT_EQ(nullptr, BLMutexOpen(nullptr));
}

TEST(MutexCreateTest, EveryAllocationFailureLeavesNothingBehind) {
    MutexObject* made = nullptr;
    const DWORD handles = bltest::OpenHandleCount();
    bltest::ForEachAllocationFailure([&] { return (made = BLMutexCreate(nullptr)) != nullptr; },
                                     [&] { BLMutexDestroy(made); });
    EXPECT_EQ(handles, bltest::OpenHandleCount());
}

TEST_F(MutexTest, AcquireReleaseAcquireAgainDoesNotWait) {
    const auto start = Clock::now();
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000));
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
}

TEST_F(MutexTest, ASecondHoldByTheSameThreadTimesOutAndKeepsTheFirst) {
    ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, BL_WAIT_FOREVER));
    const auto start = Clock::now();
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 100));
    EXPECT_GE(MillisecondsSince(start), 90) << "it waits out its time-out";
    EXPECT_EQ(BLS_TIMEOUT, OnOtherThread([&] { return BLMutexAcquire(mutex, 0); })) << "still held";
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex)) << "one release frees the single hold";
    EXPECT_EQ(BLS_OK, OnOtherThread([&] {
                  const BLStatus status = BLMutexAcquire(mutex, 0);
                  BLMutexRelease(mutex);
                  return status;
              }));
}

TEST_F(MutexTest, ATimeOutWhileAnotherThreadHoldsIt) {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        BLMutexAcquire(mutex, BL_WAIT_FOREVER);
        SetEvent(held);
        WaitForSingleObject(done, INFINITE);
        BLMutexRelease(mutex);
    });
    WaitForSingleObject(held, INFINITE);
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 0));
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 50));
    EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex)) << "this thread does not hold it";
    SetEvent(done);
    holder.join();
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000)) << "another thread's old guard is discarded";
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    CloseHandle(held);
    CloseHandle(done);
}

TEST_F(MutexTest, AnAbandonedLockIsTakenWithoutAGuard) {
    std::thread([&] { ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, 0)); }).join();
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000)) << "abandoned by the thread that ended";
    const auto start = Clock::now();
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 1000)) << "no guard: the next hold succeeds at once";
    EXPECT_LT(MillisecondsSince(start), 500);
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex)) << "both holds are given back";
}

TEST_F(MutexTest, ReleaseWithoutAHoldFails) {
    EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0)) << "a failed release leaves no stale guard count";
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 0));
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
}

TEST(MutexRecordTest, NullAndWrongKindRecordsAreRefused) {
    EXPECT_EQ(BLS_INVALID_PARAM, BLMutexAcquire(nullptr, 0));
    EXPECT_EQ(BLS_INVALID_PARAM, BLMutexRelease(nullptr));
    MutexObject other = {};
    other.kind = BL_KIND_SEMAPHORE;
    EXPECT_EQ(BLS_BAD_STATE, BLMutexAcquire(&other, 0));
    EXPECT_EQ(BLS_BAD_STATE, BLMutexRelease(&other));
    BLMutexDestroy(nullptr);
    BLMutexDestroy(&other); // ignored: not a mutex record
    EXPECT_EQ(BLS_INVALID_PARAM, BLRWLockAcquire(nullptr, BL_RWLOCK_READ, 1));
    BLRWLockRelease(nullptr);
    BLRWLockDestroy(nullptr);
    EXPECT_EQ(nullptr, BLRWLockCreate(nullptr));
}

} // namespace

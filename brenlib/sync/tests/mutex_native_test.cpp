// The native build's stand-in mutex keeps the contract the code above it relies on: one holder
// at a time, not recursive, release only by the holder, records checked.
#include "brenlib/sync/blmutex.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MutexNativeTest, OneHolderAtATimeAndNotRecursive) {
    MutexObject* mutex = BLMutexCreate(nullptr);
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(BLS_OK, BLMutexAcquire(mutex, 0));
    // The holder is treated like any other thread: it waits out the 20 ms and gets no nested hold.
    EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 20)) << "a second hold by the holder";
    std::thread other([mutex] {
        EXPECT_EQ(BLS_TIMEOUT, BLMutexAcquire(mutex, 10));
        // The refused release must leave the hold in place, or the holder's own release after the
        // join would fail.
        EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex)) << "not the holder";
    });
    other.join();
    EXPECT_EQ(BLS_OK, BLMutexRelease(mutex));
    EXPECT_EQ(BLS_FAILED, BLMutexRelease(mutex)) << "the first hold was the only one";
    BLMutexDestroy(mutex);
}

TEST(MutexNativeTest, UnderContentionNoIncrementIsLost) {
    MutexObject* mutex = BLMutexCreate(nullptr);
    ASSERT_NE(nullptr, mutex);
    // A plain int, so only the lock keeps increments from being lost: 4 threads of 2000 must give
    // exactly 8000.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // A failed ASSERT returns from this thread's lambda only; the other threads go on
                // and the final count falls short.
                ASSERT_EQ(BLS_OK, BLMutexAcquire(mutex, BL_WAIT_FOREVER));
                ++counter;
                ASSERT_EQ(BLS_OK, BLMutexRelease(mutex));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(8000, counter);
    BLMutexDestroy(mutex);
}

TEST(MutexNativeTest, BadRecordsAndNamedObjectsAreRefused) {
    // A zeroed record on the stack with only its kind set: each call has to refuse it by kind, and
    // Destroy must not try to free it.
    MutexObject other = {};
    other.kind = BL_KIND_EVENT;
    EXPECT_EQ(BLS_INVALID_PARAM, BLMutexAcquire(nullptr, 0));
    EXPECT_EQ(BLS_BAD_STATE, BLMutexAcquire(&other, 0));
    EXPECT_EQ(BLS_INVALID_PARAM, BLMutexRelease(nullptr));
    EXPECT_EQ(BLS_BAD_STATE, BLMutexRelease(&other));
    BLMutexDestroy(&other); // not a mutex: left alone
    BLMutexDestroy(nullptr);
    EXPECT_EQ(nullptr, BLMutexCreate("named")) << "no object namespace natively";
    EXPECT_EQ(nullptr, BLMutexOpen("named"));
}

} // namespace

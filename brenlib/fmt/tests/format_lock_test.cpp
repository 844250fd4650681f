// The formatted-output lock: its start and stop, and calls from several threads.
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/fmt/blformat.h"
#include "brenlib/fmt/format_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The quarter always has at most two decimals, so %.2f prints it without rounding.
std::string FormatNumber(int32_t value) {
    char buffer[32];
    BLFormat(buffer, sizeof buffer, "<%d|%.2f>", value, value / 4.0);
    return buffer;
}

// Starts are not counted: after two of them a single stop removes the lock, and a further stop
// does nothing.
TEST(FormatLockTest, StartCreatesTheLockOnceAndStopRemovesIt) {
    EXPECT_EQ(nullptr, BLFormatLock());
    EXPECT_EQ("<5|1.25>", FormatNumber(5)); // without the lock before the start
    ASSERT_EQ(1, BLFormatStart());
    MutexObject* lock = BLFormatLock();
    ASSERT_NE(nullptr, lock);
    EXPECT_EQ(1, BLFormatStart());
    EXPECT_EQ(lock, BLFormatLock());
    EXPECT_EQ("<6|1.50>", FormatNumber(6));
    BLFormatStop();
    EXPECT_EQ(nullptr, BLFormatLock());
    BLFormatStop();
    EXPECT_EQ("<7|1.75>", FormatNumber(7)); // and after the stop
}

TEST(FormatLockTest, AFailedStartIsRememberedUntilTheStop) {
    BLMemFailFrom(1);
    EXPECT_EQ(0, BLFormatStart());
    BLMemFailFrom(0);
    // Memory is available again here, yet the start still answers 0; only the stop clears the
    // remembered failure. Formatting goes on without the lock meanwhile.
    EXPECT_EQ(0, BLFormatStart());
    EXPECT_EQ(nullptr, BLFormatLock());
    EXPECT_EQ("<1|0.25>", FormatNumber(1));
    BLFormatStop();
    EXPECT_EQ(1, BLFormatStart());
    BLFormatStop();
}

TEST(FormatLockTest, ACallWaitsWhileAnotherThreadHoldsTheLock) {
    ASSERT_EQ(1, BLFormatStart());
    ASSERT_EQ(BLS_OK, BLMutexAcquire(BLFormatLock(), BL_WAIT_FOREVER));
    std::atomic<bool> done{false};
    std::string text;
    std::thread caller([&] {
        text = FormatNumber(9);
        // Set after text is written; the main thread reads text only after the join, so the string
        // itself needs no guard.
        done = true;
    });
    // Gives the other thread time to reach the lock. A thread that starts late cannot make the
    // check below fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the call did not wait for the lock";
    ASSERT_EQ(BLS_OK, BLMutexRelease(BLFormatLock()));
    caller.join();
    EXPECT_TRUE(done);
    EXPECT_EQ("<9|2.25>", text);
    BLFormatStop();
}

TEST(FormatLockTest, ThreadsFormatConcurrently) {
    ASSERT_EQ(1, BLFormatStart());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int32_t i = 0; i < 2000; ++i) {
                // Each thread has its own range of values, such as 200005 for t = 2 and i = 5, so
                // text mixed up between threads cannot pass as correct.
                const int32_t value = t * 100000 + i;
                char buffer[32];
                BLFormat(buffer, sizeof buffer, "%d", value);
                if (std::to_string(value) != buffer) {
                    ++wrong;
                }
            }
        });
    }
    // All threads must be finished before the stop removes the lock they use.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, wrong.load());
    BLFormatStop();
}

} // namespace

// Serialised calls natively, over the stand-in locks: the same rules as on Windows, under the
// sanitizers (the Windows suite adds handle counts and the exact ordering of waiters).
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/log/serialcall_internal.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Checks serialised calls through counters that the called functions leave behind: Count and
// Nested add to g_calls, and Count also keeps the peak of runs in progress at once. The fixture
// clears the counters it needs and brackets a test with the registry's start and stop. The guard
// test handles both itself, because its first call has to meet a registry that is not started.
std::atomic<int> g_calls{0};
std::atomic<int> g_running{0};
std::atomic<int> g_mostRunning{0};

int32_t Count(uint32_t) {
    ++g_calls;
    const int running = ++g_running;
    // A failed exchange reloads most, so the loop ends as soon as another thread has stored a peak
    // at least this high.
    int most = g_mostRunning;
    while (running > most && !g_mostRunning.compare_exchange_weak(most, running)) {
    }
    // Lets other threads run while g_running still includes this one; a missing lock would then
    // show as a peak above 1.
    std::this_thread::yield();
    --g_running;
    return 0;
}

int32_t Nested(uint32_t depth) {
    ++g_calls;
    if (depth > 0) {
        BLSerialCall(Nested, depth - 1, BL_WAIT_FOREVER);
    }
    return 0;
}

class SerialCallNativeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = 0;
        g_mostRunning = 0;
        ASSERT_EQ(1, BLSerialCallStart());
    }
    void TearDown() override { BLSerialCallStop(); }
};

TEST(SerialCallNativeGuardTest, OnlyAStartedRegistryWithTheEndlessTimeOutCalls) {
    g_calls = 0;
    BLSerialCall(Count, 1, BL_WAIT_FOREVER);
    EXPECT_EQ(0, g_calls) << "not started";
    ASSERT_EQ(1, BLSerialCallStart());
    BLSerialCall(Count, 1, 100);
    BLSerialCall(nullptr, 1, BL_WAIT_FOREVER);
    EXPECT_EQ(0, g_calls);
    BLSerialCall(Count, 1, BL_WAIT_FOREVER);
    EXPECT_EQ(1, g_calls);
    BLSerialCallStop();
}

TEST_F(SerialCallNativeTest, CallsOfOneFunctionNeverOverlapAndLeaveNoRecord) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                BLSerialCall(Count, 0, BL_WAIT_FOREVER);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(2000, g_calls);
    EXPECT_EQ(1, g_mostRunning);
    EXPECT_EQ(1, BLSerialCallIsIdle());
}

TEST_F(SerialCallNativeTest, AFunctionSerialisingItselfGoesThrough) {
    // The depths 3, 2, 1 and 0 make four runs, all nested on one thread.
    BLSerialCall(Nested, 3, BL_WAIT_FOREVER);
    EXPECT_EQ(4, g_calls);
    EXPECT_EQ(1, BLSerialCallIsIdle());
}

TEST_F(SerialCallNativeTest, EveryAllocationFailureSkipsTheCallAndLeavesNothing) {
    bltest::ForEachAllocationFailure(
        [] {
            const int before = g_calls;
            BLSerialCall(Count, 0, BL_WAIT_FOREVER);
            return g_calls != before;
        },
        [] {});
    EXPECT_EQ(1, BLSerialCallIsIdle());
}

} // namespace

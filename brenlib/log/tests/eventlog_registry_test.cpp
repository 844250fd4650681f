// The size-limit registry: limits by path, the default for unknown paths, start and stop, and
// allocation failures.
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/log/bleventlog.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the table of size limits through start, set, get and stop, and checks statuses, stored
// values and memory use. The fixture starts the registry for each of its tests, and its TearDown
// stops it and expects the live block count to return to where it was. Within a test the block
// count also tells whether a call created an entry. The tests outside the fixture start and stop
// the registry themselves, because they examine the stopped state or failing allocations.
class StartedRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        blocks_ = BLMemLiveBlocks();
        ASSERT_EQ(1, BLLogRegistryStart());
    }
    void TearDown() override {
        BLLogRegistryStop();
        EXPECT_EQ(blocks_, BLMemLiveBlocks());
    }
    // Reading is not free of side effects: a path not yet known is entered with the default limit,
    // which allocates memory.
    static uint32_t Limit(const char* path) {
        uint32_t limit = 0;
        EXPECT_EQ(BLS_OK, BLGetLogSizeLimit(path, &limit));
        return limit;
    }

private:
    int32_t blocks_ = 0;
};

TEST_F(StartedRegistry, SetChecksLimitAndPath) {
    // The longest accepted path has 255 characters; one more is refused.
    const std::string longest(255, 'p');
    const std::string tooLong(256, 'p');
    struct Case {
        const char* path;
        uint32_t limit;
        BLStatus expected;
    } cases[] = {
        {"C:\\a.log", BL_LOG_DEFAULT_LIMIT - 1, BLS_INVALID_PARAM},
        {"C:\\a.log", BL_LOG_MAX_LIMIT + 1, BLS_INVALID_PARAM},
        {"C:\\a.log", 0xFFFFFFFFu, BLS_INVALID_PARAM},
        {"C:\\a.log", BL_LOG_DEFAULT_LIMIT, BLS_OK},
        {"C:\\a.log", BL_LOG_MAX_LIMIT, BLS_OK},
        {nullptr, BL_LOG_DEFAULT_LIMIT, BLS_INVALID_PARAM},
        {"", BL_LOG_DEFAULT_LIMIT, BLS_INVALID_PARAM},
        {longest.c_str(), 2000000, BLS_OK},
        {tooLong.c_str(), 2000000, BLS_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, BLSetLogSizeLimit(c.path, c.limit, 1))
            << (c.path ? c.path : "(null)") << " " << c.limit;
    }
    // Two limits were accepted for this path, the default and then the maximum, and the later one
    // stays.
    EXPECT_EQ(BL_LOG_MAX_LIMIT, Limit("C:\\a.log"));
    EXPECT_EQ(2000000u, Limit(longest.c_str()));
}

TEST_F(StartedRegistry, SettingTwiceKeepsOneEntryWithTheLastLimit) {
    const int32_t before = BLMemLiveBlocks();
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\x\\log\\tqsys32.log", 2000000, 1));
    const int32_t afterFirst = BLMemLiveBlocks();
    // Repeating the same limit and then changing it covers both ways an existing entry can be met;
    // neither may allocate another.
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\x\\log\\tqsys32.log", 2000000, 1));
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\x\\log\\tqsys32.log", 3000000, 1));
    EXPECT_EQ(afterFirst, BLMemLiveBlocks()); // no second entry
    EXPECT_GT(afterFirst, before);
    EXPECT_EQ(3000000u, Limit("C:\\x\\log\\tqsys32.log"));
}

TEST_F(StartedRegistry, UnknownPathGetsTheDefaultAndIsRegistered) {
    const int32_t before = BLMemLiveBlocks();
    EXPECT_EQ(BL_LOG_DEFAULT_LIMIT, Limit("C:\\new.log"));
    EXPECT_GT(BLMemLiveBlocks(), before);
    // The first lookup has created the entry, so the second must find it and leave the count
    // alone.
    const int32_t registered = BLMemLiveBlocks();
    EXPECT_EQ(BL_LOG_DEFAULT_LIMIT, Limit("C:\\new.log"));
    EXPECT_EQ(registered, BLMemLiveBlocks());
    // An entry made by a lookup is not fixed at the default; a later set replaces its limit.
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\new.log", 2500000, 1));
    EXPECT_EQ(2500000u, Limit("C:\\new.log"));
}

TEST_F(StartedRegistry, PathsDifferingOnlyInCaseOrHighBytesAreDistinct) {
    // All four are set before the first is read, so if two paths shared an entry, the later limit
    // would show up under the earlier path.
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\Log", 2000000, 1));
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\log", 3000000, 1));
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\\xE9", 4000000, 1));
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\e", 1500000, 1));
    EXPECT_EQ(2000000u, Limit("C:\\Log"));
    EXPECT_EQ(3000000u, Limit("C:\\log"));
    EXPECT_EQ(4000000u, Limit("C:\\\xE9"));
    EXPECT_EQ(1500000u, Limit("C:\\e"));
}

TEST_F(StartedRegistry, GetRejectsMissingArguments) {
    // A marker value: the last check shows that refused calls leave the output untouched.
    uint32_t limit = 7;
    EXPECT_EQ(BLS_INVALID_PARAM, BLGetLogSizeLimit(nullptr, &limit));
    EXPECT_EQ(BLS_INVALID_PARAM, BLGetLogSizeLimit("", &limit));
    EXPECT_EQ(BLS_INVALID_PARAM, BLGetLogSizeLimit("C:\\a", nullptr));
    EXPECT_EQ(7u, limit);
}

TEST_F(StartedRegistry, SecondStartAnswersTheFirstAndStopForgetsTheEntries) {
    ASSERT_EQ(BLS_OK, BLSetLogSizeLimit("C:\\a.log", 2000000, 1));
    // A second start returns 1 and keeps the entries. Starts are not counted, since the single
    // stop below is enough to drop them.
    EXPECT_EQ(1, BLLogRegistryStart());
    EXPECT_EQ(2000000u, Limit("C:\\a.log"));
    BLLogRegistryStop();
    ASSERT_EQ(1, BLLogRegistryStart());
    EXPECT_EQ(BL_LOG_DEFAULT_LIMIT, Limit("C:\\a.log"));
}

TEST_F(StartedRegistry, ThreadsRegisterAndReadAtOnce) {
    std::vector<std::thread> threads;
    // One slot per thread, so the counts need no lock; they are read after the joins.
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &faults] {
            for (int i = 0; i < 200; ++i) {
                // The threads share 20 paths and visit each ten times, so they meet on the same
                // entries. Threads 0 and 2 set and read, 1 and 3 only read.
                const std::string path = "C:\\p" + std::to_string(i % 20);
                uint32_t limit = 0;
                if (t % 2 == 0) {
                    faults[t] += BLSetLogSizeLimit(path.c_str(), 2000000, 1) != BLS_OK;
                }
                faults[t] += BLGetLogSizeLimit(path.c_str(), &limit) != BLS_OK;
                // A reader that arrives before the first set gets the default, a later one
                // 2000000; anything else is a fault.
                faults[t] += limit != BL_LOG_DEFAULT_LIMIT && limit != 2000000u;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int fault : faults) {
        EXPECT_EQ(0, fault);
    }
    // Holds even if a reader entered the path first with the default, because the setters
    // overwrite it.
    EXPECT_EQ(2000000u, Limit("C:\\p3"));
}

TEST(EventLogRegistry, StoppedRegistryAnswersNotStarted) {
    BLLogRegistryStop(); // a stop without a start does nothing
    uint32_t limit = 0;
    EXPECT_EQ(BLS_NOT_STARTED, BLGetLogSizeLimit("C:\\a.log", &limit));
    // The output receives the default although the call fails, so a caller still has a usable
    // limit.
    EXPECT_EQ(BL_LOG_DEFAULT_LIMIT, limit);
    EXPECT_EQ(BLS_NOT_STARTED, BLSetLogSizeLimit("C:\\a.log", 2000000, 1));
}

TEST(EventLogRegistry, StartAndRegistrationUnderEveryAllocationFailure) {
    const auto handles = bltest::OpenHandleCount();
    bltest::ForEachAllocationFailure(
        [] {
            // A start that fails is followed by a stop too, so whatever it had already set up is
            // released before the next round.
            if (BLLogRegistryStart() != 1) {
                BLLogRegistryStop();
                return false;
            }
            uint32_t limit = 0;
            // Two different paths, so that both ways of creating an entry, by a set and by a
            // lookup, need memory here.
            const bool ok = BLSetLogSizeLimit("C:\\a.log", 2000000, 1) == BLS_OK &&
                            BLGetLogSizeLimit("C:\\b.log", &limit) == BLS_OK;
            // On failure the attempt cleans up itself; after success the stop is left to the
            // second function.
            if (!ok) {
                BLLogRegistryStop();
            }
            return ok;
        },
        [] { BLLogRegistryStop(); });
    EXPECT_EQ(handles, bltest::OpenHandleCount());
}

TEST(EventLogRegistry, NoMemoryForAnEntryIsNoResource) {
    ASSERT_EQ(1, BLLogRegistryStart());
    // Armed after the start, so the failure hits the allocation for the entry and not those of the
    // start.
    BLMemFailOnce(1);
    EXPECT_EQ(BLS_NO_RESOURCE, BLSetLogSizeLimit("C:\\a.log", 2000000, 1));
    BLMemFailOnce(0);
    BLLogRegistryStop();
}

} // namespace

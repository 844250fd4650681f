// Serialised calls: which calls run, the registry's records, its start and stop, and threads
// calling the same and different functions.
#include "brenlib/core/memory_seam.h"
#include "brenlib/log/serialcall_internal.h"
#include "brenlib/core/services.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Generous bound for anything a test waits for; reaching it means the behaviour is broken.
constexpr DWORD kPatienceMs = 10000;

std::atomic<int> g_calls{0};
std::atomic<uint32_t> g_argument{0};

// Keeps the argument as well as the count, so a test can tell that the value arrived unchanged and
// not just that a call happened.
int32_t Record(uint32_t argument) {
    ++g_calls;
    g_argument = argument;
    return 0;
}

class SerialCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = 0;
        ASSERT_EQ(1, BLSerialCallStart());
    }
    void TearDown() override { BLSerialCallStop(); }
};

// Polls a condition that another thread brings about; false when it never came.
template <class Condition> bool Eventually(Condition condition) {
    // Makes up to 10000 / 5 = 2000 checks, then a last one after the loop, so a condition that
    // comes true during the final sleep still counts. Only the requested sleep is added up, so the
    // real wait can be longer than kPatienceMs.
    for (DWORD waited = 0; waited < kPatienceMs; waited += 5) {
        if (condition()) {
            return true;
        }
        Sleep(5);
    }
    return condition();
}

enum class Registry { kNeverStarted, kStarted, kStopped, kFailedStart };

// Brings the registry into the state a table row asks for. It returns void because ASSERT_EQ needs
// that, and a failed assertion leaves only this function: the caller carries on with its row.
void Prepare(Registry state) {
    switch (state) {
    case Registry::kNeverStarted:
        break;
    case Registry::kStarted:
        ASSERT_EQ(1, BLSerialCallStart());
        break;
    case Registry::kStopped:
        ASSERT_EQ(1, BLSerialCallStart());
        BLSerialCallStop();
        break;
    case Registry::kFailedStart:
        // The start must meet the failing allocation and answer 0. The setting goes back to 0
        // straight afterwards, so that the call under test is refused because of the failed start
        // and not because memory is still failing.
        BLMemFailFrom(1);
        EXPECT_EQ(0, BLSerialCallStart());
        BLMemFailFrom(0);
        break;
    }
}

TEST(SerialCallGuardTest, OnlyAStartedRegistryWithTheEndlessTimeOutCallsTheFunction) {
    struct Row {
        const char* name;
        Registry state;
        BLSerialFunction function;
        uint32_t timeoutMs;
        bool called;
    };
    // The first row is the one that calls; each other row changes a single condition of it, so a
    // wrong result points at that condition. The time-out one short of endless shows that the
    // value is compared exactly and that a merely very long time-out is refused too.
    const Row rows[] = {
        {"started, endless time-out", Registry::kStarted, Record, BL_WAIT_FOREVER, true},
        {"null function", Registry::kStarted, nullptr, BL_WAIT_FOREVER, false},
        {"time-out 0", Registry::kStarted, Record, 0, false},
        {"time-out 5000", Registry::kStarted, Record, 5000, false},
        {"time-out one short of endless", Registry::kStarted, Record, 0xFFFFFFFEu, false},
        {"never started", Registry::kNeverStarted, Record, BL_WAIT_FOREVER, false},
        {"after the stop", Registry::kStopped, Record, BL_WAIT_FOREVER, false},
        {"start failed", Registry::kFailedStart, Record, BL_WAIT_FOREVER, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Prepare(row.state);
        g_calls = 0;
        // Zero differs from the argument passed below, so a refused call is recognised by the
        // argument as well as by the count.
        g_argument = 0;
        BLSerialCall(row.function, 0xA5A5F00Du, row.timeoutMs);
        EXPECT_EQ(row.called ? 1 : 0, g_calls.load());
        EXPECT_EQ(row.called ? 0xA5A5F00Du : 0u, g_argument.load());
        EXPECT_EQ(1, BLSerialCallIsIdle());
        // Runs for the refused rows too: it clears a remembered failed start, and does nothing
        // where no start is in force. Without it the state of one row would reach the next.
        BLSerialCallStop();
    }
}

TEST(SerialCallServiceTest, ASecondStartKeepsTheFirstLockAndTheStopRemovesIt) {
    const DWORD handles = bltest::OpenHandleCount();
    BLSerialCallStop(); // a stop without a start does nothing
    ASSERT_EQ(1, BLSerialCallStart());
    MutexObject* lock = BLSerialCallLock();
    ASSERT_NE(nullptr, lock);
    // The lock accounts for exactly one handle, which makes the handle count a check on both its
    // creation and its removal.
    EXPECT_EQ(handles + 1, bltest::OpenHandleCount());
    EXPECT_EQ(1, BLSerialCallStart());
    EXPECT_EQ(lock, BLSerialCallLock());
    EXPECT_EQ(handles + 1, bltest::OpenHandleCount());
    // Starts are not counted: two of them succeeded above, yet this single stop removes the lock
    // and its handle.
    BLSerialCallStop();
    EXPECT_EQ(nullptr, BLSerialCallLock());
    EXPECT_EQ(handles, bltest::OpenHandleCount());
    BLSerialCallStop();
    ASSERT_EQ(1, BLSerialCallStart()); // a new start after the stop makes a new lock
    EXPECT_NE(nullptr, BLSerialCallLock());
    BLSerialCallStop();
    EXPECT_EQ(handles, bltest::OpenHandleCount());
}

TEST(SerialCallServiceTest, AFailedStartIsRememberedUntilTheStopAndLeavesNothing) {
    const DWORD handles = bltest::OpenHandleCount();
    bltest::ForEachAllocationFailure(
        [] {
            const uint16_t first = BLSerialCallStart();
            // A repeated start gives the first answer again, also after a failure: a start that
            // answered 0 answers 0 until the registry is stopped, and there is no lock in the
            // meantime.
            EXPECT_EQ(first, BLSerialCallStart());
            EXPECT_EQ(first == 1, BLSerialCallLock() != nullptr);
            // A failed round clears the remembered failure itself, so the next round makes a real
            // attempt; a successful one is stopped by the second lambda.
            if (first != 1) {
                BLSerialCallStop();
            }
            return first == 1;
        },
        [] { BLSerialCallStop(); },
        [handles](uint32_t) { EXPECT_EQ(handles, bltest::OpenHandleCount()); });
}

// Looks at the registry from inside its own run.
std::atomic<int32_t> g_usersInside{0};
// Begins as a failure, so an Inspect that never ran cannot pass for one that found the lock free.
std::atomic<BLStatus> g_lockInside{BLS_FAILED};

int32_t Inspect(uint32_t) {
    g_usersInside = BLSerialCallUsers(Inspect);
    // A zero time-out: a registry lock still held by this thread would answer BLS_TIMEOUT.
    g_lockInside = BLMutexAcquire(BLSerialCallLock(), 0);
    // Only a lock that was really taken may be released, and it must be given back before Inspect
    // returns, or this thread would go on holding it after the run.
    if (g_lockInside == BLS_OK) {
        (void)BLMutexRelease(BLSerialCallLock());
    }
    return 0;
}

TEST_F(SerialCallTest, TheRecordLastsExactlyAsLongAsTheCallAndTheLockIsFreeDuringIt) {
    // The second round shows that a function can be called again after its record is gone.
    // BLSerialCallUsers answers -1 when there is no record, and 1 while the single call runs.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        g_usersInside = 0;
        g_lockInside = BLS_FAILED;
        EXPECT_EQ(-1, BLSerialCallUsers(Inspect));
        BLSerialCall(Inspect, 0, BL_WAIT_FOREVER);
        EXPECT_EQ(1, g_usersInside.load());
        EXPECT_EQ(BLS_OK, g_lockInside.load());
        EXPECT_EQ(-1, BLSerialCallUsers(Inspect));
        EXPECT_EQ(1, BLSerialCallIsIdle());
    }
}

TEST_F(SerialCallTest, EveryAllocationFailureSkipsTheCallAndLeavesNothing) {
    const DWORD handles = bltest::OpenHandleCount();
    const uint32_t used = bltest::ForEachAllocationFailure(
        [] {
            // Cleared in each round because the round reports success by a count of exactly 1.
            g_calls = 0;
            BLSerialCall(Record, 3, BL_WAIT_FOREVER);
            EXPECT_EQ(1, BLSerialCallIsIdle());
            return g_calls == 1;
        },
        [] {}, [handles](uint32_t) { EXPECT_EQ(handles, bltest::OpenHandleCount()); });
    EXPECT_EQ(3u, used); // the record, its critical section and the tree node
}

// Serialises itself down to argument 0; each level notes the users it sees.
std::atomic<int32_t> g_deepestUsers{0};

// Going down from 3, the calls for 3, 2, 1 and 0 are all still open when the deepest one looks, so
// it sees four users although only one thread is involved. Looking any later would give a smaller
// number, as the calls unwind.
int32_t Recurse(uint32_t depth) {
    ++g_calls;
    if (depth == 0) {
        g_deepestUsers = BLSerialCallUsers(Recurse);
        return 0;
    }
    BLSerialCall(Recurse, depth - 1, BL_WAIT_FOREVER);
    return 0;
}

TEST_F(SerialCallTest, AFunctionSerialisingItselfGoesThroughWithoutWaiting) {
    BLSerialCall(Recurse, 3, BL_WAIT_FOREVER);
    EXPECT_EQ(4, g_calls.load());
    EXPECT_EQ(4, g_deepestUsers.load());
    EXPECT_EQ(1, BLSerialCallIsIdle());
}

// A slow function that counts how many of its runs overlap; the first run waits at the gate.
std::atomic<int> g_inside{0};
std::atomic<int> g_mostInside{0};
HANDLE g_gate = nullptr;

// Raises the peak g_mostInside on entry and lowers g_inside on exit, so two overlapping runs would
// leave a peak of at least 2. The wait is bounded, so a gate that never opens cannot hang the test
// for good.
int32_t Gated(uint32_t) {
    const int inside = ++g_inside;
    int most = g_mostInside.load();
    while (inside > most && !g_mostInside.compare_exchange_weak(most, inside)) {
    }
    WaitForSingleObject(g_gate, kPatienceMs);
    Sleep(5); // widens the window in which an overlapping run would be seen
    ++g_calls;
    --g_inside;
    return 0;
}

TEST_F(SerialCallTest, CallsOfOneFunctionRunOneAfterTheOtherAndWaitersCountAsUsers) {
    constexpr int kThreads = 4;
    constexpr int kRepeats = 5;
    // A manual-reset event, closed at first: once set it stays open, so the first run is held and
    // the later ones pass without another signal.
    g_gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, g_gate);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kRepeats; ++i) {
                BLSerialCall(Gated, 0, BL_WAIT_FOREVER);
            }
        });
    }
    // One run holds the function at the gate while every other thread queues behind it.
    EXPECT_TRUE(Eventually([] { return BLSerialCallUsers(Gated) == kThreads; }));
    EXPECT_EQ(1, g_inside.load());
    // Opened only after the users were counted, since threads that finish their repeats stop being
    // users and the count of four could no longer be reached.
    SetEvent(g_gate);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The gate may be closed only after the joins, because runs on the other threads still wait on
    // this handle until then.
    CloseHandle(g_gate);
    EXPECT_EQ(kThreads * kRepeats, g_calls.load());
    EXPECT_EQ(1, g_mostInside.load());
    EXPECT_EQ(1, BLSerialCallIsIdle());
}

// Two functions that can only both return true when their runs overlap.
HANDLE g_arrivedA = nullptr;
HANDLE g_arrivedB = nullptr;
std::atomic<int> g_met{0};

// Announces itself before waiting, so two overlapping runs cannot wait for each other in vain. If
// different functions were serialised, the first run would time out without counting, the second
// would find the first one's event set, and g_met would end at 1 instead of 2.
int32_t Meet(HANDLE mine, HANDLE other) {
    SetEvent(mine);
    if (WaitForSingleObject(other, kPatienceMs) == WAIT_OBJECT_0) {
        ++g_met;
    }
    return 0;
}
int32_t MeetA(uint32_t) {
    return Meet(g_arrivedA, g_arrivedB);
}
int32_t MeetB(uint32_t) {
    return Meet(g_arrivedB, g_arrivedA);
}

TEST_F(SerialCallTest, CallsOfDifferentFunctionsOverlap) {
    // Manual-reset events, so an arrival stays visible to a partner that starts waiting later.
    // Both must exist before the threads start.
    g_arrivedA = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_arrivedB = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, g_arrivedA);
    ASSERT_NE(nullptr, g_arrivedB);
    std::thread a([] { BLSerialCall(MeetA, 0, BL_WAIT_FOREVER); });
    std::thread b([] { BLSerialCall(MeetB, 0, BL_WAIT_FOREVER); });
    a.join();
    b.join();
    CloseHandle(g_arrivedA);
    CloseHandle(g_arrivedB);
    EXPECT_EQ(2, g_met.load());
    EXPECT_EQ(1, BLSerialCallIsIdle());
}

// Addresses above 2 GiB (a large-address-aware process) must sort after those below.
TEST(SerialCallOrderTest, FunctionAddressesCompareAsUnsignedNumbers) {
    struct Row {
        uintptr_t key;
        uintptr_t item;
        int32_t sign;
    };
    // Taken as a signed 32-bit number, 0xFFFFFFF0 is -16 and would sort before 0x10, and
    // 0x80000000 would sort before 0x7FFFFFFF. The mirrored pair and the equal pairs check both
    // directions and the match.
    const Row rows[] = {
        {0x7FFFFFFFu, 0x80000000u, -1}, {0x80000000u, 0x7FFFFFFFu, 1},
        {0xFFFFFFF0u, 0x00000010u, 1},  {0x00401000u, 0xFFFFFFF0u, -1},
        {0x80000000u, 0x80000000u, 0},  {0x00401000u, 0x00401000u, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The addresses are made up and are only compared, never called.
        const auto key = reinterpret_cast<BLSerialFunction>(row.key);
        SerialCallRecord item = {reinterpret_cast<BLSerialFunction>(row.item), 0, nullptr};
        const int32_t result = BLSerialCallCompare(&key, &item);
        // Reduces the result to -1, 0 or 1, since only its sign matters here and not its size.
        EXPECT_EQ(row.sign, (result > 0) - (result < 0));
    }
}

} // namespace

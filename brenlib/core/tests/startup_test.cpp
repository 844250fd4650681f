// BLStartup and BLShutdown: the fixed order, the rollback on the first failure, and leaks.
#include "brenlib/core/blcore.h"
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"
#include "tests/support/seams.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Replaces every entry of the start-up table with a wrapper that records the call, runs the real
// start or stop, and fails the start of one chosen service; the table is put back when it goes.
class TracedServices {
public:
    // Sets failing_ and current_ before Install, because Install reads each name through Real,
    // which goes through current_. The trace is static and still holds the calls of an earlier
    // instance, so it is emptied here.
    explicit TracedServices(int failingStart) {
        failing_ = failingStart;
        current_ = this;
        Install<0>();
        trace_.clear();
    }
    // Start and Stop reach the real services through current_, so no wrapped call may come after
    // this.
    ~TracedServices() { current_ = nullptr; }
    static std::vector<std::string>& Trace() { return trace_; }

private:
    // The wrappers must go through the saved original: the table slot now holds the wrapper
    // itself, and calling that would recurse without end. Valid only while current_ is set.
    static const BLService& Real(int i) { return current_->seams_.Original(&BLServiceTable()[i]); }
    // A table entry is a plain function pointer with no context argument, so the index is compiled
    // into each wrapper and the state it needs is static.
    template <int I> static uint16_t Start() {
        trace_.push_back("start " + std::to_string(I));
        // The call is already on record here, but the real start is not run, so the chosen service
        // creates nothing that would need stopping.
        if (I == failing_) {
            return 0;
        }
        return Real(I).start();
    }
    template <int I> static void Stop() {
        trace_.push_back("stop " + std::to_string(I));
        Real(I).stop();
    }
    template <int I> void Install() {
        // Ends the recursion: at BL_SERVICE_COUNT the body is discarded, and no wrapper is made
        // for a slot past the table.
        if constexpr (I < BL_SERVICE_COUNT) {
            seams_.Replace(&BLServiceTable()[I], BLService{Real(I).name, Start<I>, Stop<I>});
            Install<I + 1>();
        }
    }

    bltest::Seams seams_;
    static inline int failing_ = -1;
    static inline TracedServices* current_ = nullptr;
    static inline std::vector<std::string> trace_;
};

// Builds the trace a run should leave. For failing = 2 it is start 0, start 1, start 2, stop 1,
// stop 0; for failing = 0 just start 0; for -1 all starts and then all stops.
std::vector<std::string> Expected(int failing) {
    std::vector<std::string> expected;
    // The failing start counts too, since its wrapper records the call before it returns 0.
    const int started = failing < 0 ? BL_SERVICE_COUNT : failing + 1;
    for (int i = 0; i < started; ++i) {
        expected.push_back("start " + std::to_string(i));
    }
    // Stops begin one below the failing service, which never came up and so is not stopped.
    for (int i = (failing < 0 ? BL_SERVICE_COUNT : failing) - 1; i >= 0; --i) {
        expected.push_back("stop " + std::to_string(i));
    }
    return expected;
}

DWORD HandleCount() {
    return bltest::OpenHandleCount();
}

TEST(StartupTest, StartsInOrderAndStopsInReverse) {
    TracedServices traced(-1);
    // Both baselines are taken once the wrappers are in place, so the later comparison measures
    // only what start-up and shutdown do.
    const int32_t blocks = BLMemLiveBlocks();
    const DWORD handles = HandleCount();
    ASSERT_EQ(1, BLStartup());
    EXPECT_NE(nullptr, BLCoreBuiltinSids());
    EXPECT_EQ(1, BLShutdown());
    EXPECT_EQ(nullptr, BLCoreBuiltinSids());
    EXPECT_EQ(Expected(-1), TracedServices::Trace());
    EXPECT_EQ(blocks, BLMemLiveBlocks());
    EXPECT_EQ(handles, HandleCount());
}

TEST(StartupTest, EachFailingStartStopsTheEarlierServicesInReverseAndLeaksNothing) {
    for (int failing = 0; failing < BL_SERVICE_COUNT; ++failing) {
        // A new instance for each round empties the trace and sets the next service to fail; it
        // goes at the end of the round, before the next one is built.
        TracedServices traced(failing);
        const int32_t blocks = BLMemLiveBlocks();
        const DWORD handles = HandleCount();
        // No BLShutdown follows: the failed start itself has to undo what it began.
        EXPECT_EQ(0, BLStartup()) << failing;
        EXPECT_EQ(Expected(failing), TracedServices::Trace()) << failing;
        EXPECT_EQ(nullptr, BLCoreBuiltinSids()) << failing;
        EXPECT_EQ(blocks, BLMemLiveBlocks()) << failing;
        EXPECT_EQ(handles, HandleCount()) << failing;
    }
}

TEST(StartupTest, WithoutMemoryTheCoreFailsAndNothingElseStarts) {
    TracedServices traced(-1);
    const int32_t blocks = BLMemLiveBlocks();
    // Fails allocations from the first one on, so the real start of service 0 runs and reports
    // failure by itself; 0 switches this off again. The trace then holds one start and no stop.
    BLMemFailFrom(1);
    EXPECT_EQ(0, BLStartup());
    BLMemFailFrom(0);
    EXPECT_EQ(std::vector<std::string>{"start 0"}, TracedServices::Trace());
    EXPECT_EQ(blocks, BLMemLiveBlocks());
}

TEST(StartupTest, EveryAllocationOfTheStartUpCanFailWithoutALeak) {
    const DWORD handles = HandleCount();
    // The first callback tries a start and tells whether it succeeded, the second undoes a
    // successful one, and the third compares the handles with the count taken before any round.
    bltest::ForEachAllocationFailure(
        [] {
            if (BLStartup() == 1) {
                return true;
            }
            // A failed start leaves its own started mark set; shutting down clears every mark
            // so the next round starts from scratch, and must not touch what was never created.
            BLShutdown();
            return false;
        },
        [] { BLShutdown(); },
        [&](uint32_t n) { EXPECT_EQ(handles, HandleCount()) << "allocation " << n; });
}

TEST(StartupTest, BuiltinSidsAreTheThreeGroupsWithTheirTotalLength) {
    ASSERT_EQ(1, BLStartup());
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    ASSERT_NE(nullptr, sids);
    const WELL_KNOWN_SID_TYPE groups[] = {WinBuiltinAdministratorsSid, WinBuiltinPowerUsersSid,
                                          WinBuiltinUsersSid};
    // Must list the groups in the same order as the array above, since the loop pairs them by
    // index.
    void* const mine[] = {sids->administrators, sids->powerUsers, sids->users};
    DWORD total = 0;
    for (int i = 0; i < 3; ++i) {
        BYTE expected[SECURITY_MAX_SID_SIZE];
        // CreateWellKnownSid takes the buffer size in and writes the SID's length back, so it is
        // set afresh for each group.
        DWORD size = sizeof expected;
        ASSERT_TRUE(CreateWellKnownSid(groups[i], nullptr, expected, &size));
        EXPECT_TRUE(EqualSid(expected, mine[i])) << i;
        total += GetLengthSid(mine[i]);
    }
    EXPECT_EQ(total, sids->totalLength);
    // In bytes that is 1 + 1 + 6 + 2 * 4 = 16 for one SID and 48 for the three.
    EXPECT_EQ(3u * 16u, sids->totalLength); // each SID: revision, count, authority, two RIDs
    BLShutdown();
}

} // namespace

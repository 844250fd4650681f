// Attach and detach driven directly (the dispatch layer linked into the test), so that every
// allocation and every start-up step can be made to fail.
#include "apilibrary/tqvexa/dispatch.h"
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "tests/support/fault_injection.h"
#include "tests/support/handles.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tqvexa {
namespace {

DWORD HandleCount() {
    return bltest::OpenHandleCount();
}

uint16_t FailingStart() {
    return 0;
}

TEST(AttachTest, EveryAllocationFailureUndoesTheEarlierSteps) {
    const DWORD handles = HandleCount();
    bltest::ForEachAllocationFailure(
        [] {
            if (Attach() == 1) {
                return true;
            }
            EXPECT_EQ(0, State().initState);
            EXPECT_EQ(nullptr, State().context);
            EXPECT_EQ(1u, Detach()) << "the loader's detach after a failed attach does nothing";
            // A service whose start failed keeps its started mark until a shutdown clears it;
            // the loader would unload the library instead, so the test clears it here.
            BLShutdown();
            return false;
        },
        [] { EXPECT_EQ(1u, Detach()); },
        [&](uint32_t n) { EXPECT_EQ(handles, HandleCount()) << "allocation " << n; });
}

TEST(AttachTest, AFailedStartUpFailsTheAttach) {
    BLService* table = BLServiceTable();
    const BLService saved = table[BL_SERVICE_COUNT - 1];
    table[BL_SERVICE_COUNT - 1].start = FailingStart;
    EXPECT_EQ(0u, Attach());
    table[BL_SERVICE_COUNT - 1] = saved;
    EXPECT_EQ(nullptr, State().context);
    EXPECT_EQ(0, State().attachCount);
    ASSERT_EQ(1u, Attach());
    EXPECT_EQ(1u, Detach());
}

TEST(AttachTest, NestedAttachesBalanceAndOnlyTheLastDetachTearsDown) {
    ASSERT_EQ(1u, Attach());
    DispatchContext* context = State().context;
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(kAttachedSignature, context->openSignature);
    EXPECT_EQ(1u, Attach());
    EXPECT_EQ(2, State().attachCount);
    EXPECT_EQ(1u, Detach());
    EXPECT_EQ(context, State().context);
    EXPECT_EQ(1u, Detach());
    EXPECT_EQ(nullptr, State().context);
    EXPECT_EQ(0, State().initState);
    EXPECT_EQ(1u, Detach()) << "a detach without an attach does nothing";
    EXPECT_EQ(0, State().attachCount);
}

TEST(AttachTest, OperationsBeforeAttachReturnZero) {
    uint8_t version[2] = {1, 2};
    EXPECT_EQ(TQVEXA_INVALID_HANDLE, ZYROpen(1, 1));
    EXPECT_EQ(0, ZYRClose(kOpenSignature));
    EXPECT_EQ(0, ZYRAPIVersion(kOpenSignature, version));
    EXPECT_EQ(0, ZYRHostInfo(kOpenSignature, 0));
    EXPECT_EQ(0, ZYRRBQ2Command(kOpenSignature, 0, 0));
    EXPECT_EQ(0, ZYRNRQCommand(kOpenSignature, 0, 0));
    EXPECT_EQ(1, version[0]);
}

} // namespace
} // namespace tqvexa

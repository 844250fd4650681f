// Attach and detach driven directly (the dispatch layer linked into the test), so that every
// allocation can be made to fail; natively too, under the sanitizers.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/tests/os_handles.h"
#include "brenlib/core/services.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

namespace tqvexa {
namespace {

TEST(AttachTest, EveryAllocationFailureUndoesTheEarlierSteps) {
    const uint32_t handles = OsHandleCount();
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
        [&](uint32_t n) { EXPECT_EQ(handles, OsHandleCount()) << "allocation " << n; });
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

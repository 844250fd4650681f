// A start-up step failing fails the attach (the dispatch layer linked into the test).
#include "apilibrary/tqvexa/dispatch.h"
#include "brenlib/core/services.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>

namespace tqvexa {
namespace {

uint16_t FailingStart() {
    return 0;
}

TEST(AttachTest, AFailedStartUpFailsTheAttach) {
    {
        bltest::Seams seams;
        seams.Override(&BLServiceTable()[BL_SERVICE_COUNT - 1], &BLService::start, FailingStart);
        EXPECT_EQ(0u, Attach());
    }
    EXPECT_EQ(nullptr, State().context);
    EXPECT_EQ(0, State().attachCount);
    ASSERT_EQ(1u, Attach());
    EXPECT_EQ(1u, Detach());
}

} // namespace
} // namespace tqvexa

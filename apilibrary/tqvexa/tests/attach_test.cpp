// A start-up step failing fails the attach (the dispatch layer linked into the test). Windows
// only: the support library's services and their start-up table exist in the Windows build.
#include "apilibrary/tqvexa/dispatch.h"
#include "brenlib/core/services.h"

#include <gtest/gtest.h>

namespace tqvexa {
namespace {

uint16_t FailingStart() {
    return 0;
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

} // namespace
} // namespace tqvexa

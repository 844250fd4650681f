// Drives an operation through every allocation failure in turn.
#ifndef TESTS_SUPPORT_FAULT_INJECTION_H
#define TESTS_SUPPORT_FAULT_INJECTION_H

#include "brenlib/core/memory_seam.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bltest {

// Runs op with allocation 1, 2, ... failing in turn until a run needs no more allocations than
// it was allowed. op returns true on success, and undo() then releases what it made; after every
// run the live block count must be back where it started. Returns the number of allocations the
// successful run made.
struct NoCheck {
    void operator()(uint32_t) const {}
};

// check(n) runs after each round n (also the successful one), for what the block count cannot
// see, such as handles.
template <class Op, class Undo, class Check = NoCheck>
uint32_t ForEachAllocationFailure(Op op, Undo undo, Check check = {}, uint32_t limit = 10000) {
    const int32_t before = BLMemLiveBlocks();
    for (uint32_t n = 1; n < limit; ++n) {
        BLMemFailOnce(n);
        const bool ok = op();
        const uint32_t used = BLMemAllocCount();
        BLMemFailOnce(0);
        if (used < n) {
            EXPECT_TRUE(ok) << "failed without an allocation failure (n=" << n << ")";
            undo();
            EXPECT_EQ(before, BLMemLiveBlocks()) << "leak after the successful run";
            check(n);
            return used;
        }
        // Some operations survive a failed allocation (an optional part is left out); they must
        // still leave nothing behind.
        if (ok) {
            undo();
        }
        EXPECT_EQ(before, BLMemLiveBlocks()) << "leak when allocation " << n << " failed";
        check(n);
    }
    ADD_FAILURE() << "operation never succeeded";
    return 0;
}

} // namespace bltest

#endif

// Helpers of the Windows tests: the core started for its built-in SIDs, the security heap
// counted and made to fail with the allocator, handle counts, and names unique to a test.
#ifndef BRENLIB_SYNC_TESTS_SYNC_FIXTURE_H
#define BRENLIB_SYNC_TESTS_SYNC_FIXTURE_H

#include "brenlib/core/blcore.h"
#include "brenlib/core/services.h"
#include "brenlib/sync/security_os.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>
#include "tests/support/handles.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace synctest {

// The built-in SIDs exist only while the core is started.
struct CoreStarted {
    CoreStarted() { EXPECT_EQ(1, BLCoreStart()); }
    ~CoreStarted() { BLCoreStop(); }
    CoreStarted(const CoreStarted&) = delete;
    CoreStarted& operator=(const CoreStarted&) = delete;
};

inline std::atomic<int32_t> g_heapLive{0};

// Each security-heap allocation first takes one from the allocator (and gives it back), so that
// ForEachAllocationFailure fails the heap's allocations in turn too.
inline void* CountedHeapAlloc(size_t size) {
    void* token = BLMemAlloc(1);
    if (token == nullptr) {
        return nullptr;
    }
    BLMemFree(token);
    void* block = bltest::Original(BLSecurityOs()).alloc(size);
    if (block != nullptr) {
        ++g_heapLive;
    }
    return block;
}

inline void CountedHeapFree(void* block) {
    --g_heapLive;
    bltest::Original(BLSecurityOs()).free(block);
}

struct CountedHeap {
    CountedHeap() { seams_.Replace(BLSecurityOs(), {CountedHeapAlloc, CountedHeapFree}); }
    bltest::Seams seams_;
};

inline DWORD HandleCount() {
    return bltest::OpenHandleCount();
}

// Runs op with every allocation (allocator and security heap) failing in turn; each run must
// leave no block, no heap block and no handle behind. op returns the object or null, undo
// destroys it.
template <class Op, class Undo> void ExpectNoLeaks(Op op, Undo undo) {
    CountedHeap heap;
    const int32_t heapBefore = g_heapLive.load();
    const DWORD handlesBefore = HandleCount();
    bltest::ForEachAllocationFailure(
        [&] {
            const bool ok = op();
            if (!ok) {
                EXPECT_EQ(heapBefore, g_heapLive.load()) << "a failed create left a heap block";
                EXPECT_EQ(handlesBefore, HandleCount()) << "a failed create left a handle";
            }
            return ok;
        },
        [&] {
            undo();
            EXPECT_EQ(heapBefore, g_heapLive.load()) << "a heap block was left after destroy";
            EXPECT_EQ(handlesBefore, HandleCount()) << "a handle was left after destroy";
        });
}

// A caller name no other test process uses at the same time.
inline std::string UniqueName(const char* tag) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("bltest:") + info->test_suite_name() + "." + info->name() + ":" + tag + ":" +
           std::to_string(GetCurrentProcessId());
}

} // namespace synctest

#endif

// Status codes and kind tags keep their values and names; the core's small operations.
#include "brenlib/core/blcore.h"
#include "brenlib/core/memory_seam.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct NamedValue {
    int32_t value;
    const char* name;
};

// The numbers are written out instead of taken from the header's constants, so that renumbering a
// code there fails the test.
constexpr NamedValue kStatuses[] = {
    {0, "BLS_OK"},
    {-1, "BLS_FAILED"},
    {1, "BLS_NOT_APPLICABLE"},
    {2, "BLS_BAD_ARGUMENT"},
    {3, "BLS_TIMEOUT"},
    {7, "BLS_CREATE_FAILED"},
    {9, "BLS_CWD_RESTORE_FAILED"},
    {16, "BLS_BUFFER_TOO_SMALL"},
    {17, "BLS_NOT_STARTED"},
    {19, "BLS_WRITE_ERROR"},
    {256, "BLS_NOT_FOUND"},
    {257, "BLS_BAD_STATE"},
    {258, "BLS_EXISTS"},
    {260, "BLS_OPEN_FAILED"},
    {261, "BLS_BAD_FORMAT"},
    {262, "BLS_NO_SECTION"},
    {263, "BLS_NO_KEY"},
    {264, "BLS_BAD_VALUE"},
    {270, "BLS_REMOVE_FAILED"},
    {271, "BLS_INVALID_PARAM"},
    {272, "BLS_NO_RESOURCE"},
    {290, "BLS_OVERFLOW"},
    {291, "BLS_UNDERFLOW"},
};

TEST(StatusTest, EveryCodeHasItsValueAndName) {
    for (const NamedValue& status : kStatuses) {
        ASSERT_NE(nullptr, BLStatusName(status.value)) << status.name;
        EXPECT_STREQ(status.name, BLStatusName(status.value));
    }
    // 4 and 259 lie in gaps of the numbering (3 to 7, 258 to 260), and a gap must give null, not
    // the name of a neighbour.
    EXPECT_EQ(nullptr, BLStatusName(4));
    EXPECT_EQ(nullptr, BLStatusName(259));
    // The loop checks the numbers against the name look-up; these two tie the header's own
    // constants to them.
    EXPECT_EQ(BLS_NOT_FOUND, 256);
    EXPECT_EQ(BLS_UNDERFLOW, 291);
}

TEST(StatusTest, KindTagsHaveTheirValuesAndNames) {
    const NamedValue kinds[] = {{0, "BL_KIND_LIBRARY"},   {1, "BL_KIND_MUTEX"},
                                {2, "BL_KIND_SEMAPHORE"}, {3, "BL_KIND_SHMEM"},
                                {4, "BL_KIND_EVENT"},     {5, "BL_KIND_RWLOCK"}};
    for (const NamedValue& kind : kinds) {
        EXPECT_STREQ(kind.name, BLKindName(static_cast<uint32_t>(kind.value)));
    }
    // One past the last tag.
    EXPECT_EQ(nullptr, BLKindName(6));
}

TEST(CoreTest, SmallOperationsAnswerTheirFixedValues) {
    // Freeing null must be harmless.
    BLMemFree(nullptr);
    EXPECT_EQ(0, BLReservedA());
    EXPECT_EQ(0, BLReservedB());
    EXPECT_EQ(1, BLPlatformId());
    uint32_t mask = 0xFFFFFFFF;
    BLMaskClear(&mask);
    EXPECT_EQ(0u, mask);
    BLMaskRecord record;
    BLMaskPush(&record, &mask);
    // The pop is given only the record, and the mask must still be 0 after the pair.
    BLMaskPop(&record);
    EXPECT_EQ(0u, mask);
}

TEST(AllocatorTest, CountsLiveBlocksAndFailsTheChosenAllocation) {
    const int32_t before = BLMemLiveBlocks();
    void* a = BLMemAlloc(0);
    ASSERT_NE(nullptr, a) << "a zero-byte request still gives a block";
    // Growing a null pointer acts as an allocation, so together with the zero-byte block the count
    // rises by two.
    void* b = BLMemRealloc(nullptr, 8);
    EXPECT_EQ(before + 2, BLMemLiveBlocks());
    // The block may move, so the pointer is taken anew; it is still one block and the count stays.
    b = BLMemRealloc(b, 64);
    EXPECT_EQ(before + 2, BLMemLiveBlocks());
    // Counting starts at this call: the first request succeeds, the second fails and the third
    // succeeds again, unlike BLMemFailFrom, which goes on failing.
    BLMemFailOnce(2);
    void* first = BLMemAlloc(4);
    void* second = BLMemAlloc(4);
    void* third = BLMemAlloc(4);
    BLMemFailOnce(0);
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second);
    EXPECT_NE(nullptr, third);
    BLMemFailOnce(1);
    // The result is not stored in b, because the old block still belongs to the test and is freed
    // below.
    EXPECT_EQ(nullptr, BLMemRealloc(b, 128)) << "a failed growth keeps the old block";
    BLMemFailOnce(0);
    // Four blocks are left to free, as the second request never produced one.
    for (void* block : {a, b, first, third}) {
        BLMemFree(block);
    }
    EXPECT_EQ(before, BLMemLiveBlocks());
}

} // namespace

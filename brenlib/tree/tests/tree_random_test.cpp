// The tree against std::set over a long fixed-seed run of mixed inserts, removals and finds, with
// every rule checked after every step.
#include "brenlib/tree/bltree.h"
#include "brenlib/core/memory_seam.h"
#include "brenlib/tree/tests/tree_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace {

using treetest::CheckTree;
using treetest::CompareInts;

constexpr int kKeys = 512;
constexpr int kSteps = 20000;

class RandomRun {
public:
    RandomRun() : values_(kKeys) {
        std::iota(values_.begin(), values_.end(), 0);
        BLTreeInit(&tree_);
    }
    ~RandomRun() { BLTreeDestroy(&tree_, nullptr, nullptr); }

    void Step(std::mt19937& random) {
        const int key = std::uniform_int_distribution<int>(0, kKeys - 1)(random);
        const int choice = std::uniform_int_distribution<int>(0, 99)(random);
        if (choice < 45) {
            Insert(key);
        } else if (choice < 80) {
            Remove(key);
        } else {
            Find(key, static_cast<uint32_t>(choice % 4) + BL_TREE_ASCENDING);
        }
    }

    void ExpectMatchesModel(int step) {
        const treetest::TreeReport& report = checker_.Check(tree_);
        ASSERT_EQ("", report.fault) << "step " << step;
        ASSERT_TRUE(std::equal(model_.begin(), model_.end(), report.items.begin(),
                               report.items.end(),
                               [&](int key, const void* item) { return item == ItemOf(key); }))
            << "the in-order sequence differs from the model at step " << step;
        ASSERT_LE(report.height, treetest::HeightBound(model_.size())) << "step " << step;
    }

    size_t size() const { return model_.size(); }

private:
    void Insert(int key) {
        // A second item with the same value must never replace the first.
        int* item = model_.count(key) != 0 ? &twin_ : ItemOf(key);
        twin_ = key;
        const BLStatus status = BLTreeInsert(&tree_, item, &key, CompareInts);
        EXPECT_EQ(model_.insert(key).second ? BLS_OK : BLS_EXISTS, status) << "insert " << key;
    }

    void Remove(int key) {
        const BLStatus status = BLTreeRemove(&tree_, &key, CompareInts);
        EXPECT_EQ(model_.erase(key) == 1 ? BLS_OK : BLS_NOT_FOUND, status) << "remove " << key;
    }

    // Every scanning mode finds the same item as the exact search for a key in the tree's order.
    void Find(int key, uint32_t mode) {
        const void* expected = model_.count(key) != 0 ? ItemOf(key) : nullptr;
        EXPECT_EQ(expected, BLTreeFind(tree_, &key, CompareInts, mode))
            << "find " << key << " mode " << mode;
    }

    int* ItemOf(int key) { return &values_[static_cast<size_t>(key)]; }

    std::vector<int> values_;
    int twin_ = 0;
    treetest::TreeChecker checker_;
    std::set<int> model_;
    BLTree tree_ = nullptr;
};

TEST(TreeRandom, MixedOperationsMatchStdSet) {
    const int32_t before = BLMemLiveBlocks();
    {
        std::mt19937 random(20240607);
        RandomRun run;
        size_t largest = 0;
        for (int step = 0; step < kSteps; ++step) {
            run.Step(random);
            run.ExpectMatchesModel(step);
            if (::testing::Test::HasFailure()) {
                return;
            }
            largest = std::max(largest, run.size());
        }
        // The run must have grown a tree deep enough to reach every fix-up case.
        EXPECT_GT(largest, 150u);
    }
    EXPECT_EQ(before, BLMemLiveBlocks());
}

} // namespace

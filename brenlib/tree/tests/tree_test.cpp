// The balanced tree: its shape after inserts, the five find modes, removal, destroy order, the
// height bound, and the failure paths.
#include "brenlib/tree/bltree.h"
#include "brenlib/core/memory_seam.h"
#include "brenlib/tree/tests/tree_checker.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using treetest::CheckTree;
using treetest::CompareInts;
using treetest::ShapeOf;

// Items 0..count-1, each holding its own value; the tree stores pointers into it.
std::vector<int> Values(int count) {
    std::vector<int> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), 0);
    return values;
}

// Each number in `order` serves as both index and value, and the item's address is passed as the
// key too. The tree keeps these addresses, so `values` must not be resized or destroyed while the
// tree is still used. A failed ASSERT leaves only this helper; the calling test goes on.
void InsertInOrder(BLTree* tree, std::vector<int>& values, const std::vector<int>& order) {
    for (const int value : order) {
        int* item = &values[static_cast<size_t>(value)];
        ASSERT_EQ(BLS_OK, BLTreeInsert(tree, item, item, CompareInts)) << value;
    }
}

// Both ends are included: Range(1, 7) gives seven numbers, and a `first` above `last` gives none.
std::vector<int> Range(int first, int last) {
    std::vector<int> range;
    for (int value = first; value <= last; ++value) {
        range.push_back(value);
    }
    return range;
}

// A tree of 1..7 inserted in ascending order; its shape is pinned by the first test.
class SevenTree : public ::testing::Test {
protected:
    void SetUp() override {
        BLTreeInit(&tree_);
        InsertInOrder(&tree_, values_, Range(1, 7));
    }
    void TearDown() override { BLTreeDestroy(&tree_, nullptr, nullptr); }

    // Eight values make values_[7] exist. Item 0 is never inserted, which lets FindModes use 0 for
    // "none".
    std::vector<int> values_ = Values(8);
    BLTree tree_ = nullptr;
};

// Inserting 3, 5 and 7 each meets a red parent with a missing uncle and rotates; 4 and 6 meet a
// red uncle and only recolour. In the shape text, b and r after a value give its colour and the
// brackets hold its left and right children.
TEST_F(SevenTree, AscendingInsertsRotateIntoTheClassicShape) {
    EXPECT_EQ("2b(1b,4r(3b,6b(5r,7r)))", ShapeOf(tree_));
    EXPECT_EQ("", CheckTree(tree_).fault);
}

// A key that matches the items in a set and otherwise points left, right or along the order.
struct ModeKey {
    uint32_t matches;  // bit v: item v matches
    int32_t otherwise; // -1 left, +1 right, 0 towards the matching items
};

// Matching is tested first, so `otherwise` matters only at items outside the set. Because several
// items may compare equal, one key can have a different correct answer in each find mode. Items
// must stay below 32, the width of the mask.
int32_t CompareModeKey(const void* key, const void* item) {
    const auto* modeKey = static_cast<const ModeKey*>(key);
    const int value = *static_cast<const int*>(item);
    if ((modeKey->matches >> value & 1u) != 0) {
        return 0;
    }
    if (modeKey->otherwise != 0) {
        return modeKey->otherwise;
    }
    // Ones in all bits under `value`: for item 4 this is 15, covering items 0 to 3.
    const uint32_t below = (1u << value) - 1u;
    // With no match below this item the search is sent right, otherwise left. For the set 5, 6, 7,
    // item 2 answers 1, then item 4 answers 1, and item 6 matches. An empty set answers 1
    // everywhere, so the search runs off the right edge.
    return (modeKey->matches & below) == 0 ? 1 : -1;
}

constexpr uint32_t Bits(std::initializer_list<int> values) {
    uint32_t bits = 0;
    for (const int value : values) {
        bits |= 1u << value;
    }
    return bits;
}

TEST_F(SevenTree, FindModes) {
    // On 2(1,4(3,6(5,7))); expected items per mode, 0 for none.
    struct Row {
        const char* what;
        ModeKey key;
        int root, ascending, descending, exact, guided;
    };
    // The two rows for 3 and 5 separate exact from guided. With -1, exact goes from 2 to 1 and off
    // the tree, finding nothing, whereas guided also tries the side the comparison did not name:
    // after 1 fails it turns to 4 and reaches 3 on its left. With 1 it goes by 4 and 6 to 7, then
    // falls back to 5.
    const Row rows[] = {
        {"upper items, ordered", {Bits({5, 6, 7}), 0}, 0, 5, 7, 6, 6},
        {"lower items, root among them", {Bits({1, 2, 3}), 0}, 2, 1, 3, 2, 2},
        {"every item", {Bits({1, 2, 3, 4, 5, 6, 7}), 0}, 2, 1, 7, 2, 2},
        {"a leaf, ordered", {Bits({5}), 0}, 0, 5, 5, 5, 5},
        {"far right leaf, comparison points left", {Bits({7}), -1}, 0, 7, 7, 0, 7},
        {"guided tries the left side first", {Bits({3, 5}), -1}, 0, 3, 5, 0, 3},
        {"guided tries the right side first", {Bits({3, 5}), 1}, 0, 3, 5, 0, 5},
        {"a node before its subtrees", {Bits({4, 5}), 1}, 0, 4, 5, 4, 4},
        {"nothing matches", {0, 0}, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // The mode constant is used directly as the index, so these columns must stay in the
        // numeric order of the modes, from root to guided.
        const int expected[] = {row.root, row.ascending, row.descending, row.exact, row.guided};
        for (uint32_t mode = BL_TREE_ROOT; mode <= BL_TREE_GUIDED; ++mode) {
            const void* found = BLTreeFind(tree_, &row.key, CompareModeKey, mode);
            const int want = expected[mode];
            if (want == 0) {
                EXPECT_EQ(nullptr, found) << row.what << ", mode " << mode;
            } else {
                // Addresses are compared, not values, so only the very item that was inserted
                // passes.
                EXPECT_EQ(&values_[static_cast<size_t>(want)], found)
                    << row.what << ", mode " << mode;
            }
        }
    }
}

TEST_F(SevenTree, FindRefusesNullArgumentsAndUnknownModes) {
    const int key = 4;
    struct Row {
        const char* what;
        const BLTreeNode* root;
        const void* key;
        BLTreeCompare compare;
        uint32_t mode;
    };
    const Row rows[] = {
        {"null root", nullptr, &key, CompareInts, BL_TREE_EXACT},
        {"null key", tree_, nullptr, CompareInts, BL_TREE_EXACT},
        {"null comparison", tree_, &key, nullptr, BL_TREE_EXACT},
        {"mode 5", tree_, &key, CompareInts, 5},
        {"mode -1", tree_, &key, CompareInts, 0xFFFFFFFFu},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(nullptr, BLTreeFind(row.root, row.key, row.compare, row.mode)) << row.what;
    }
    // The same key is found once all arguments are valid, so the null results above come from the
    // refused arguments and not from a missing item.
    EXPECT_EQ(&values_[4], BLTreeFind(tree_, &key, CompareInts, BL_TREE_EXACT));
}

TEST_F(SevenTree, InsertAndRemoveRefuseNullArgumentsAndChangeNothing) {
    // 9 is not in the tree, so an insert that wrongly went ahead would show up in the shape.
    int value = 9;
    const std::string before = ShapeOf(tree_);
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeInsert(nullptr, &value, &value, CompareInts));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeInsert(&tree_, nullptr, &value, CompareInts));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeInsert(&tree_, &value, nullptr, CompareInts));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeInsert(&tree_, &value, &value, nullptr));
    // 4 is in the tree, so here it is a removal going ahead that would change the shape.
    value = 4;
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeRemove(nullptr, &value, CompareInts));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeRemove(&tree_, nullptr, CompareInts));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTreeRemove(&tree_, &value, nullptr));
    EXPECT_EQ(before, ShapeOf(tree_));
}

TEST_F(SevenTree, DuplicateKeyKeepsTheFirstItem) {
    // Equal in value to the stored 4 but at another address, which lets the last check tell which
    // of the two the tree holds.
    int twin = 4;
    const std::string before = ShapeOf(tree_);
    EXPECT_EQ(BLS_EXISTS, BLTreeInsert(&tree_, &twin, &twin, CompareInts));
    EXPECT_EQ(before, ShapeOf(tree_));
    EXPECT_EQ(&values_[4], BLTreeFind(tree_, &twin, CompareInts, BL_TREE_EXACT));
}

TEST_F(SevenTree, RemovingAMissingKeyIsNotFound) {
    const int missing = 8;
    const std::string before = ShapeOf(tree_);
    EXPECT_EQ(BLS_NOT_FOUND, BLTreeRemove(&tree_, &missing, CompareInts));
    EXPECT_EQ(before, ShapeOf(tree_));
}

TEST_F(SevenTree, AllocationFailureOnInsertLeavesTheTreeUnchanged) {
    int value = 8;
    const std::string before = ShapeOf(tree_);
    const uint32_t used = bltest::ForEachAllocationFailure(
        [&] {
            // The node is allocated after the search and before any link is changed, so a failed
            // insert has nothing to undo.
            const BLStatus status = BLTreeInsert(&tree_, &value, &value, CompareInts);
            if (status != BLS_OK) {
                EXPECT_EQ(BLS_NO_RESOURCE, status);
                EXPECT_EQ(before, ShapeOf(tree_));
            }
            return status == BLS_OK;
        },
        [&] { EXPECT_EQ(BLS_OK, BLTreeRemove(&tree_, &value, CompareInts)); });
    // An insert makes one allocation, its node; rotations and recolouring need no memory.
    EXPECT_EQ(1u, used);
    // The rules are checked here rather than the old shape, because inserting 8 rotates 4 up to
    // the root and removing the red leaf 8 does not rotate it back.
    EXPECT_EQ("", CheckTree(tree_).fault);
}

TEST_F(SevenTree, DestroyVisitsRightSubtreeThenLeftThenNode) {
    struct Trace {
        std::vector<int> seen;
    } trace;
    const int32_t before = BLMemLiveBlocks();
    // The lambda captures nothing, so the record of visited items reaches it through the context
    // pointer.
    BLTreeDestroy(&tree_, &trace, [](void* context, void* item) -> int32_t {
        static_cast<Trace*>(context)->seen.push_back(*static_cast<int*>(item));
        return -1; // ignored
    });
    // From root 2 the walk first finishes the right subtree under 4: there 6 gives 7, 5, 6, then
    // come 3 and 4. The left child 1 follows, and the root is last.
    EXPECT_EQ((std::vector<int>{7, 5, 6, 3, 4, 1, 2}), trace.seen);
    EXPECT_EQ(nullptr, tree_);
    EXPECT_EQ(before - 7, BLMemLiveBlocks());
}

// Every removal from every small tree: covers each fix-up case and both mirrors.
TEST(TreeRemove, EachKeyOfEverySmallTreeKeepsTheRules) {
    // Descending inserts build the mirror image of the ascending tree, which brings the fix-ups to
    // the other side. In all, 272 trees are built, one for each size, removed key and direction.
    for (int count = 1; count <= 16; ++count) {
        for (int removed = 1; removed <= count; ++removed) {
            for (const bool ascending : {true, false}) {
                std::vector<int> values = Values(count + 1);
                std::vector<int> order = Range(1, count);
                if (!ascending) {
                    std::reverse(order.begin(), order.end());
                }
                BLTree tree;
                BLTreeInit(&tree);
                InsertInOrder(&tree, values, order);
                // Taken after the inserts, so the difference below counts the removal alone.
                const int32_t before = BLMemLiveBlocks();
                ASSERT_EQ(BLS_OK,
                          BLTreeRemove(&tree, &values[static_cast<size_t>(removed)], CompareInts));
                // One node is freed even when the key's node has two children: that node stays and
                // takes over its successor's item, and the successor's node is freed.
                EXPECT_EQ(before - 1, BLMemLiveBlocks());
                const treetest::TreeReport report = CheckTree(tree);
                std::vector<const void*> expected;
                // The expected list holds item addresses in ascending order. Since a removal may
                // move an item pointer from one node to another, this catches an item lost or left
                // in two nodes.
                for (int value = 1; value <= count; ++value) {
                    if (value != removed) {
                        expected.push_back(&values[static_cast<size_t>(value)]);
                    }
                }
                EXPECT_EQ("", report.fault) << count << " items, removed " << removed;
                EXPECT_EQ(expected, report.items) << count << " items, removed " << removed;
                EXPECT_EQ(count == 1, BLTreeIsEmpty(tree) == 1);
                BLTreeDestroy(&tree, nullptr, nullptr);
            }
        }
    }
}

TEST(TreeInsert, SortedInsertsStayWithinTwiceTheLogHeight) {
    constexpr int kCount = 100000;
    for (const bool ascending : {true, false}) {
        std::vector<int> values = Values(kCount + 1);
        BLTree tree;
        BLTreeInit(&tree);
        for (int step = 1; step <= kCount; ++step) {
            // Descending runs start at 100000 and end at 1.
            const int value = ascending ? step : kCount + 1 - step;
            int* item = &values[static_cast<size_t>(value)];
            ASSERT_EQ(BLS_OK, BLTreeInsert(&tree, item, item, CompareInts));
            // `step & (step - 1)` is zero only for powers of two. The tree is thus checked at 1,
            // 2, 4 and so on to 65536 and once more at the end, 18 times per direction instead of
            // after each insert.
            if ((step & (step - 1)) == 0 || step == kCount) {
                const treetest::TreeReport report = CheckTree(tree);
                ASSERT_EQ("", report.fault) << step;
                EXPECT_LE(report.height, treetest::HeightBound(static_cast<size_t>(step))) << step;
            }
        }
        // Sixteen levels hold at most 65535 nodes, so some of these keys lie deeper than
        // kLookaheadLevels and their searches finish in SearchWithoutLookahead.
        for (int value = 1; value <= kCount; ++value) {
            ASSERT_EQ(
                &values[static_cast<size_t>(value)],
                BLTreeFind(tree, &values[static_cast<size_t>(value)], CompareInts, BL_TREE_EXACT));
        }
        BLTreeDestroy(&tree, nullptr, nullptr);
    }
}

// Checks the destroy walk of a random tree against the structure taken before it.
TEST(TreeDestroy, ChildrenBeforeParentsRightBeforeLeftEachItemOnce) {
    std::vector<int> values = Values(1000);
    std::vector<int> order(values);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    BLTree tree;
    BLTreeInit(&tree);
    InsertInOrder(&tree, values, order);

    struct Children {
        const void* left;
        const void* right;
    };
    // Keyed by item rather than node, because the nodes are gone once the tree is destroyed while
    // the items live on in `values`.
    std::map<const void*, Children> structure;
    // An explicit stack replaces recursion; the visiting order does not matter since only the
    // links are recorded.
    std::vector<const BLTreeNode*> pending = {tree};
    while (!pending.empty()) {
        const BLTreeNode* node = pending.back();
        pending.pop_back();
        structure[node->item] = {node->left ? node->left->item : nullptr,
                                 node->right ? node->right->item : nullptr};
        for (const BLTreeNode* child : {node->left, node->right}) {
            if (child != nullptr) {
                pending.push_back(child);
            }
        }
    }

    std::vector<const void*> walk;
    BLTreeDestroy(&tree, &walk, [](void* context, void* item) -> int32_t {
        static_cast<std::vector<const void*>*>(context)->push_back(item);
        return 0;
    });
    EXPECT_EQ(nullptr, tree);
    std::map<const void*, size_t> position;
    for (size_t i = 0; i < walk.size(); ++i) {
        // A repeated item overwrites its earlier position, leaving `position` smaller than `walk`,
        // which the second assertion below detects.
        position[walk[i]] = i;
    }
    // These are assertions because the at() lookups further down throw for an item that the walk
    // missed.
    ASSERT_EQ(values.size(), walk.size());
    ASSERT_EQ(values.size(), position.size()) << "an item seen twice";

    // With children before parents, a subtree's last position is its top's; its first one is
    // found by recursion.
    std::function<size_t(const void*)> first = [&](const void* item) {
        // A leaf returns its own position; any other item returns the smallest position found in
        // its subtree.
        size_t earliest = position.at(item);
        for (const void* child : {structure.at(item).left, structure.at(item).right}) {
            if (child != nullptr) {
                earliest = std::min(earliest, first(child));
            }
        }
        return earliest;
    };
    for (const auto& [item, children] : structure) {
        for (const void* child : {children.left, children.right}) {
            if (child != nullptr) {
                EXPECT_LT(position.at(child), position.at(item)) << "a child after its parent";
            }
        }
        if (children.left != nullptr && children.right != nullptr) {
            // The right child is the last of its subtree to be visited, so its position marks
            // where that subtree ends. In the walk 7, 5, 6, 3, 4, 1, 2 the right child 4 is at
            // position 4 and the left subtree starts at 5.
            EXPECT_LT(position.at(children.right), first(children.left))
                << "the left subtree before the right one ended";
        }
    }
}

TEST(TreeDestroy, NullCallbackFreesOnlyTheNodes) {
    std::vector<int> values = Values(100);
    const int32_t before = BLMemLiveBlocks();
    BLTree tree;
    BLTreeInit(&tree);
    InsertInOrder(&tree, values, values);
    BLTreeDestroy(&tree, nullptr, nullptr);
    EXPECT_EQ(nullptr, tree);
    EXPECT_EQ(before, BLMemLiveBlocks());
    // The items belong to the caller and must come through the destruction unchanged.
    EXPECT_EQ(Values(100), values);
    // Destroying a tree that is already empty, or passing a null slot, must do nothing.
    BLTreeDestroy(&tree, nullptr, nullptr);
    BLTreeDestroy(nullptr, nullptr, nullptr);
}

TEST(TreeLifecycle, InitAndTermEmptyTheSlotWithoutFreeing) {
    int value = 1;
    BLTreeNode node = {nullptr, nullptr, nullptr, &value, BL_TREE_BLACK};
    BLTree tree = &node;
    EXPECT_EQ(0, BLTreeIsEmpty(tree));
    BLTreeTerm(&tree); // would crash under the sanitizer if it freed the stack node
    EXPECT_EQ(1, BLTreeIsEmpty(tree));
    // Init overwrites the slot without looking at what it held. Calling it on a filled tree would
    // lose the nodes; here the only node is on the stack.
    tree = &node;
    BLTreeInit(&tree);
    EXPECT_EQ(nullptr, tree);
    BLTreeInit(nullptr);
    BLTreeTerm(nullptr);
}

} // namespace

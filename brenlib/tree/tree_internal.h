// Internal helpers of the tree: a node's children named by side, so that each algorithm is written
// once for a side and its mirror, and the binary search that insert, remove and find share.
#ifndef BRENLIB_TREE_TREE_INTERNAL_H
#define BRENLIB_TREE_TREE_INTERNAL_H

#include "brenlib/tree/bltree.h"

namespace bltree {

constexpr int kLeft = 0;
constexpr int kRight = 1;

constexpr int Other(int side) {
    return 1 - side;
}

inline BLTreeNode*& Child(BLTreeNode* node, int side) {
    return side == kLeft ? node->left : node->right;
}

inline const BLTreeNode* Child(const BLTreeNode* node, int side) {
    return side == kLeft ? node->left : node->right;
}

// A missing child counts as black.
inline bool IsRed(const BLTreeNode* node) {
    return node != nullptr && node->colour == BL_TREE_RED;
}

// A stand-in for a missing child, so that a child's item can be read without a branch.
inline constexpr BLTreeNode kMissingChild = {nullptr, nullptr, nullptr, nullptr, BL_TREE_BLACK};

inline const BLTreeNode* NodeOrStandIn(const BLTreeNode* node) {
    return node != nullptr ? node : &kMissingChild;
}

// Asks for a node's children, so that they are in the cache when the search reaches that level.
inline void PrefetchChildren(const BLTreeNode* node) {
    __builtin_prefetch(node->left);
    __builtin_prefetch(node->right);
}

// Where a binary search for the key ends: the node whose item equals it, or, when there is none,
// the last node visited and the side of it where the key belongs (parent null: empty tree).
template <class Node> struct SearchEnd {
    Node* found;
    Node* parent;
    int side;
};

// Below this many levels the search stops reading ahead (see Search): a tree that deep no longer
// fits in the caches, a lead of one level cannot hide a memory access, and the grandchildren
// asked for there are never used by a later search, only evicting the upper levels that are.
constexpr int kLookaheadLevels = 16;

// The plain binary search from `node` down, going on from `end` (the search so far).
template <class Node>
SearchEnd<Node> SearchWithoutLookahead(Node* node, const void* key, BLTreeCompare compare,
                                       SearchEnd<Node> end) {
    while (node != nullptr) {
        const int32_t order = compare(key, node->item);
        if (order == 0) {
            end.found = node;
            break;
        }
        end.parent = node;
        end.side = order < 0 ? kLeft : kRight;
        node = order < 0 ? node->left : node->right;
    }
    return end;
}

// For const and non-const nodes alike. The item behind a pointer is a second dependent load per
// level that a tree of inline keys does not pay, so in the levels next to the root, while the
// comparison runs at one node, the search already reads both children's item pointers and starts
// loading both items, and asks for the four grandchildren's nodes: the next comparison then
// starts at once, with its item on the way, and each level waits for one node instead of a node
// and then its children. The child is picked without a branch (the comparison's sign is as good
// as random), and prefetching a null address is harmless.
template <class Node> SearchEnd<Node> Search(Node* node, const void* key, BLTreeCompare compare) {
    SearchEnd<Node> end = {nullptr, nullptr, kLeft};
    const void* item = NodeOrStandIn(node)->item;
    for (int level = 0; level < kLookaheadLevels && node != nullptr; ++level) {
        Node* const left = node->left;
        Node* const right = node->right;
        const BLTreeNode* const leftNode = NodeOrStandIn(left);
        const BLTreeNode* const rightNode = NodeOrStandIn(right);
        const void* const leftItem = leftNode->item;
        const void* const rightItem = rightNode->item;
        __builtin_prefetch(leftItem);
        __builtin_prefetch(rightItem);
        PrefetchChildren(leftNode);
        PrefetchChildren(rightNode);
        const int32_t order = compare(key, item);
        if (order == 0) {
            end.found = node;
            return end;
        }
        end.parent = node;
        end.side = order < 0 ? kLeft : kRight;
        node = order < 0 ? left : right;
        item = order < 0 ? leftItem : rightItem;
    }
    return SearchWithoutLookahead(node, key, compare, end);
}

// The node whose item equals the key, or null.
template <class Node> Node* FindNode(Node* node, const void* key, BLTreeCompare compare) {
    return Search(node, key, compare).found;
}

} // namespace bltree

#endif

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

// Starts loading both children while the caller compares against `node`'s item, so that the
// next level's node arrives alongside the item instead of after it: the item behind a pointer is
// a second dependent load per level that a tree of inline keys does not pay. Prefetching a null
// address is harmless.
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

// For const and non-const nodes alike.
template <class Node> SearchEnd<Node> Search(Node* node, const void* key, BLTreeCompare compare) {
    SearchEnd<Node> end = {nullptr, nullptr, kLeft};
    while (node != nullptr) {
        PrefetchChildren(node);
        const int32_t order = compare(key, node->item);
        if (order == 0) {
            end.found = node;
            break;
        }
        end.parent = node;
        end.side = order < 0 ? kLeft : kRight;
        node = Child(node, end.side);
    }
    return end;
}

// The node whose item equals the key, or null.
template <class Node> Node* FindNode(Node* node, const void* key, BLTreeCompare compare) {
    return Search(node, key, compare).found;
}

} // namespace bltree

#endif

// The tree's searches and its destroy walk. The scans recurse; the depth is bounded by the
// tree's height, at most 2 log2(n + 1).
#include "brenlib/tree/bltree.h"
#include "brenlib/tree/tree_internal.h"

namespace {

using bltree::Child;
using bltree::kLeft;
using bltree::kRight;
using bltree::Other;

void* ItemIfEqual(const BLTreeNode* node, const void* key, BLTreeCompare compare) {
    return compare(key, node->item) == 0 ? node->item : nullptr;
}

// In-order scan that starts on `first`: kLeft gives ascending order, kRight descending.
void* ScanInOrder(const BLTreeNode* node, const void* key, BLTreeCompare compare, int first) {
    if (node == nullptr) {
        return nullptr;
    }
    void* item = ScanInOrder(Child(node, first), key, compare, first);
    if (item == nullptr) {
        item = ItemIfEqual(node, key, compare);
    }
    if (item == nullptr) {
        item = ScanInOrder(Child(node, Other(first)), key, compare, first);
    }
    return item;
}

void* FindExact(const BLTreeNode* root, const void* key, BLTreeCompare compare) {
    const BLTreeNode* node = bltree::FindNode(root, key, compare);
    return node != nullptr ? node->item : nullptr;
}

// Pre-order scan that tries the side the comparison points to before the other one.
void* ScanGuided(const BLTreeNode* node, const void* key, BLTreeCompare compare) {
    if (node == nullptr) {
        return nullptr;
    }
    const int32_t order = compare(key, node->item);
    if (order == 0) {
        return node->item;
    }
    const int side = order < 0 ? kLeft : kRight;
    void* item = ScanGuided(Child(node, side), key, compare);
    return item != nullptr ? item : ScanGuided(Child(node, Other(side)), key, compare);
}

// Post-order, right subtree first, clearing each link once its node is freed.
void DestroySubtree(BLTreeNode** link, void* context, BLTreeItemCallback callback) {
    BLTreeNode* node = *link;
    if (node == nullptr) {
        return;
    }
    DestroySubtree(&node->right, context, callback);
    DestroySubtree(&node->left, context, callback);
    if (callback != nullptr) {
        (void)callback(context, node->item);
    }
    BLMemFree(node);
    *link = nullptr;
}

} // namespace

extern "C" {

void* BLTreeFind(const BLTreeNode* root, const void* key, BLTreeCompare compare, uint32_t mode) {
    if (root == nullptr || key == nullptr || compare == nullptr) {
        return nullptr;
    }
    switch (mode) {
    case BL_TREE_ROOT:
        return ItemIfEqual(root, key, compare);
    case BL_TREE_ASCENDING:
        return ScanInOrder(root, key, compare, kLeft);
    case BL_TREE_DESCENDING:
        return ScanInOrder(root, key, compare, kRight);
    case BL_TREE_EXACT:
        return FindExact(root, key, compare);
    case BL_TREE_GUIDED:
        return ScanGuided(root, key, compare);
    default:
        return nullptr;
    }
}

void BLTreeDestroy(BLTree* tree, void* context, BLTreeItemCallback callback) {
    if (tree != nullptr) {
        DestroySubtree(tree, context, callback);
    }
}

} // extern "C"

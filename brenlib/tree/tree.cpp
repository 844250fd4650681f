// The red-black tree's changes: insert, remove and the rotations and fix-ups that keep it
// balanced.
//
// Red-black rules, which hold between any two calls:
//   1. every node is red or black;
//   2. the root is black;
//   3. a red node has no red child;
//   4. every path from a node down to a missing child passes the same number of black nodes
//      (the node's black height; a missing child counts as black).
// Together they bound the height by 2 log2(n + 1). A new node is red, so an insert can only break
// rule 2 or 3; unlinking a black node breaks rule 4 on one side. The fix-ups below repair these.
//
// Diagrams: capitals are red nodes, small letters black ones, (x) either colour, and only the
// mirror where the node of interest hangs to the left is drawn; the code serves both mirrors by
// naming the sides as `side` (where the node of interest hangs) and `1 - side`.
#include "brenlib/tree/bltree.h"
#include "brenlib/tree/tree_internal.h"

namespace {

using bltree::Child;
using bltree::FindNode;
using bltree::IsRed;
using bltree::kLeft;
using bltree::kRight;
using bltree::Other;

int SideUnderParent(const BLTreeNode* node) {
    return node == node->parent->left ? kLeft : kRight;
}

// Puts `replacement` (possibly null) where `node` hangs: under node's parent or as the root.
void ReplaceInParent(BLTree* tree, BLTreeNode* node, BLTreeNode* replacement) {
    BLTreeNode* parent = node->parent;
    if (parent == nullptr) {
        *tree = replacement;
    } else {
        Child(parent, SideUnderParent(node)) = replacement;
    }
    if (replacement != nullptr) {
        replacement->parent = parent;
    }
}

/* Rotation of `top` towards `side` (a left rotation for kLeft): its child on the other side,
 * `up`, takes its place, `up`'s inner subtree moves across to `top`, and `top` hangs from `up`.
 *
 *       top                 up
 *      /   \               /  \
 *     a     up    ==>    top   c
 *          /  \         /   \
 *         b    c       a     b
 */
void Rotate(BLTree* tree, BLTreeNode* top, int side) {
    BLTreeNode* up = Child(top, Other(side));
    BLTreeNode* inner = Child(up, side);
    Child(top, Other(side)) = inner;
    if (inner != nullptr) {
        inner->parent = top;
    }
    ReplaceInParent(tree, top, up);
    Child(up, side) = top;
    top->parent = up;
}

// Restores rule 3 above a new red node.
void InsertFixup(BLTree* tree, BLTreeNode* node) {
    // Invariant: `node` is red and rule 3 is broken at most between `node` and its parent; rule 4
    // holds everywhere.
    while (node->parent != nullptr && IsRed(node->parent)) {
        BLTreeNode* parent = node->parent;
        BLTreeNode* grandparent = parent->parent; // a red node is never the root
        const int side = SideUnderParent(parent);
        BLTreeNode* uncle = Child(grandparent, Other(side));
        if (IsRed(uncle)) {
            /* Red uncle: push the grandparent's black down one level and go on two levels up.
             *
             *        g               G
             *       / \             / \
             *      P   U    ==>    p   u
             *     /               /
             *    N               N
             */
            parent->colour = BL_TREE_BLACK;
            uncle->colour = BL_TREE_BLACK;
            grandparent->colour = BL_TREE_RED;
            node = grandparent;
            continue;
        }
        if (node == Child(parent, Other(side))) {
            /* Inner grandchild: rotate the parent outward so that the red pair lies on the
             * outside, then treat the former parent as the new node.
             *
             *      g              g
             *     / \            / \
             *    P   u   ==>    N   u
             *     \            /
             *      N          P
             */
            Rotate(tree, parent, side);
            node = parent;
            parent = node->parent;
        }
        /* Outer grandchild: rotate the grandparent the other way and swap the two colours; the
         * subtree's top is black again, so the loop ends.
         *
         *        g             p
         *       / \           / \
         *      P   u   ==>   N   G
         *     /                   \
         *    N                     u
         */
        parent->colour = BL_TREE_BLACK;
        grandparent->colour = BL_TREE_RED;
        Rotate(tree, grandparent, Other(side));
    }
    (*tree)->colour = BL_TREE_BLACK;
}

// Restores rule 4 after a black node was unlinked above `node` (possibly null) under `parent`.
void RemoveFixup(BLTree* tree, BLTreeNode* node, BLTreeNode* parent) {
    // Invariant: every path through `node` has one black node fewer than the paths around it;
    // rules 1 to 3 hold (rule 2 may be broken only by a red `node` at the root, fixed at the end).
    while (parent != nullptr && !IsRed(node)) {
        // A null `node` with a non-null sibling hangs on the side whose link is null; both links
        // cannot be null because the sibling's black height is at least 1.
        const int side = node == parent->left ? kLeft : kRight;
        BLTreeNode* sibling = Child(parent, Other(side));
        if (IsRed(sibling)) {
            /* Red sibling: rotate it above the parent; the new sibling is black.
             *
             *      p                s
             *     / \              / \
             *    n   S    ==>     P   b
             *       / \          / \
             *      a   b        n   a
             */
            sibling->colour = BL_TREE_BLACK;
            parent->colour = BL_TREE_RED;
            Rotate(tree, parent, side);
            sibling = Child(parent, Other(side));
        }
        if (!IsRed(sibling->left) && !IsRed(sibling->right)) {
            /* Black sibling, black nephews: take one black from the sibling's side too, which
             * moves the shortage up to the parent (ended at once when the parent is red).
             *
             *     (p)            (p)  <- new node
             *     / \            / \
             *    n   s    ==>   n   S
             *       / \            / \
             *      a   b          a   b
             */
            sibling->colour = BL_TREE_RED;
            node = parent;
            parent = node->parent;
            continue;
        }
        if (!IsRed(Child(sibling, Other(side)))) {
            /* Far nephew black, near nephew red: rotate the near nephew above the sibling, so
             * that the far nephew is red.
             *
             *     (p)           (p)
             *     / \           / \
             *    n   s   ==>   n   a
             *       / \             \
             *      A   b             S
             *                         \
             *                          b
             */
            Child(sibling, side)->colour = BL_TREE_BLACK;
            sibling->colour = BL_TREE_RED;
            Rotate(tree, sibling, Other(side));
            sibling = Child(parent, Other(side));
        }
        /* Red far nephew: rotate the sibling above the parent; the parent turns black and gives
         * `node`'s side its missing black, the far nephew turns black for the other side.
         *
         *     (p)              (s)
         *     / \              / \
         *    n   s     ==>    p   b
         *       / \          / \
         *     (a)  B        n  (a)
         */
        sibling->colour = parent->colour;
        parent->colour = BL_TREE_BLACK;
        Child(sibling, Other(side))->colour = BL_TREE_BLACK;
        Rotate(tree, parent, side);
        node = *tree;
        break;
    }
    if (node != nullptr) {
        node->colour = BL_TREE_BLACK;
    }
}

BLTreeNode* Leftmost(BLTreeNode* node) {
    while (node->left != nullptr) {
        node = node->left;
    }
    return node;
}

BLTreeNode* NewRedNode(void* item, BLTreeNode* parent) {
    auto* node = static_cast<BLTreeNode*>(BLMemAlloc(sizeof(BLTreeNode)));
    if (node != nullptr) {
        *node = {nullptr, nullptr, parent, item, BL_TREE_RED};
    }
    return node;
}

} // namespace

extern "C" {

void BLTreeInit(BLTree* tree) {
    if (tree != nullptr) {
        *tree = nullptr;
    }
}

void BLTreeTerm(BLTree* tree) {
    BLTreeInit(tree);
}

uint16_t BLTreeIsEmpty(const BLTreeNode* root) {
    return root == nullptr ? 1 : 0;
}

BLStatus BLTreeInsert(BLTree* tree, void* item, const void* key, BLTreeCompare compare) {
    if (tree == nullptr || item == nullptr || key == nullptr || compare == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const bltree::SearchEnd<BLTreeNode> end = bltree::Search(*tree, key, compare);
    if (end.found != nullptr) {
        return BLS_EXISTS;
    }
    BLTreeNode* node = NewRedNode(item, end.parent);
    if (node == nullptr) {
        return BLS_NO_RESOURCE;
    }
    if (end.parent == nullptr) {
        *tree = node;
    } else {
        Child(end.parent, end.side) = node;
    }
    InsertFixup(tree, node);
    return BLS_OK;
}

BLStatus BLTreeRemove(BLTree* tree, const void* key, BLTreeCompare compare) {
    if (tree == nullptr || key == nullptr || compare == nullptr) {
        return BLS_INVALID_PARAM;
    }
    BLTreeNode* found = FindNode(*tree, key, compare);
    if (found == nullptr) {
        return BLS_NOT_FOUND;
    }
    // A node with two children keeps its place and takes its successor's item; the successor,
    // which has no left child, is unlinked instead.
    BLTreeNode* unlinked =
        found->left != nullptr && found->right != nullptr ? Leftmost(found->right) : found;
    BLTreeNode* child = unlinked->left != nullptr ? unlinked->left : unlinked->right;
    BLTreeNode* parent = unlinked->parent;
    ReplaceInParent(tree, unlinked, child);
    if (unlinked != found) {
        found->item = unlinked->item;
    }
    if (unlinked->colour == BL_TREE_BLACK) {
        RemoveFixup(tree, child, parent);
    }
    BLMemFree(unlinked);
    return BLS_OK;
}

} // extern "C"

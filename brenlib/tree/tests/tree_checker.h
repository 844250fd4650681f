// Test helpers for the tree: integer items, their comparison, and a checker of every structural
// rule (order, parent links, colours, black height).
#ifndef BRENLIB_TREE_TESTS_TREE_CHECKER_H
#define BRENLIB_TREE_TESTS_TREE_CHECKER_H

#include "brenlib/tree/bltree.h"

#include <cmath>
#include <string>
#include <vector>

namespace treetest {

inline int32_t CompareInts(const void* key, const void* item) {
    const int a = *static_cast<const int*>(key);
    const int b = *static_cast<const int*>(item);
    return a < b ? -1 : (a > b ? 1 : 0);
}

struct TreeReport {
    std::string fault;              // empty when every rule holds
    std::vector<const void*> items; // in order
    int height = 0;                 // nodes on the longest root-to-leaf path
};

class TreeChecker {
public:
    // The report stays valid until the next check; its buffers are reused.
    const TreeReport& Check(const BLTreeNode* root) {
        report_.fault.clear();
        report_.items.clear();
        report_.height = 0;
        if (root != nullptr && root->parent != nullptr) {
            Fail("the root has a parent");
        }
        if (root != nullptr && root->colour != BL_TREE_BLACK) {
            Fail("the root is red");
        }
        (void)BlackHeight(root, nullptr, 1);
        return report_;
    }

private:
    void Fail(const std::string& what) {
        if (report_.fault.empty()) {
            report_.fault = what;
        }
    }

    // Walks in order; returns the subtree's black height counting the missing children.
    int BlackHeight(const BLTreeNode* node, const BLTreeNode* parent, int depth) {
        if (node == nullptr) {
            return 1;
        }
        report_.height = depth > report_.height ? depth : report_.height;
        if (node->parent != parent) {
            Fail("a wrong parent link");
        }
        if (node->item == nullptr) {
            Fail("a null item");
        }
        if (node->colour != BL_TREE_RED && node->colour != BL_TREE_BLACK) {
            Fail("a colour that is neither red nor black");
        }
        const bool red = node->colour == BL_TREE_RED;
        for (const BLTreeNode* child : {node->left, node->right}) {
            if (red && child != nullptr && child->colour == BL_TREE_RED) {
                Fail("a red node with a red child");
            }
        }
        const int left = BlackHeight(node->left, node, depth + 1);
        if (!report_.items.empty() && CompareInts(report_.items.back(), node->item) >= 0) {
            Fail("items out of order");
        }
        report_.items.push_back(node->item);
        const int right = BlackHeight(node->right, node, depth + 1);
        if (left != right) {
            Fail("unequal black heights");
        }
        return left + (red ? 0 : 1);
    }

    TreeReport report_;
};

inline TreeReport CheckTree(const BLTreeNode* root) {
    return TreeChecker().Check(root);
}

// The shape as text: "2b(1b,4r(3b,-))", items by value, "-" for a missing child.
inline std::string ShapeOf(const BLTreeNode* node) {
    if (node == nullptr) {
        return "-";
    }
    std::string text = std::to_string(*static_cast<const int*>(node->item)) +
                       (node->colour == BL_TREE_RED ? "r" : "b");
    if (node->left != nullptr || node->right != nullptr) {
        text += "(" + ShapeOf(node->left) + "," + ShapeOf(node->right) + ")";
    }
    return text;
}

// The height bound of a red-black tree of n nodes.
inline double HeightBound(size_t n) {
    return 2.0 * std::log2(static_cast<double>(n) + 1.0);
}

} // namespace treetest

#endif

/* Balanced tree: a red-black tree of caller-owned item pointers, ordered by a comparison that the
 * caller passes to every call. The tree owns its nodes (one allocation from BLMemAlloc per item);
 * the items stay the caller's.
 *
 * Thread safety: none inside. Every user guards its tree with its own lock around every operation,
 * finds included, and keeps holding it while it uses an item it found. */
#ifndef BRENLIB_TREE_BLTREE_H
#define BRENLIB_TREE_BLTREE_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BL_TREE_BLACK 0u
#define BL_TREE_RED 1u

typedef struct BLTreeNode {
    struct BLTreeNode* left;   /* items that sort before */
    struct BLTreeNode* right;  /* items that sort after */
    struct BLTreeNode* parent; /* null for the root */
    void* item;                /* the caller's item, never null */
    uint32_t colour;           /* BL_TREE_RED or BL_TREE_BLACK */
} BLTreeNode;

/* The caller's slot: the root node, null when empty. Operations that may change the root take the
 * slot's address; read-only searches take the root itself. */
typedef BLTreeNode* BLTree;

/* Negative when the key sorts before the item, 0 when equal, positive when after. The key need not
 * be of the item's type. */
typedef int32_t (*BLTreeCompare)(const void* key, const void* item);

/* Called by BLTreeDestroy on every item; the result is ignored. */
typedef int32_t (*BLTreeItemCallback)(void* context, void* item);

/* Search modes of BLTreeFind. */
#define BL_TREE_ROOT 0u       /* the root's item only */
#define BL_TREE_ASCENDING 1u  /* every node, left subtree, node, right subtree */
#define BL_TREE_DESCENDING 2u /* every node, right subtree, node, left subtree */
#define BL_TREE_EXACT 3u      /* binary search along the tree's order */
#define BL_TREE_GUIDED 4u     /* node, the side the comparison points to, then the other side */

void BLTreeInit(BLTree* tree);
/* Forgets the nodes without freeing them; call after BLTreeDestroy. */
void BLTreeTerm(BLTree* tree);
uint16_t BLTreeIsEmpty(const BLTreeNode* root);

/* BLS_OK; BLS_INVALID_PARAM for a null argument; BLS_EXISTS when an item equal to the key is
 * present; BLS_NO_RESOURCE when no node can be allocated. Only BLS_OK changes the tree. */
BLStatus BLTreeInsert(BLTree* tree, void* item, const void* key, BLTreeCompare compare);
/* BLS_OK; BLS_INVALID_PARAM for a null argument; BLS_NOT_FOUND. The item is not freed. */
BLStatus BLTreeRemove(BLTree* tree, const void* key, BLTreeCompare compare);
/* The first item the mode reaches that compares equal to the key; null when there is none, for a
 * null root, key or comparison, and for an unknown mode. */
void* BLTreeFind(const BLTreeNode* root, const void* key, BLTreeCompare compare, uint32_t mode);
/* Frees every node, children before their parent and the right subtree before the left, calling
 * the callback (when not null) on each node's item just before its node is freed. Leaves the root
 * null. */
void BLTreeDestroy(BLTree* tree, void* context, BLTreeItemCallback callback);

#ifdef __cplusplus
}
#endif

#endif

/* The process-heap calls behind security attributes. Internal; tests swap them to make each
 * allocation fail in turn and to count live blocks, and must restore them. */
#ifndef BRENLIB_SYNC_BLSECURITY_OS_H
#define BRENLIB_SYNC_BLSECURITY_OS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLSecurityHeapCalls {
    void* (*alloc)(size_t size); /* zero-filled, or null */
    void (*free)(void* block);
} BLSecurityHeapCalls;

BLSecurityHeapCalls* BLSecurityHeap(void);

#ifdef __cplusplus
}
#endif

#endif

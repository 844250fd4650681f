/* The security attributes' call table: the process-heap calls their descriptors come from.
 * Internal; Windows only. Tests override entries only through bltest::Seams
 * (tests/support/seams.h). */
#ifndef BRENLIB_SYNC_SECURITY_OS_H
#define BRENLIB_SYNC_SECURITY_OS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLSecurityOsCalls {
    void* (*alloc)(size_t size); /* zero-filled, or null */
    void (*free)(void* block);
} BLSecurityOsCalls;

/* The table every call of the service goes through. */
BLSecurityOsCalls* BLSecurityOs(void);

#ifdef __cplusplus
}
#endif

#endif

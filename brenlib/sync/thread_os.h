/* The threads' call table: the thread creation behind BLThreadCreate and BLThreadStartDetached.
 * Internal; Windows only. Tests override entries only through bltest::Seams
 * (tests/support/seams.h). */
#ifndef BRENLIB_SYNC_THREAD_OS_H
#define BRENLIB_SYNC_THREAD_OS_H

#include "brenlib/sync/blthread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLThreadOsCalls {
    /* As CreateThread: the handle, or null. */
    void* (*createThread)(void* attributes, uint32_t stackBytes, BLThreadProc procedure,
                          void* argument, uint32_t flags, uint32_t* threadId);
} BLThreadOsCalls;

/* The table every call of the service goes through. */
BLThreadOsCalls* BLThreadOs(void);

#ifdef __cplusplus
}
#endif

#endif

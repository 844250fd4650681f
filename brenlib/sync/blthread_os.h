/* The thread-creation call behind BLThreadCreate and BLThreadStartDetached. Internal; tests
 * swap it to make creation fail, and must restore it. */
#ifndef BRENLIB_SYNC_BLTHREAD_OS_H
#define BRENLIB_SYNC_BLTHREAD_OS_H

#include "brenlib/sync/blthread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLThreadOsCalls {
    /* As CreateThread: the handle, or null. */
    void* (*createThread)(void* attributes, uint32_t stackBytes, BLThreadProc procedure,
                          void* argument, uint32_t flags, uint32_t* threadId);
} BLThreadOsCalls;

BLThreadOsCalls* BLThreadOs(void);

#ifdef __cplusplus
}
#endif

#endif

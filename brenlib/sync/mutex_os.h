/* The mutex objects' call table: waits, handles, named and unnamed system objects, the thread
 * look-ups, the clock and the lock of the list of unnamed records. Internal; Windows only.
 * Tests override entries only through bltest::Seams (tests/support/seams.h). */
#ifndef BRENLIB_SYNC_MUTEX_OS_H
#define BRENLIB_SYNC_MUTEX_OS_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLMutexOsCalls {
    uint32_t (*currentThreadId)(void);
    /* As WaitForSingleObject. */
    uint32_t (*wait)(void* handle, uint32_t timeoutMs);
    void (*closeHandle)(void* handle);
    void (*sleep)(uint32_t milliseconds);
    /* Named records: the operating-system mutex, created (not owned) or opened, or null. */
    void* (*createMutex)(void* attributes, const BLWChar* name);
    void* (*openMutex)(const BLWChar* name);
    int32_t (*releaseMutex)(void* mutex); /* nonzero when the system accepted the release */
    /* Unnamed records: an auto-reset event, not set; or null. */
    void* (*createEvent)(void* attributes);
    void (*setEvent)(void* event);
    /* The thread with this id, opened for waiting; null when there is none. */
    void* (*openThread)(uint32_t threadId);
    /* A handle to the calling thread, which keeps its thread object and id in existence. */
    void* (*holdCurrentThread)(void);
    uint64_t (*milliseconds)(void); /* a monotonic clock */
    /* The lock of the list of unnamed records (a slim reader-writer lock, held exclusively). */
    void (*lockList)(void);
    void (*unlockList)(void);
} BLMutexOsCalls;

/* The table every call of the service goes through. */
BLMutexOsCalls* BLMutexOs(void);

#ifdef __cplusplus
}
#endif

#endif

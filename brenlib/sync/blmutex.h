/* Mutex objects: the support library's lock, and the read-write lock wrappers that lock a file by
 * its path.
 *
 * A MutexObject is not recursive for the thread that holds it: a second acquisition through the
 * same record waits out its time-out and answers BLS_TIMEOUT, keeping the first hold; acquiring
 * a held record again with BL_WAIT_FOREVER never returns. Any thread may call any operation. */
#ifndef BRENLIB_SYNC_BLMUTEX_H
#define BRENLIB_SYNC_BLMUTEX_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The guard that makes the recursive operating-system mutex non-recursive. It is a count kept in
 * the record rather than a kernel semaphore: only the owning thread raises it, only while it
 * holds the mutex, so waiting on an empty guard can only end by time-out. */
typedef struct BLMutexGuard {
    int32_t present; /* 0: no guard */
    int32_t count;   /* raised by the owner's release, at most 32767 */
} BLMutexGuard;

/* A named record wraps an operating-system mutex. An unnamed one is a lock in the record itself:
 * taking and giving back a free lock are atomic operations on holder with no system call, and
 * a thread sleeps on the record's event only when it must wait (see docs/sync.md). */
typedef struct MutexObject {
    uint32_t kind;      /* BL_KIND_MUTEX */
    char* name;         /* the operating-system object name, behind the record; null if unnamed */
    void* mutex;        /* named: the operating-system mutex; unnamed: the waiters' event */
    BLMutexGuard guard; /* written only by the thread that has just obtained the mutex */
    uint32_t owner;     /* id of the thread that last took the lock through this record */
    uint32_t holder;    /* unnamed: id of the thread holding the lock now, 0 when it is free */
    uint32_t holds;     /* unnamed: the holder's nested holds (recursive beneath the guard) */
    uint32_t sleepers;  /* unnamed: threads waiting, or about to wait, on the event */
    struct MutexObject* next; /* unnamed: the list of unnamed records */
    struct MutexObject* previous;
} MutexObject;

MutexObject* BLMutexCreate(const char* name);
MutexObject* BLMutexCreateEx(const char* name, uint32_t access);
MutexObject* BLMutexOpen(const char* name);
BLStatus BLMutexAcquire(MutexObject* mutex, uint32_t timeoutMs);
BLStatus BLMutexRelease(MutexObject* mutex);
void BLMutexDestroy(MutexObject* mutex);

#define BL_RWLOCK_READ 1u
#define BL_RWLOCK_WRITE 2u

/* Every holder is exclusive; the mode is accepted and not used. */
MutexObject* BLRWLockCreate(const char* name);
BLStatus BLRWLockAcquire(MutexObject* lock, uint32_t mode, uint16_t wait);
void BLRWLockRelease(MutexObject* lock);
void BLRWLockDestroy(MutexObject* lock);

#ifdef __cplusplus
}
#endif

#endif

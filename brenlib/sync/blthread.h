/* Threads and critical sections.
 *
 * A joinable thread (BLThreadCreate) is ended by exactly one BLThreadJoin or BLThreadKill, from
 * another thread, never concurrently on one record; a detached thread leaves nothing to free.
 * Every thread has a stack of 128 KiB. Critical sections are recursive and private to the
 * process; one must not be held when it is destroyed. Threads are Windows only; critical
 * sections have a native stand-in (locks_native.cpp). */
#ifndef BRENLIB_SYNC_BLTHREAD_H
#define BRENLIB_SYNC_BLTHREAD_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define BL_THREAD_PROC_CALL __stdcall
#else
#define BL_THREAD_PROC_CALL
#endif

#define BL_THREAD_STACK_BYTES 0x20000u

/* The routine of a joinable thread; its result is ignored. */
typedef uint32_t (*BLThreadRoutine)(void* argument);
/* The routine of a detached thread, run directly as the system's thread procedure. */
typedef uint32_t(BL_THREAD_PROC_CALL* BLThreadProc)(void* argument);

typedef struct BLThreadRunning {
    void* lock;      /* held by the new thread exactly while the routine runs */
    uint32_t mask;   /* cleared at creation, not used further on this platform */
    int32_t started; /* set by the new thread once it holds the lock */
} BLThreadRunning;

typedef struct BLThread {
    BLThreadRoutine routine;
    void* argument;
    void* thread; /* the system's thread handle */
    uint32_t threadId;
    BLThreadRunning* running;
} BLThread;

/* Null for a null routine or when the thread cannot be made; nothing is then left behind. */
BLThread* BLThreadCreate(BLThreadRoutine routine, void* argument);
/* Waits until the routine has returned (also when the thread has not started yet), then frees
 * the record: BLS_OK; BLS_INVALID_PARAM for null; BLS_BAD_STATE without a thread handle. */
BLStatus BLThreadJoin(BLThread* thread);
/* Ends the thread wherever it is, waits until it has ended and frees the record; results as
 * BLThreadJoin. Locks the thread held stay as the system leaves them (a MutexObject is
 * abandoned). */
BLStatus BLThreadKill(BLThread* thread);
/* BLS_OK; BLS_INVALID_PARAM for a null routine; BLS_FAILED when no thread could be made. */
BLStatus BLThreadStartDetached(BLThreadProc routine, void* argument);
void BLThreadYield(void);
uint32_t BLThreadSelf(void);

typedef struct BLCritSec BLCritSec;

BLCritSec* BLCritSecCreate(void);
void BLCritSecEnter(BLCritSec* section);   /* null is ignored */
void BLCritSecLeave(BLCritSec* section);   /* null is ignored */
void BLCritSecDestroy(BLCritSec* section); /* null is ignored */

#ifdef __cplusplus
}
#endif

#endif

/* Named synchronisation objects and shared memory: semaphores, events, shared memory, and the
 * read-write lock name records. Each record starts with its kind tag and its object name
 * (BLObjectHeader); a record of another kind is refused with BLS_BAD_STATE by waits, releases,
 * set, reset and pulse, and ignored by the destroy operations.
 *
 * The "Create" operations without Ex pass the access mask 0xFFFFFFFF for a named object
 * and 0 for an unnamed one; the Ex ones pass the caller's for a named object. A create whose name
 * already exists opens that object and counts as success. Records are used by any thread, and
 * must not be destroyed while another thread still uses them. Windows only. */
#ifndef BRENLIB_SYNC_BLOBJECTS_H
#define BRENLIB_SYNC_BLOBJECTS_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BL_SEMAPHORE_MAXIMUM 32767

typedef struct BLSemaphore {
    uint32_t kind; /* BL_KIND_SEMAPHORE */
    char* name;
    void* semaphore;
} BLSemaphore;

typedef struct BLSharedMem {
    uint32_t kind; /* BL_KIND_SHMEM */
    char* name;
    void* address; /* the mapped view of the whole mapping */
    void* mapping;
} BLSharedMem;

typedef struct BLEvent {
    uint32_t kind; /* BL_KIND_EVENT */
    char* name;
    void* event;
} BLEvent;

/* Null for an initial count above 32767 (or one the system refuses). */
BLSemaphore* BLSemaphoreCreate(const char* name, int32_t initial);
BLSemaphore* BLSemaphoreCreateEx(const char* name, int32_t initial, uint32_t access);
BLSemaphore* BLSemaphoreOpen(const char* name);
BLStatus BLSemaphoreAcquire(BLSemaphore* semaphore, uint32_t timeoutMs);
/* BLS_INVALID_PARAM for a count above 32767; BLS_FAILED when the system refuses (past the
 * maximum, or a count below 1). previous may be null. */
BLStatus BLSemaphoreRelease(BLSemaphore* semaphore, int32_t count, int32_t* previous);
void BLSemaphoreDestroy(BLSemaphore* semaphore);

/* Shared memory always has a name. A second create of the same name keeps the first's size. */
BLSharedMem* BLSharedMemCreate(const char* name, uint32_t size);
BLSharedMem* BLSharedMemCreateEx(const char* name, uint32_t size, uint32_t access);
BLSharedMem* BLSharedMemOpen(const char* name);
void* BLSharedMemAddress(BLSharedMem* memory);
void BLSharedMemDestroy(BLSharedMem* memory);

BLEvent* BLEventCreate(const char* name, uint16_t manualReset, uint16_t initiallySet);
BLEvent* BLEventCreateEx(const char* name, uint16_t manualReset, uint16_t initiallySet,
                         uint32_t access);
BLEvent* BLEventOpen(const char* name);
BLStatus BLEventWait(BLEvent* event, uint32_t timeoutMs);
/* BLS_BAD_STATE when the system refuses. */
BLStatus BLEventSet(BLEvent* event);
BLStatus BLEventReset(BLEvent* event);
BLStatus BLEventPulse(BLEvent* event);
void BLEventDestroy(BLEvent* event);

/* A record of kind BL_KIND_RWLOCK carrying the object name, with headerSize bytes of fields of
 * the caller's (at least a BLObjectHeader); no operating-system object. */
void* BLRWLockRecordCreate(const char* name, uint32_t headerSize);
void BLRWLockRecordFree(void* record); /* frees only records of kind BL_KIND_RWLOCK */

#ifdef __cplusplus
}
#endif

#endif

/* The INI service's call table: the file's full path, the file lock, stream writes, forcing a
 * stream's data to the disk and the platform's line end. Opening, renaming and deleting files
 * go through the file utilities' own table. Internal; the native build takes the path as given,
 * a lock that always succeeds and LF line ends. Tests override entries only through bltest::Seams
 * (tests/support/seams.h). */
#ifndef BRENLIB_INI_INI_OS_H
#define BRENLIB_INI_INI_OS_H

#include <stdio.h>

#include "brenlib/sync/blmutex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLIniOsCalls {
    /* The full path of path into out (capacity bytes): its length, or 0 when it cannot be had or
     * does not fit. */
    uint32_t (*fullPath)(const char* path, char* out, uint32_t capacity);
    /* The lock of the file at a full path: every spelling of one file gets the same lock. */
    MutexObject* (*createLock)(const char* fullPath);
    BLStatus (*acquireLock)(MutexObject* lock, uint32_t mode, uint16_t wait);
    void (*releaseLock)(MutexObject* lock);
    void (*destroyLock)(MutexObject* lock);
    /* Writes length bytes: 0, or -1 when not all were written. */
    int32_t (*writeStream)(FILE* stream, const char* text, uint32_t length);
    /* Flushes the stream and forces its data to the disk: 0 or -1. */
    int32_t (*commitStream)(FILE* stream);
    const char* lineEnd;
} BLIniOsCalls;

/* The table every call of the service goes through. */
BLIniOsCalls* BLIniOs(void);

#ifdef __cplusplus
}
#endif

#endif

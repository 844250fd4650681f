// The INI service's replaceable calls: the file's full path, the file lock, stream writes and
// forcing a stream's data to the disk, and the platform's line end. Internal; tests swap entries to
// make a chosen step fail, and must restore them. Opening, renaming and deleting files go through
// the file utilities' own table.
#ifndef BRENLIB_INI_INI_OS_H
#define BRENLIB_INI_INI_OS_H

#include <stdio.h>

#include "brenlib/sync/blmutex.h"

struct BLIniOsCalls {
    // The full path of path into out (capacity bytes): its length, or 0 when it cannot be had or
    // does not fit.
    uint32_t (*fullPath)(const char* path, char* out, uint32_t capacity);
    // The lock of the file at a full path: every spelling of one file gets the same lock.
    MutexObject* (*createLock)(const char* fullPath);
    BLStatus (*acquireLock)(MutexObject* lock, uint32_t mode, uint16_t wait);
    void (*releaseLock)(MutexObject* lock);
    void (*destroyLock)(MutexObject* lock);
    // Writes length bytes: 0, or -1 when not all were written.
    int32_t (*writeStream)(FILE* stream, const char* text, uint32_t length);
    // Flushes the stream and forces its data to the disk: 0 or -1.
    int32_t (*commitStream)(FILE* stream);
    const char* lineEnd;
};

BLIniOsCalls* BLIniOs();

#endif

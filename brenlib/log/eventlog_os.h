/* The event-log service's call table: the system's event log and the file lock (files go
 * through the file utilities' table). Internal; Windows only. Tests override entries only
 * through bltest::Seams (tests/support/seams.h). */
#ifndef BRENLIB_LOG_EVENTLOG_OS_H
#define BRENLIB_LOG_EVENTLOG_OS_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLEventLogOsCalls {
    /* RegisterEventSourceW on the local machine: a handle, or null. */
    void* (*registerSource)(const BLWChar* source);
    /* ReportEventW with no user SID and the given insertion strings: nonzero on success. */
    int32_t (*report)(void* handle, uint16_t type, uint16_t category, uint32_t eventId,
                      uint16_t stringCount, const BLWChar** strings, uint32_t dataSize,
                      const void* data);
    /* DeregisterEventSource: nonzero on success. */
    int32_t (*deregisterSource)(void* handle);
    /* The file lock: CreateMutexW with the given security attributes and UTF-16 object name, a
     * handle or null; a wait without time limit, 0 when taken, 1 when taken from a holder that
     * ended without giving it back, -1 on failure; ReleaseMutex, nonzero on success;
     * CloseHandle. */
    void* (*createLock)(const BLWChar* name, void* attributes);
    int32_t (*takeLock)(void* lock);
    int32_t (*giveLock)(void* lock);
    void (*closeLock)(void* lock);
} BLEventLogOsCalls;

/* The table every call of the service goes through. */
BLEventLogOsCalls* BLEventLogOs(void);

#ifdef __cplusplus
}
#endif

#endif

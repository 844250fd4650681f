/* The event log's replaceable operating-system calls. Internal; tests swap the entries to see
 * exactly what is reported, and must restore them. */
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
} BLEventLogOsCalls;

BLEventLogOsCalls* BLEventLogOs(void);

#ifdef __cplusplus
}
#endif

#endif

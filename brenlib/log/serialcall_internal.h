/* The serialised-call registry's record and its test seam. Internal to the support library. */
#ifndef BRENLIB_LOG_SERIALCALL_INTERNAL_H
#define BRENLIB_LOG_SERIALCALL_INTERNAL_H

#include "brenlib/log/blserialcall.h"
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/blthread.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One per function being called right now (running or waiting); the last user removes it. */
typedef struct SerialCallRecord {
    BLSerialFunction function; /* the key */
    int32_t users;             /* calls announced for the function and not yet finished */
    BLCritSec* section;        /* held while the function runs */
} SerialCallRecord;

/* The registry's order: the key (a pointer to a BLSerialFunction) against a record, both
 * addresses compared as unsigned numbers. */
int32_t BLSerialCallCompare(const void* key, const void* item);

/* The registry lock; null before the start, after the stop and after a failed start. */
MutexObject* BLSerialCallLock(void);
/* Under the registry lock: the users of the function's record, or -1 when it has none. */
int32_t BLSerialCallUsers(BLSerialFunction function);
/* Under the registry lock: 1 when the registry holds no record at all. */
uint16_t BLSerialCallIsIdle(void);

#ifdef __cplusplus
}
#endif

#endif

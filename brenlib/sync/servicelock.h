/* The started mark and unnamed lock that several services keep: a repeated start returns the
 * result of the start that set the mark. Internal to the support library. */
#ifndef BRENLIB_SYNC_SERVICELOCK_H
#define BRENLIB_SYNC_SERVICELOCK_H

#include "brenlib/sync/blmutex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLServiceLock {
    uint16_t started; /* the started mark */
    uint16_t result;  /* what the start that set the mark returned */
    MutexObject* lock;
} BLServiceLock;

/* Sets the mark and creates the lock; 1 when the lock exists, 0 when it could not be created
 * (the mark stays set, so later starts answer 0 too). */
uint16_t BLServiceLockStart(BLServiceLock* service);
/* Clears the mark and destroys the lock, if any. */
void BLServiceLockStop(BLServiceLock* service);

#ifdef __cplusplus
}
#endif

#endif

// The lock of an unnamed MutexObject, kept in the record: a recursive lock with the results of
// a system mutex (obtained, abandoned by a holder that ended, timed out), so that the guard of
// blmutex.h works on it unchanged. Internal to the sync service.
#ifndef BRENLIB_SYNC_MUTEX_LOCAL_H
#define BRENLIB_SYNC_MUTEX_LOCAL_H

#include "brenlib/sync/blmutex.h"

namespace blsync {

enum class LockWait { Obtained, Abandoned, TimedOut, Failed, NoResource };

// Waits at most timeoutMs (BL_WAIT_FOREVER: without limit) for the lock.
LockWait LocalLockWait(MutexObject* mutex, uint32_t timeoutMs);
// Gives one hold back; false when the calling thread does not hold the lock.
bool LocalLockRelease(MutexObject* mutex);
// The record is being destroyed: holds the calling thread has in it no longer count as its own.
void LocalLockForget(MutexObject* mutex);

} // namespace blsync

#endif

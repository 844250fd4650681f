// The lock of an unnamed MutexObject, kept in the record: a recursive lock with the results of
// a system mutex (obtained, abandoned by a holder that ended, timed out), so that the guard of
// blmutex.h works on it unchanged. Internal to the sync service.
#ifndef BRENLIB_SYNC_MUTEX_LOCAL_H
#define BRENLIB_SYNC_MUTEX_LOCAL_H

#include "brenlib/sync/blmutex.h"

namespace blsync {

// The results of BLMutexOsCalls::wait (those of WaitForSingleObject).
constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitAbandoned = 0x80;
constexpr uint32_t kWaitTimeout = 258;

enum class LockWait { Obtained, Abandoned, TimedOut, Failed };

// Unnamed records are listed from creation to destruction, for threads that end holding one.
void LocalLockRegister(MutexObject* mutex);
void LocalLockUnregister(MutexObject* mutex);
// Waits at most timeoutMs (BL_WAIT_FOREVER: without limit) for the lock; self is the caller's
// thread id.
LockWait LocalLockWait(MutexObject* mutex, uint32_t timeoutMs, uint32_t self);
// Gives one hold back; false when the calling thread does not hold the lock.
bool LocalLockRelease(MutexObject* mutex, uint32_t self);

} // namespace blsync

#endif

// MutexObject: a lock made non-recursive by a guard kept in the record. A named record's lock is
// an operating-system mutex shared between processes; an unnamed record's lock lives in the
// record itself (mutex_local_win32.cpp).
#include "brenlib/sync/blmutex.h"
#include "brenlib/sync/mutex_os.h"
#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/blsecurity.h"
#include "brenlib/sync/mutex_local.h"

#include <cstring>

namespace {

using blsync::kWaitAbandoned;
using blsync::kWaitObject0;
using blsync::kWaitTimeout;
using blsync::LockWait;

constexpr uint32_t kObjectNameBytes = 512;
constexpr int32_t kGuardMaximum = 32767;

const BLMutexOsCalls& Os() {
    return *BLMutexOs();
}

uint32_t CurrentThread() {
    return Os().currentThreadId();
}

// owner and guard are written by the holder and read by any thread that calls release.
uint32_t LoadOwner(const MutexObject* m) {
    return __atomic_load_n(&m->owner, __ATOMIC_RELAXED);
}
void StoreOwner(MutexObject* m, uint32_t id) {
    __atomic_store_n(&m->owner, id, __ATOMIC_RELAXED);
}
bool GuardPresent(const MutexObject* m) {
    return __atomic_load_n(&m->guard.present, __ATOMIC_RELAXED) != 0;
}
void SetGuard(MutexObject* m, int32_t present) {
    __atomic_store_n(&m->guard.count, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&m->guard.present, present, __ATOMIC_RELAXED);
}

// A record with room for the object name behind it, and the UTF-16 name in wideName.
MutexObject* BuildRecord(const char* name, BLWChar* wideName) {
    if (name == nullptr) {
        auto* record = static_cast<MutexObject*>(BLMemAlloc(sizeof(MutexObject)));
        if (record != nullptr) {
            std::memset(record, 0, sizeof *record);
            record->kind = BL_KIND_MUTEX;
        }
        return record;
    }
    if (name[0] == '\0') {
        return nullptr;
    }
    return static_cast<MutexObject*>(
        BLObjectRecordCreate(name, wideName, kObjectNameBytes, sizeof(MutexObject), BL_KIND_MUTEX));
}

bool IsNamed(const MutexObject* m) {
    return m->name != nullptr;
}

MutexObject* FinishRecord(MutexObject* record, void* handle) {
    if (handle == nullptr) {
        BLMemFree(record);
        return nullptr;
    }
    record->mutex = handle;
    SetGuard(record, 0);
    StoreOwner(record, CurrentThread());
    if (!IsNamed(record)) {
        blsync::LocalLockRegister(record);
    }
    return record;
}

bool IsMutex(const MutexObject* m) {
    return m->kind == BL_KIND_MUTEX;
}

LockWait SystemMutexWait(MutexObject* m, uint32_t timeoutMs) {
    switch (Os().wait(m->mutex, timeoutMs)) {
    case kWaitObject0:
        return LockWait::Obtained;
    case kWaitAbandoned:
        return LockWait::Abandoned;
    case kWaitTimeout:
        return LockWait::TimedOut;
    default:
        return LockWait::Failed;
    }
}

LockWait WaitForLock(MutexObject* m, uint32_t timeoutMs, uint32_t self) {
    return IsNamed(m) ? SystemMutexWait(m, timeoutMs) : blsync::LocalLockWait(m, timeoutMs, self);
}

bool ReleaseLock(MutexObject* m, uint32_t self) {
    return IsNamed(m) ? Os().releaseMutex(m->mutex) != 0 : blsync::LocalLockRelease(m, self);
}

// Waiting for a guard whose count is 0: nothing but this thread's own release could raise it,
// so the wait can only end by its time-out.
void WaitOutEmptyGuard(uint32_t timeoutMs) {
    Os().sleep(timeoutMs);
}

BLStatus GiveBackHold(MutexObject* m, uint32_t self, BLStatus status) {
    (void)ReleaseLock(m, self);
    return status;
}

} // namespace

extern "C" {

MutexObject* BLMutexCreate(const char* name) {
    return BLMutexCreateEx(name, BL_ACCESS_BUILTIN_GROUPS);
}

MutexObject* BLMutexCreateEx(const char* name, uint32_t access) {
    BLWChar wideName[kObjectNameBytes / sizeof(BLWChar)];
    MutexObject* record = BuildRecord(name, wideName);
    if (record == nullptr) {
        return nullptr;
    }
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    void* attributes = BLSecurityAttributesCreate(sids, name != nullptr ? access : 0u);
    void* handle =
        name != nullptr ? Os().createMutex(attributes, wideName) : Os().createEvent(attributes);
    BLSecurityAttributesFree(sids, attributes);
    return FinishRecord(record, handle);
}

MutexObject* BLMutexOpen(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    BLWChar wideName[kObjectNameBytes / sizeof(BLWChar)];
    MutexObject* record = BuildRecord(name, wideName);
    if (record == nullptr) {
        return nullptr;
    }
    void* handle = Os().openMutex(wideName);
    return FinishRecord(record, handle);
}

BLStatus BLMutexAcquire(MutexObject* mutex, uint32_t timeoutMs) {
    if (mutex == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (!IsMutex(mutex)) {
        return BLS_BAD_STATE;
    }
    const uint32_t self = CurrentThread();
    const LockWait waited = WaitForLock(mutex, timeoutMs, self);
    if (waited == LockWait::TimedOut) {
        return BLS_TIMEOUT;
    }
    if (waited == LockWait::Abandoned) {
        // The previous holder ended: the lock is ours, and no guard is made for this hold.
        StoreOwner(mutex, self);
        SetGuard(mutex, 0);
        return BLS_OK;
    }
    if (waited != LockWait::Obtained) {
        return BLS_FAILED;
    }
    if (LoadOwner(mutex) != self) {
        StoreOwner(mutex, self);
    } else if (GuardPresent(mutex)) {
        if (__atomic_load_n(&mutex->guard.count, __ATOMIC_RELAXED) == 0) {
            // This thread holds the lock already: undo the recursive hold, keep the first one.
            WaitOutEmptyGuard(timeoutMs);
            return GiveBackHold(mutex, self, BLS_TIMEOUT);
        }
    }
    // A fresh guard with count 0 for this hold.
    SetGuard(mutex, 1);
    return BLS_OK;
}

BLStatus BLMutexRelease(MutexObject* mutex) {
    if (mutex == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (!IsMutex(mutex)) {
        return BLS_BAD_STATE;
    }
    const uint32_t self = CurrentThread();
    if (LoadOwner(mutex) == self && GuardPresent(mutex)) {
        int32_t count = __atomic_load_n(&mutex->guard.count, __ATOMIC_RELAXED);
        if (count < kGuardMaximum) {
            __atomic_store_n(&mutex->guard.count, count + 1, __ATOMIC_RELAXED);
        }
    }
    return ReleaseLock(mutex, self) ? BLS_OK : BLS_FAILED;
}

void BLMutexDestroy(MutexObject* mutex) {
    if (mutex == nullptr || !IsMutex(mutex)) {
        return;
    }
    if (!IsNamed(mutex)) {
        blsync::LocalLockUnregister(mutex);
    }
    Os().closeHandle(mutex->mutex);
    BLMemFree(mutex);
}

MutexObject* BLRWLockCreate(const char* name) {
    return name != nullptr ? BLMutexCreateEx(name, 0) : nullptr;
}

BLStatus BLRWLockAcquire(MutexObject* lock, uint32_t mode, uint16_t wait) {
    (void)mode;
    if (lock == nullptr) {
        return BLS_INVALID_PARAM;
    }
    return BLMutexAcquire(lock, wait == 1 ? BL_WAIT_FOREVER : 0u);
}

void BLRWLockRelease(MutexObject* lock) {
    if (lock != nullptr) {
        (void)BLMutexRelease(lock);
    }
}

void BLRWLockDestroy(MutexObject* lock) {
    if (lock != nullptr) {
        BLMutexDestroy(lock);
    }
}

} // extern "C"

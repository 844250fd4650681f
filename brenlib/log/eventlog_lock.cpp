// The file lock of a log path: the named mutex every thread and process writing that path shares
// (the same object name as a read-write lock wrapper made from the path). Each process opens it
// once per path and keeps the handle until the event-log registry stops, so an entry costs only
// the wait and the release: building the object's security attributes from the token and
// creating the object are the dearest steps of a write.
#include "brenlib/log/bleventlog.h"
#include "brenlib/log/eventlog_os.h"
#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/blsecurity.h"

#include <cstring>

namespace {

constexpr uint32_t kObjectNameBytes = 512;
constexpr uint32_t kKeptLocks = 16;

enum SlotState : int32_t { kFree = 0, kFilling = 1, kReady = 2 };

// A slot is claimed once and filled before it is published; it is only emptied when the
// registry stops, when no writer runs.
struct KeptLock {
    int32_t state;
    void* handle;
    char path[BL_LOG_PATH_SIZE];
};

constinit KeptLock g_kept[kKeptLocks] = {};

void* FindKept(const char* path) {
    for (KeptLock& slot : g_kept) {
        if (__atomic_load_n(&slot.state, __ATOMIC_ACQUIRE) == kReady &&
            std::strcmp(slot.path, path) == 0) {
            return slot.handle;
        }
    }
    return nullptr;
}

// Publishes a new handle; false when every slot is taken (the caller then closes it after use).
bool Keep(const char* path, void* handle) {
    for (KeptLock& slot : g_kept) {
        int32_t expected = kFree;
        if (__atomic_compare_exchange_n(&slot.state, &expected, kFilling, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            std::strcpy(slot.path, path);
            slot.handle = handle;
            __atomic_store_n(&slot.state, kReady, __ATOMIC_RELEASE);
            return true;
        }
    }
    return false;
}

// The object, created (or opened, when another writer made it) with the access the file lock
// has always had: the calling user and its first built-in group.
void* CreateLockObject(const char* path) {
    BLWChar name[kObjectNameBytes / sizeof(BLWChar)];
    void* record =
        BLObjectRecordCreate(path, name, sizeof name, sizeof(BLObjectHeader), BL_KIND_MUTEX);
    if (record == nullptr) {
        return nullptr;
    }
    BLMemFree(record);
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    void* attributes = BLSecurityAttributesCreate(sids, BL_ACCESS_DEFAULT);
    void* handle = BLEventLogOs()->createLock(name, attributes);
    BLSecurityAttributesFree(sids, attributes);
    return handle;
}

} // namespace

extern "C" {

BLStatus BLLogFileLockTake(const char* path, BLLogFileLock* lock) {
    *lock = BLLogFileLock{nullptr, 0};
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= BL_LOG_PATH_SIZE) {
        return BLS_NO_RESOURCE;
    }
    void* handle = FindKept(path);
    uint16_t kept = 1;
    if (handle == nullptr) {
        handle = CreateLockObject(path);
        if (handle == nullptr) {
            return BLS_NO_RESOURCE;
        }
        kept = Keep(path, handle) ? 1 : 0;
    }
    // A holder that ended without giving the lock back leaves it to this writer; what it left
    // half written is mended by the write itself.
    if (BLEventLogOs()->takeLock(handle) < 0) {
        if (kept == 0) {
            BLEventLogOs()->closeLock(handle);
        }
        return BLS_FAILED;
    }
    *lock = BLLogFileLock{handle, kept};
    return BLS_OK;
}

void BLLogFileLockGive(BLLogFileLock* lock) {
    if (lock == nullptr || lock->handle == nullptr) {
        return;
    }
    (void)BLEventLogOs()->giveLock(lock->handle);
    if (lock->kept == 0) {
        BLEventLogOs()->closeLock(lock->handle);
    }
    *lock = BLLogFileLock{nullptr, 0};
}

void BLLogFileLocksClose(void) {
    for (KeptLock& slot : g_kept) {
        if (__atomic_load_n(&slot.state, __ATOMIC_ACQUIRE) == kReady) {
            BLEventLogOs()->closeLock(slot.handle);
            slot.handle = nullptr;
            __atomic_store_n(&slot.state, kFree, __ATOMIC_RELEASE);
        }
    }
}

} // extern "C"

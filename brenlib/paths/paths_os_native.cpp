// The native build's stand-ins: an empty machine (no variables, no keys, no files) and a lock
// that only records whether it is held, for tests that install their own machine.
#include "brenlib/paths/paths_os.h"
#include "brenlib/text/bltext.h"

namespace {

int32_t NoVariable(const char*, char*, uint32_t) {
    return -1;
}

void* NoKey(const char*) {
    return nullptr;
}

BLStatus NoValue(void*, const char*, uint32_t*, void*, uint32_t*) {
    return BLS_FAILED;
}

void NoClose(void*) {}

// No variables, so an expansion is the text itself.
uint32_t CopyUnexpanded(const BLWChar* text, BLWChar* out, uint32_t count) {
    const uint32_t needed = static_cast<uint32_t>(BLWcsLen(text)) + 1;
    if (needed <= count) {
        (void)BLWcsCpy(out, text);
    }
    return needed;
}

int32_t NoPath(const char*) {
    return 0;
}

MutexObject* CreateFlagLock() {
    auto* lock = static_cast<MutexObject*>(BLMemAlloc(sizeof(MutexObject)));
    if (lock != nullptr) {
        *lock = MutexObject{};
        lock->kind = BL_KIND_MUTEX;
    }
    return lock;
}

// Without threads a second hold can only be a fault of the caller: it is refused, as a
// non-recursive mutex times out.
BLStatus AcquireFlagLock(MutexObject* lock, uint32_t) {
    if (lock == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (lock->owner != 0) {
        return BLS_TIMEOUT;
    }
    lock->owner = 1;
    return BLS_OK;
}

BLStatus ReleaseFlagLock(MutexObject* lock) {
    if (lock == nullptr || lock->owner == 0) {
        return BLS_BAD_STATE;
    }
    lock->owner = 0;
    return BLS_OK;
}

void DestroyFlagLock(MutexObject* lock) {
    BLMemFree(lock);
}

constinit BLPathsOsCalls g_os = {
    NoVariable, NoKey,          NoValue,         NoClose,         CopyUnexpanded,  BLWideToUtf8,
    NoPath,     CreateFlagLock, AcquireFlagLock, ReleaseFlagLock, DestroyFlagLock,
};

} // namespace

extern "C" BLPathsOsCalls* BLPathsOs(void) {
    return &g_os;
}

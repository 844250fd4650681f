// The library registry's start and stop: one start per support-library start-up.
#include "brenlib/core/blservices.h"
#include "brenlib/sync/blmutex.h"

namespace {
int32_t g_startCount = 0;
MutexObject* g_registryLock = nullptr;
} // namespace

extern "C" {

uint16_t BLLibRegistryStart(void) {
    if (g_startCount != 0) {
        return 0; // a second start is refused
    }
    g_startCount = 1;
    g_registryLock = BLMutexCreate(nullptr);
    if (g_registryLock == nullptr) {
        g_startCount = 0;
        return 0;
    }
    return 1;
}

void BLLibRegistryStop(void) {
    if (g_registryLock == nullptr) {
        return;
    }
    BLMutexAcquire(g_registryLock, BL_WAIT_FOREVER);
    const bool last = --g_startCount == 0;
    BLMutexRelease(g_registryLock);
    if (last) {
        BLMutexDestroy(g_registryLock);
        g_registryLock = nullptr;
    }
}

} // extern "C"

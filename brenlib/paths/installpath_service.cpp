// The install-path table's start and stop: its lock (the table itself is loaded by its service).
#include "brenlib/core/blservices.h"
#include "brenlib/sync/blmutex.h"

namespace {
MutexObject* g_installPathLock = nullptr;
}

extern "C" {

uint16_t BLInstallPathStart(void) {
    g_installPathLock = BLMutexCreate(nullptr);
    return g_installPathLock != nullptr ? 1 : 0;
}

void BLInstallPathStop(void) {
    MutexObject* lock = g_installPathLock;
    g_installPathLock = nullptr;
    BLMutexDestroy(lock);
}

} // extern "C"

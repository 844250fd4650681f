// The LogRegistry service's started mark and lock.
#include "brenlib/core/blservices.h"
#include "brenlib/sync/blservicelock.h"

namespace {
BLServiceLock g_service = {0, 0, nullptr};
}

extern "C" {
uint16_t BLLogRegistryStart(void) { return BLServiceLockStart(&g_service); }
void BLLogRegistryStop(void) { BLServiceLockStop(&g_service); }
}

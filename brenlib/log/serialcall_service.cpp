// The SerialCall service's started mark and lock.
#include "brenlib/core/blservices.h"
#include "brenlib/sync/blservicelock.h"

namespace {
BLServiceLock g_service = {0, 0, nullptr};
}

extern "C" {
uint16_t BLSerialCallStart(void) { return BLServiceLockStart(&g_service); }
void BLSerialCallStop(void) { BLServiceLockStop(&g_service); }
}

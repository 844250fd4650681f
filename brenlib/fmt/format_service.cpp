// The Format service's started mark and lock.
#include "brenlib/core/services.h"
#include "brenlib/fmt/format_engine.h"
#include "brenlib/sync/servicelock.h"

namespace {
// The null lock is what BLFormatLock returns until BLFormatStart succeeds, so earlier BLFormatV
// calls run unlocked.
BLServiceLock g_service = {0, 0, nullptr};
}

extern "C" {
uint16_t BLFormatStart(void) {
    return BLServiceLockStart(&g_service);
}
void BLFormatStop(void) {
    BLServiceLockStop(&g_service);
}
// BLFormatV fetches this on each call; the pointer must not be kept across BLFormatStop.
MutexObject* BLFormatLock(void) {
    return g_service.lock;
}
}

/*
 * Start sets the mark before it tries to create the lock, so a failed create is remembered as
 * result 0 until Stop clears the mark.
 */
#include "brenlib/sync/servicelock.h"

extern "C" {

uint16_t BLServiceLockStart(BLServiceLock* service) {
    if (service->started) {
        return service->result;
    }
    service->started = 1;
    service->result = 0;
    service->lock = BLMutexCreate(nullptr);
    if (service->lock != nullptr) {
        service->result = 1;
    }
    return service->result;
}

void BLServiceLockStop(BLServiceLock* service) {
    service->started = 0;
    MutexObject* lock = service->lock;
    service->lock = nullptr;
    BLMutexDestroy(lock);
}

} // extern "C"

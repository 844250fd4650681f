// The core's small platform-neutral operations.
#include "brenlib/core/blcore.h"

namespace {
uint32_t g_globalMask = 0;
}

extern "C" {

uint32_t* BLCoreGlobalMask(void) {
    return &g_globalMask;
}

void BLMaskClear(uint32_t* mask) {
    if (mask != nullptr) {
        *mask = 0;
    }
}

// Masked regions do nothing on this platform; the record only remembers what was pushed.
void BLMaskPush(BLMaskRecord* record, uint32_t* mask) {
    if (record != nullptr) {
        record->mask = mask;
        record->saved = mask != nullptr ? *mask : 0;
    }
}

void BLMaskPop(BLMaskRecord* record) {
    (void)record;
}

int32_t BLReservedA(void) {
    return 0;
}
int32_t BLReservedB(void) {
    return 0;
}
int32_t BLPlatformId(void) {
    return 1;
}

} // extern "C"

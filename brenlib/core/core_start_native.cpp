// The core's start and stop in the native build: the global mask is cleared as on Windows; there
// are no built-in groups to look up (BLCoreBuiltinSids exists in the Windows build only).
#include "brenlib/core/blcore.h"
#include "brenlib/core/services.h"

extern "C" {

uint16_t BLCoreStart(void) {
    BLMaskClear(BLCoreGlobalMask());
    return 1;
}

void BLCoreStop(void) {}

} // extern "C"

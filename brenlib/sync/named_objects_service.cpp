// The named-objects service keeps no state: its start always succeeds.
#include "brenlib/core/services.h"

extern "C" {
uint16_t BLNamedObjectsStart(void) {
    return 1;
}
void BLNamedObjectsStop(void) {}
}

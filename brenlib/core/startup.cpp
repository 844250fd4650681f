// BLStartup and BLShutdown: the services in their fixed order, rolled back on the first failure.
#include "brenlib/core/blcore.h"
#include "brenlib/core/services.h"

namespace {

// Constant-initialised; tests override entries in place through bltest::Seams.
#define BL_SERVICE_ENTRY(start, stop, name) {name, start, stop},
BLService g_services[BL_SERVICE_COUNT] = {BL_SERVICES(BL_SERVICE_ENTRY)};
#undef BL_SERVICE_ENTRY

void StopServicesBelow(int count) {
    for (int i = count - 1; i >= 0; --i) {
        g_services[i].stop();
    }
}

} // namespace

extern "C" {

BLService* BLServiceTable(void) {
    return g_services;
}

uint16_t BLStartup(void) {
    for (int i = 0; i < BL_SERVICE_COUNT; ++i) {
        if (g_services[i].start() != 1) {
            StopServicesBelow(i);
            return 0;
        }
    }
    return 1;
}

uint16_t BLShutdown(void) {
    StopServicesBelow(BL_SERVICE_COUNT);
    return 1;
}

} // extern "C"

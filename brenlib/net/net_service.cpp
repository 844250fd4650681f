// The network helpers' started mark: the platform's network start-up always succeeds.
#include "brenlib/core/services.h"
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_internal.h"

namespace {
uint16_t g_netStarted = 0;
} // namespace

namespace blnet {
bool Started() {
    return g_netStarted != 0;
}
} // namespace blnet

extern "C" {

uint16_t BLNetStart(void) {
    g_netStarted = 1;
    return 1;
}

void BLNetStop(void) {
    g_netStarted = 0;
}

} // extern "C"

// The cost of one uncontended serialised call (registry lock twice, a new record each time)
// beside a nested one that finds its record in place, and the lock alone, under Wine: the
// kernel mutex, taken twice per call, is nearly all of it.
#include "brenlib/core/services.h"
#include "brenlib/log/serialcall_internal.h"
#include "tests/support/timing.h"

namespace {

volatile uint32_t g_sink = 0;

int32_t Trivial(uint32_t argument) {
    g_sink = argument;
    return 0;
}

// With argument 1, measures calls of itself made from inside its own run, where the record is
// already there and the critical section is entered again.
int32_t Nested(uint32_t measure) {
    if (measure == 1) {
        bltest::Report("BLSerialCall, record already present",
                       bltest::Measure([] { BLSerialCall(Nested, 0, BL_WAIT_FOREVER); }));
    }
    return 0;
}

} // namespace

int main() {
    if (BLSerialCallStart() != 1) {
        return 1;
    }
    bltest::Report("direct call", bltest::Measure([] { Trivial(1); }));
    bltest::Report("registry lock taken and given back", bltest::Measure([] {
                       (void)BLMutexAcquire(BLSerialCallLock(), BL_WAIT_FOREVER);
                       (void)BLMutexRelease(BLSerialCallLock());
                   }));
    bltest::Report("BLSerialCall, new record each call",
                   bltest::Measure([] { BLSerialCall(Trivial, 1, BL_WAIT_FOREVER); }));
    BLSerialCall(Nested, 1, BL_WAIT_FOREVER);
    BLSerialCallStop();
    return 0;
}

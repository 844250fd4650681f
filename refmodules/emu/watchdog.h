// The watchdog timer as IPMI defines it: set, reset (start), get, and the countdown running on
// wall-clock time so that it goes on between processes.
#ifndef REFMODULES_EMU_WATCHDOG_H
#define REFMODULES_EMU_WATCHDOG_H

#include "refmodules/emu/controller_state.h"
#include "refmodules/emu/ipmi_codes.h"

#include <cstdint>

namespace tqvemu {

// The six data bytes of Set Watchdog Timer.
struct WatchdogSettings {
    uint8_t timerUse;   // don't log, don't stop, use
    uint8_t actions;    // pre-timeout interrupt, timeout action
    uint8_t pretimeout; // seconds
    uint8_t clearFlags; // expiration flags to clear
    uint16_t initialCountdown;
};

uint8_t WatchdogSet(WatchdogState* w, const WatchdogSettings& settings, int64_t nowMs);
// Starts or restarts the countdown; 0x80 when the timer was never set.
uint8_t WatchdogReset(WatchdogState* w, int64_t nowMs);
// Stops the countdown where it is.
void WatchdogStop(WatchdogState* w, int64_t nowMs);
uint16_t WatchdogPresentCountdown(const WatchdogState& w, int64_t nowMs);
// Runs the countdown up to nowMs; true when it reached 0 on the way (the timer then stops, its
// expiration flag is set and the expiry is recorded).
bool WatchdogAdvance(WatchdogState* w, int64_t nowMs);
inline uint8_t WatchdogAction(const WatchdogState& w) {
    return w.actions & 0x07;
}
inline uint8_t WatchdogUse(const WatchdogState& w) {
    return w.timerUse & 0x07;
}

} // namespace tqvemu

#endif

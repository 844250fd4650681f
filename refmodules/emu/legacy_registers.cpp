/*
 * Maps numbered registers onto the emulated controller's state. Reads pick values straight from
 * the state and the machine description, converting watchdog ticks to whole seconds, while writes
 * go through the same ServeWatchdog and ServeHeartBeat calls that carry out the operations. Only
 * the watchdog timeout and the heartbeat interval can be written.
 */
#include "refmodules/emu/legacy_registers.h"
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/watchdog.h"

namespace tqvemu {
namespace {

constexpr uint32_t kMaxWatchdogSeconds = 6553; // 65535 ticks of 100 ms

// Writing the timeout sets the timer (keeping its action, hard reset on a new timer) and
// starts it; 0 stops it.
uint16_t WriteWatchdogTimeout(Controller* c, uint32_t seconds) {
    TQVWatchdog record = {};
    record.size = sizeof record;
    if (seconds == 0) {
        return ServeWatchdog(c, TQVM_WATCHDOG_STOP, &record);
    }
    // Checked before the multiplication is narrowed to 16 bits: 6553 seconds give 65530 ticks, but
    // 6554 would give 65540 and wrap.
    if (seconds > kMaxWatchdogSeconds) {
        return TQVM_REFUSED;
    }
    const WatchdogState& w = c->state->watchdog;
    record.initialCountdown = static_cast<uint16_t>(seconds * 10);
    record.action = w.initialized != 0 ? WatchdogAction(w) : TQVM_WATCHDOG_HARD_RESET;
    record.pretimeout = w.pretimeout;
    return ServeWatchdog(c, TQVM_WATCHDOG_SET, &record);
}

} // namespace

// Leaves *value untouched when the register is unknown.
uint16_t RegisterRead(const Controller& c, uint32_t reg, uint32_t* value) {
    const ControllerState& s = *c.state;
    switch (reg) {
    case TQVM_REG_CONTROLLER_ID:
        *value = c.machine->controllerId;
        return TQVM_DONE;
    // The major number is in the high byte: 2.14 reads as 0x020E.
    case TQVM_REG_FIRMWARE:
        *value = static_cast<uint32_t>(c.machine->firmware[0] << 8 | c.machine->firmware[1]);
        return TQVM_DONE;
    case TQVM_REG_POWER:
        *value = s.chassis.powerOn;
        return TQVM_DONE;
    // Rounds down, so 655 ticks read as 65 seconds.
    case TQVM_REG_WATCHDOG_TIMEOUT:
        *value = s.watchdog.initialCountdown / 10u;
        return TQVM_DONE;
    // Rounds up, so a timer with 1 tick left reads as 1 second, and 0 appears only when no ticks
    // remain.
    case TQVM_REG_WATCHDOG_LEFT:
        *value = (WatchdogPresentCountdown(s.watchdog, c.nowMs) + 9u) / 10u;
        return TQVM_DONE;
    case TQVM_REG_HEARTBEAT:
        *value = s.heartbeat.intervalSeconds;
        return TQVM_DONE;
    case TQVM_REG_LOG_ENTRIES:
        *value = s.logCount;
        return TQVM_DONE;
    case TQVM_REG_LOG_CAPACITY:
        *value = kFirmwareLogCapacity;
        return TQVM_DONE;
    default:
        return TQVM_REFUSED;
    }
}

uint16_t RegisterWrite(Controller* c, uint32_t reg, uint32_t value) {
    switch (reg) {
    case TQVM_REG_WATCHDOG_TIMEOUT:
        return WriteWatchdogTimeout(c, value);
    case TQVM_REG_HEARTBEAT:
        return ServeHeartBeat(c, TQVM_HEARTBEAT_SET, value, nullptr);
    default:
        return TQVM_REFUSED;
    }
}

} // namespace tqvemu

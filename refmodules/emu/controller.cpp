/*
 * Applies the passing of time and host control operations to the loaded controller state.
 * ControllerAdvance lets the watchdog catch up with nowMs, turns a timeout action into a host
 * operation for ChassisApply, and then logs the expiry. Both functions edit the state in memory
 * and set changed, which tells the caller to write it back.
 */
#include "refmodules/emu/controller.h"
#include "refmodules/emu/sel.h"
#include "refmodules/emu/watchdog.h"
#include "refmodules/tqvmodules.h"

namespace tqvemu {
namespace {

constexpr uint8_t kSensorWatchdog2 = 0x23;
constexpr uint8_t kSensorSpecific = 0x6F;
constexpr uint8_t kGeneratorController = 0x20;

// The host operation a watchdog timeout action stands for.
uint8_t HostOperationOf(uint8_t action) {
    switch (action) {
    case TQVM_WATCHDOG_HARD_RESET:
        return TQVM_HOST_HARD_RESET;
    case TQVM_WATCHDOG_POWER_DOWN:
        return TQVM_HOST_POWER_OFF;
    case TQVM_WATCHDOG_POWER_CYCLE:
        return TQVM_HOST_POWER_CYCLE;
    default:
        // Marks an action without a host operation; the expiry can still be logged.
        return 0xFF;
    }
}

void LogExpiry(ControllerState* state, const WatchdogState& w) {
    SelEvent event = {};
    event.sensorType = kSensorWatchdog2;
    event.sensorNumber = 0x01;
    event.eventType = kSensorSpecific;
    event.data[0] = static_cast<uint8_t>(0xC0 | WatchdogAction(w));
    // Actions 0x13 with timer use 4 give 0x10 | 0x04 = 0x14.
    event.data[1] = static_cast<uint8_t>((w.actions & 0x70) | WatchdogUse(w));
    event.data[2] = 0xFF;
    SelAddEvent(state, event, kGeneratorController, IpmiTimestamp(w.lastExpiryMs));
}

} // namespace

void ControllerAdvance(Controller* c) {
    WatchdogState* w = &c->state->watchdog;
    if (!WatchdogAdvance(w, c->nowMs)) {
        return;
    }
    c->changed = true;
    const uint8_t operation = HostOperationOf(WatchdogAction(*w));
    if (operation != 0xFF) {
        const int64_t now = c->nowMs;
        // ChassisApply stamps lastControlMs from nowMs, so the clock is moved to the expiry for
        // this call and then put back. A timer that ran out 5 s ago is recorded as acting then.
        c->nowMs = w->lastExpiryMs;
        ChassisApply(c, operation);
        c->nowMs = now;
    }
    if ((w->timerUse & kTimerUseDontLog) == 0) {
        LogExpiry(c->state, *w);
    }
}

bool ChassisApply(Controller* c, uint8_t operation) {
    ChassisState* chassis = &c->state->chassis;
    switch (operation) {
    case TQVM_HOST_POWER_OFF:
    case TQVM_HOST_SOFT_SHUTDOWN:
        chassis->powerOn = 0;
        break;
    case TQVM_HOST_POWER_ON:
    case TQVM_HOST_POWER_CYCLE:
        chassis->powerOn = 1;
        break;
    case TQVM_HOST_HARD_RESET:
        break; // a reset leaves the power as it is
    default:
        return false;
    }
    chassis->lastControl = operation;
    chassis->lastControlMs = c->nowMs;
    ++chassis->controls;
    c->changed = true;
    return true;
}

} // namespace tqvemu

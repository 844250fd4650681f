/*
 * Turns host control, watchdog and firmware queries into IPMI requests that go out one at a time
 * through the caller's IpmiSender. Requests pass through Call, which folds a failed send and the
 * controller's own refusal into one completion code. An operation that changes something is
 * followed by a read of the resulting state, so the caller's record is filled from the
 * controller's answer rather than from the request. Nothing is remembered between calls.
 */
#include "refmodules/emu/ipmi_client.h"
#include "refmodules/emu/host_services.h"

namespace tqvemu {
namespace {

constexpr uint8_t kNoAnswer = 0xFF; // completion code recorded when nothing came back

// Clears the response before sending, so a reused one carries no bytes of an earlier answer. After
// kNoAnswer the response must not be read.
uint8_t Call(const IpmiSender& sender, uint8_t netFn, uint8_t command, const uint8_t* data,
             uint8_t length, IpmiResponse* response) {
    const IpmiRequest request = {netFn, 0, command, data, length};
    *response = {};
    if (!sender.send(sender.context, request, response)) {
        return kNoAnswer;
    }
    return response->completionCode;
}

// The Chassis Control code of a host operation; 0xFF for none.
uint8_t ChassisControlOf(uint32_t operation) {
    switch (operation) {
    case TQVM_HOST_POWER_OFF:
        return 0x00;
    case TQVM_HOST_POWER_ON:
        return 0x01;
    case TQVM_HOST_POWER_CYCLE:
        return 0x02;
    case TQVM_HOST_HARD_RESET:
        return 0x03;
    case TQVM_HOST_SOFT_SHUTDOWN:
        return 0x05;
    default:
        return 0xFF;
    }
}

// Leaves the record untouched on failure. The first byte packs several things: 0x44 gives timer
// use 4 and, from bit 0x40, running 1. The completion code is left to WatchdogOverIpmi, because
// this read succeeds even after a refused operation.
bool ReadWatchdog(const IpmiSender& sender, TQVWatchdog* record) {
    IpmiResponse r = {};
    if (Call(sender, kNetFnApp, kCmdGetWatchdog, nullptr, 0, &r) != kCcOk ||
        r.length < kWatchdogGetBytes) {
        return false;
    }
    record->timerUse = r.data[0] & 0x07;
    record->running = (r.data[0] & kTimerUseDontStop) != 0 ? 1 : 0;
    record->initialized = record->timerUse != 0 ? 1 : 0;
    record->action = r.data[1] & 0x07;
    record->pretimeout = r.data[2];
    record->expirationFlags = r.data[3];
    record->initialCountdown = Load<uint16_t>(r.data + 4);
    record->presentCountdown = Load<uint16_t>(r.data + 6);
    record->lastExpiryAction = 0xFF;
    record->expiries = 0;
    return true;
}

uint8_t SetWatchdog(const IpmiSender& sender, uint8_t timerUse, uint8_t actions, uint8_t pretimeout,
                    uint16_t countdown) {
    // The countdown travels low byte first: 600 ticks (0x0258) go out as 0x58, 0x02.
    const uint8_t data[kWatchdogSetBytes] = {timerUse,
                                             actions,
                                             pretimeout,
                                             0,
                                             static_cast<uint8_t>(countdown),
                                             static_cast<uint8_t>(countdown >> 8)};
    IpmiResponse r = {};
    return Call(sender, kNetFnApp, kCmdSetWatchdog, data, sizeof data, &r);
}

uint8_t ResetWatchdog(const IpmiSender& sender) {
    IpmiResponse r = {};
    return Call(sender, kNetFnApp, kCmdResetWatchdog, nullptr, 0, &r);
}

uint8_t WatchdogOperation(const IpmiSender& sender, uint32_t operation, const TQVWatchdog& in) {
    switch (operation) {
    case TQVM_WATCHDOG_SET: {
        if (in.initialCountdown == 0 || in.action > TQVM_WATCHDOG_POWER_CYCLE) {
            return kCcInvalidField;
        }
        // The timer use byte carries no "don't stop" bit, so Set leaves the timer loaded but not
        // counting. Reset starts it, and is sent only once Set has been accepted.
        const uint8_t cc =
            SetWatchdog(sender, kTimerUseSmsOs, in.action, in.pretimeout, in.initialCountdown);
        return cc != kCcOk ? cc : ResetWatchdog(sender);
    }
    case TQVM_WATCHDOG_RESET:
        return ResetWatchdog(sender);
    case TQVM_WATCHDOG_STOP: {
        IpmiResponse now = {};
        if (Call(sender, kNetFnApp, kCmdGetWatchdog, nullptr, 0, &now) != kCcOk ||
            now.length < kWatchdogGetBytes) {
            // Without the current settings there is nothing to send back, so a refused or short
            // answer is treated like a missing one.
            return kNoAnswer;
        }
        // The same settings (don't-log included) without "don't stop": Set Watchdog Timer then
        // stops the countdown.
        return SetWatchdog(sender, static_cast<uint8_t>(now.data[0] & ~kTimerUseDontStop),
                           now.data[1], now.data[2], Load<uint16_t>(now.data + 4));
    }
    default:
        return kCcOk;
    }
}

} // namespace

uint16_t HostControlOverIpmi(const IpmiSender& sender, uint32_t operation, TQVHostControl* record) {
    if (operation == TQVM_HOST_STATUS && !Usable(record)) {
        return TQVM_REFUSED;
    }
    IpmiResponse r = {};
    if (operation != TQVM_HOST_STATUS) {
        const uint8_t control = ChassisControlOf(operation);
        if (control == 0xFF ||
            Call(sender, kNetFnChassis, kCmdChassisControl, &control, 1, &r) != kCcOk) {
            return TQVM_REFUSED;
        }
    }
    // The record is optional for an operation and required for a status query, which was checked
    // on entry.
    if (!Usable(record)) {
        return TQVM_DONE;
    }
    if (Call(sender, kNetFnChassis, kCmdGetChassisStatus, nullptr, 0, &r) != kCcOk ||
        r.length < 1) {
        return TQVM_REFUSED;
    }
    record->powerOn = r.data[0] & 0x01;
    record->lastControl = operation == TQVM_HOST_STATUS ? 0xFF : static_cast<uint8_t>(operation);
    record->controls = 0;
    return TQVM_DONE;
}

uint16_t WatchdogOverIpmi(const IpmiSender& sender, uint32_t operation, TQVWatchdog* record) {
    if (!Usable(record) || operation > TQVM_WATCHDOG_STOP) {
        return TQVM_REFUSED;
    }
    // The record is input first and output afterwards: the operation takes its settings from it
    // before ReadWatchdog overwrites them. When the controller refuses the operation, the record
    // still receives the timer's present state along with the refusing code.
    const uint8_t cc = WatchdogOperation(sender, operation, *record);
    if (cc == kNoAnswer || !ReadWatchdog(sender, record)) {
        return TQVM_REFUSED;
    }
    record->completionCode = cc;
    return cc == kCcOk ? TQVM_DONE : TQVM_REFUSED;
}

bool ControllerFirmwareOverIpmi(const IpmiSender& sender, uint8_t* major, uint8_t* minor) {
    IpmiResponse r = {};
    // The minor revision holds one decimal digit per half byte: 0x14 becomes 1 * 10 + 4 = 14. Four
    // bytes are needed because the minor is the fourth.
    if (Call(sender, kNetFnApp, kCmdGetDeviceId, nullptr, 0, &r) != kCcOk || r.length < 4) {
        return false;
    }
    *major = r.data[2] & 0x7F;
    *minor = static_cast<uint8_t>((r.data[3] >> 4) * 10 + (r.data[3] & 0x0F));
    return true;
}

} // namespace tqvemu

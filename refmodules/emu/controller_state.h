// What the emulated management controller keeps between processes, as plain data; the state
// file holds it (state_codec.h), and every operation works on a copy loaded under the file's lock.
#ifndef REFMODULES_EMU_CONTROLLER_STATE_H
#define REFMODULES_EMU_CONTROLLER_STATE_H

#include "refmodules/emu/ipmi_codes.h"
#include "refmodules/emu/machine.h"

#include <cstdint>

namespace tqvemu {

constexpr uint32_t kSelCapacity = 512;
constexpr uint32_t kFirmwareLogCapacity = 256;
constexpr uint8_t kLogEntryMax = 31;

struct WatchdogState {
    uint8_t initialized; // set at least once
    uint8_t timerUse;    // IPMI byte 1 as set: don't-log bit 7, use in bits 2:0
    uint8_t actions;     // IPMI byte 2: pre-timeout interrupt in bits 6:4, action in bits 2:0
    uint8_t pretimeout;  // seconds
    uint8_t expirationFlags;
    uint8_t running;
    uint16_t initialCountdown; // 100 ms units
    uint16_t stoppedCountdown; // present countdown while stopped
    int64_t deadlineMs;        // while running: when the countdown reaches 0
    int64_t lastExpiryMs;      // 0 never
    uint8_t lastExpiryAction;  // 0xFF never
    uint32_t expiries;
};

struct HeartBeatState {
    uint32_t intervalSeconds; // 0 off
    int64_t lastBeatMs;       // 0 none since the interval was set
    uint32_t missed;
};

struct ChassisState {
    uint8_t powerOn;
    uint8_t lastControl; // TQVM_HOST_*, 0xFF none
    uint32_t controls;
    int64_t lastControlMs;
};

struct ShutdownRecord {
    uint32_t requests;
    uint32_t action;
    uint32_t delaySeconds;
    int64_t requestedMs;
};

struct FirmwareLogRecord {
    uint32_t recordId;
    uint32_t timestamp;
    uint8_t length;
    uint8_t entry[kLogEntryMax];
};

struct ControllerState {
    WatchdogState watchdog;
    HeartBeatState heartbeat;
    ChassisState chassis;
    ShutdownRecord shutdown;
    char assetTag[kTextBytes]; // empty: not set
    // System Event Log, oldest first.
    uint16_t selNextId;
    uint16_t selReservation; // 0 none
    uint32_t selLastAdd;     // IPMI timestamps, 0xFFFFFFFF never
    uint32_t selLastErase;
    uint32_t selCount;
    uint8_t sel[kSelCapacity][kSelRecordBytes];
    // Firmware event log, oldest first; the oldest entry makes room when it is full.
    uint32_t logNextId;
    uint32_t logCount;
    FirmwareLogRecord log[kFirmwareLogCapacity];
};

// The state of a controller that has never run: powered on, timers unset, logs empty.
void ControllerStateInit(ControllerState* state);

// IPMI timestamp (seconds since 1970, UTC) of a time in milliseconds.
inline uint32_t IpmiTimestamp(int64_t ms) {
    return ms <= 0 ? 0 : static_cast<uint32_t>(ms / 1000);
}

} // namespace tqvemu

#endif

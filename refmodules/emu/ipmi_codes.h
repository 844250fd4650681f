// The IPMI v2.0 vocabulary shared by the emulated controller, the network transport and the
// tool: network functions, commands, completion codes, privilege levels, record layouts and the
// little-endian readers every message is taken apart with.
#ifndef REFMODULES_EMU_IPMI_CODES_H
#define REFMODULES_EMU_IPMI_CODES_H

#include "refmodules/emu/bytes.h"

#include <cstdint>

namespace tqvemu {

// Network functions (requests; a response's is one higher).
constexpr uint8_t kNetFnChassis = 0x00;
constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kNetFnStorage = 0x0A;

// Chassis commands.
constexpr uint8_t kCmdGetChassisStatus = 0x01;
constexpr uint8_t kCmdChassisControl = 0x02;
// Application commands.
constexpr uint8_t kCmdGetDeviceId = 0x01;
constexpr uint8_t kCmdGetSelfTestResults = 0x04;
constexpr uint8_t kCmdResetWatchdog = 0x22;
constexpr uint8_t kCmdSetWatchdog = 0x24;
constexpr uint8_t kCmdGetWatchdog = 0x25;
constexpr uint8_t kCmdGetSystemGuid = 0x37;
constexpr uint8_t kCmdGetChannelAuthCapabilities = 0x38;
constexpr uint8_t kCmdSetSessionPrivilege = 0x3B;
constexpr uint8_t kCmdCloseSession = 0x3C;
// Storage commands (the SEL).
constexpr uint8_t kCmdGetSelInfo = 0x40;
constexpr uint8_t kCmdReserveSel = 0x42;
constexpr uint8_t kCmdGetSelEntry = 0x43;
constexpr uint8_t kCmdAddSelEntry = 0x44;
constexpr uint8_t kCmdClearSel = 0x47;
constexpr uint8_t kCmdGetSelTime = 0x48;

// Completion codes.
constexpr uint8_t kCcOk = 0x00;
constexpr uint8_t kCcWatchdogNotInitialized = 0x80; // Reset Watchdog Timer before any Set
constexpr uint8_t kCcInvalidCommand = 0xC1;
constexpr uint8_t kCcOutOfSpace = 0xC4;
constexpr uint8_t kCcInvalidReservation = 0xC5;
constexpr uint8_t kCcLengthInvalid = 0xC7;
constexpr uint8_t kCcOutOfRange = 0xC9;
constexpr uint8_t kCcCannotReturnBytes = 0xCA;
constexpr uint8_t kCcNotPresent = 0xCB;
constexpr uint8_t kCcInvalidField = 0xCC;
constexpr uint8_t kCcInsufficientPrivilege = 0xD4;

// Privilege levels of sessions and users.
constexpr uint8_t kPrivilegeCallback = 1;
constexpr uint8_t kPrivilegeUser = 2;
constexpr uint8_t kPrivilegeOperator = 3;
constexpr uint8_t kPrivilegeAdministrator = 4;

// The watchdog's timer use byte.
constexpr uint8_t kTimerUseDontLog = 0x80;
constexpr uint8_t kTimerUseDontStop = 0x40;
constexpr uint8_t kTimerUseSmsOs = 0x04;
// Set Watchdog Timer's request and Get Watchdog Timer's response.
constexpr uint8_t kWatchdogSetBytes = 6;
constexpr uint8_t kWatchdogGetBytes = 8;

// SEL records and their log.
constexpr uint32_t kSelRecordBytes = 16;
constexpr uint8_t kSelVersion = 0x51;
constexpr uint16_t kSelFirst = 0x0000;
constexpr uint16_t kSelLast = 0xFFFF;
constexpr uint8_t kSelSystemEvent = 0x02;

// Largest data part of a request or response that the interface's records carry.
constexpr uint8_t kIpmiMaxData = 64;

} // namespace tqvemu

#endif

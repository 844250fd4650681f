// The firmware event log: entries of the format the interface builds from an event record
// (marker 0x80 or 0x81, event byte, entry length, four zero bytes, data).
#ifndef REFMODULES_EMU_FIRMWARE_LOG_H
#define REFMODULES_EMU_FIRMWARE_LOG_H

#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/emu/controller_state.h"

#include <cstdint>

namespace tqvemu {

constexpr uint8_t kEntryVariable = 0x80;
constexpr uint8_t kEntryFixed = 0x81;
constexpr uint8_t kEntryHeaderBytes = 7;
constexpr uint8_t kFixedDataBytes = 21;
constexpr uint8_t kVariableDataMax = 24;

// True when length bytes form one well-made entry: a known marker, and an entry length byte
// that matches both the marker and length.
bool FirmwareLogEntryValid(const uint8_t* entry, uint32_t length);
// The entry an event record stands for; false for an unknown record type or more than 24 bytes
// of variable-length data.
bool FirmwareLogEntryFromRecord(const LogEventRecord& record, uint8_t* entry, uint8_t* length);
// Appends a valid entry, dropping the oldest when the log is full; the new record id.
uint32_t FirmwareLogAppend(ControllerState* state, const uint8_t* entry, uint8_t length,
                           uint32_t timestamp);
void FirmwareLogClear(ControllerState* state);

} // namespace tqvemu

#endif

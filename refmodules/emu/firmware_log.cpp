/*
 * Checks, builds and stores firmware log entries. FirmwareLogEntryFromRecord lays out an entry
 * from an event record, and FirmwareLogAppend copies it into the array in the state without
 * checking it, so its length must already be within kLogEntryMax.
 */
#include "refmodules/emu/firmware_log.h"

#include <cstring>

namespace tqvemu {

bool FirmwareLogEntryValid(const uint8_t* entry, uint32_t length) {
    if (length < kEntryHeaderBytes || length > kLogEntryMax || entry[2] != length) {
        return false;
    }
    if (entry[0] == kEntryFixed) {
        return length == kEntryHeaderBytes + kFixedDataBytes;
    }
    return entry[0] == kEntryVariable;
}

bool FirmwareLogEntryFromRecord(const LogEventRecord& record, uint8_t* entry, uint8_t* length) {
    uint8_t dataLength = 0;
    const uint8_t* data = nullptr;
    switch (record.recordType) {
    case 0:
        dataLength = record.data[0];
        data = record.data + 1;
        // Tested before any byte is written; the longest entry is then 7 + 24 = 31 bytes, exactly
        // kLogEntryMax.
        if (dataLength > kVariableDataMax) {
            return false;
        }
        entry[0] = kEntryVariable;
        break;
    case 1:
        dataLength = kFixedDataBytes;
        data = record.data;
        entry[0] = kEntryFixed;
        break;
    default:
        return false;
    }
    *length = static_cast<uint8_t>(kEntryHeaderBytes + dataLength);
    entry[1] = record.eventByte;
    entry[2] = *length;
    std::memset(entry + 3, 0, 4);
    std::memcpy(entry + kEntryHeaderBytes, data, dataLength);
    return true;
}

uint32_t FirmwareLogAppend(ControllerState* state, const uint8_t* entry, uint8_t length,
                           uint32_t timestamp) {
    if (state->logCount == kFirmwareLogCapacity) {
        // Index 0 is the oldest record, so dropping it shifts the other 255 down.
        std::memmove(state->log, state->log + 1, (kFirmwareLogCapacity - 1) * sizeof state->log[0]);
        --state->logCount;
    }
    FirmwareLogRecord& record = state->log[state->logCount++];
    record = {};
    record.recordId = state->logNextId++;
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped.
    if (state->logNextId == 0) {
        state->logNextId = 1;
    }
    record.timestamp = timestamp;
    record.length = length;
    std::memcpy(record.entry, entry, length);
    return record.recordId;
}

void FirmwareLogClear(ControllerState* state) {
    // logNextId is kept, so ids go on rising after a clear.
    state->logCount = 0;
}

} // namespace tqvemu

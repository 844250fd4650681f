// The entry points' work on their records, common to the modules that share an entry point's
// meaning: versions, host information, asset tag, shutdown requests, host control, watchdog,
// heart-beat and event records. Each answers the entry point's 16-bit result (1 done, 0
// refused); docs/modules.md describes the records.
#ifndef REFMODULES_EMU_HOST_SERVICES_H
#define REFMODULES_EMU_HOST_SERVICES_H

#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/emu/controller.h"
#include "refmodules/tqvmodules.h"

#include <cstdint>

namespace tqvemu {

// Who answers a BIOS version request (TQVBiosVersion.answeredBy).
constexpr uint8_t kAnsweredByBase = 1;
constexpr uint8_t kAnsweredByIpm = 4;

// Operations without controller state.
uint16_t ServeDriverVersion(const Controller& c, TQVDriverVersion* record);
uint16_t ServeBiosVersion(const Controller& c, uint8_t answeredBy, TQVBiosVersion* record);
uint16_t ServeHostInfoEx(const Controller& c, uint8_t* systemId, uint16_t* extendedId,
                         uint32_t* hostValue);

// Operations on the controller state (c->state loaded and advanced).
uint16_t ServeHostInfo(const Controller& c, TQVHostInfo* record);
uint16_t ServeAssetTag(Controller* c, uint32_t operation, TQVAssetTag* record);
uint16_t ServeShutdownRequest(Controller* c, uint32_t action, uint32_t delaySeconds);
uint16_t ServeHostControl(Controller* c, uint32_t operation, TQVHostControl* record);
uint16_t ServeWatchdog(Controller* c, uint32_t operation, TQVWatchdog* record);
// The record is used for TQVM_HEARTBEAT_QUERY only; value is the interval for
// TQVM_HEARTBEAT_SET.
uint16_t ServeHeartBeat(Controller* c, uint32_t operation, uint32_t value, TQVHeartBeat* record);
// Logs an event record in the firmware log; withSel also records it in the SEL as an OEM record.
uint16_t ServeLogEvent(Controller* c, const LogEventRecord* record, bool withSel);
uint16_t ServeFirmwareLogEntry(const Controller& c, uint32_t index, TQVFirmwareLogEntry* record);
uint16_t ServeFirmwareLogClear(Controller* c, uint32_t confirm);

// Records smaller than the caller claims or null are refused.
template <class T> bool Usable(const T* record) {
    return record != nullptr && record->size >= sizeof(T);
}

} // namespace tqvemu

#endif

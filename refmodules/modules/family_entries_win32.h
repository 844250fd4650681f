// The entry points that the three family modules share in meaning: host control, the
// watchdog, the heart-beat interval and event records, on the one emulated controller.
#ifndef REFMODULES_MODULES_FAMILY_ENTRIES_WIN32_H
#define REFMODULES_MODULES_FAMILY_ENTRIES_WIN32_H

#include "apilibrary/tqvexa/tqvexa.h"

#include <cstdint>

namespace tqvemu {

uint16_t HostControlEntry(uint32_t operation, uint32_t record);
uint16_t WatchdogEntry(uint32_t operation, uint32_t record);
uint16_t HeartBeatEntry(uint32_t operation, uint32_t value);
uint16_t LogEventEntry(const LogEventRecord* record, bool withSel);
uint16_t AssetTagEntry(uint32_t operation, uint32_t record);
uint16_t BiosVersionEntry(uint32_t record, uint8_t answeredBy);

} // namespace tqvemu

// The three entry points every family module exports with one meaning, each named in full so
// that a search for it finds its definition: host control, the watchdog, the heart-beat interval.
#define TQVM_FAMILY_ENTRY_POINTS(hostControl, hostWatchDogControl, driverHeartBeatInterval)        \
    extern "C" uint16_t TQVEXA_CALL hostControl(uint32_t operation, uint32_t record) {             \
        return tqvemu::HostControlEntry(operation, record);                                        \
    }                                                                                              \
    extern "C" uint16_t TQVEXA_CALL hostWatchDogControl(uint32_t operation, uint32_t record) {     \
        return tqvemu::WatchdogEntry(operation, record);                                           \
    }                                                                                              \
    extern "C" uint16_t TQVEXA_CALL driverHeartBeatInterval(uint32_t operation, uint32_t value) {  \
        return tqvemu::HeartBeatEntry(operation, value);                                           \
    }

#endif

/*
 * Turns the 32-bit arguments of the modules' exported calls into typed pointers and passes them to
 * the controller's Serve functions. Calls that need the saved state run inside WithState, which
 * holds the state lock around them; the BIOS version query uses Stateless and gets a controller
 * without state.
 */
#include "refmodules/modules/family_entries.h"
#include "refmodules/emu/host_services.h"
#include "refmodules/modules/machine_runtime.h"

namespace tqvemu {

uint16_t HostControlEntry(uint32_t operation, uint32_t record) {
    return WithState([=](Controller* c) {
        return ServeHostControl(c, operation, Pointer<TQVHostControl>(record));
    });
}

uint16_t WatchdogEntry(uint32_t operation, uint32_t record) {
    return WithState(
        [=](Controller* c) { return ServeWatchdog(c, operation, Pointer<TQVWatchdog>(record)); });
}

// The same argument goes on both as a plain number and as a record address.
uint16_t HeartBeatEntry(uint32_t operation, uint32_t value) {
    return WithState([=](Controller* c) {
        return ServeHeartBeat(c, operation, value, Pointer<TQVHeartBeat>(value));
    });
}

uint16_t LogEventEntry(const LogEventRecord* record, bool withSel) {
    return WithState([=](Controller* c) { return ServeLogEvent(c, record, withSel); });
}

uint16_t AssetTagEntry(uint32_t operation, uint32_t record) {
    return WithState(
        [=](Controller* c) { return ServeAssetTag(c, operation, Pointer<TQVAssetTag>(record)); });
}

uint16_t BiosVersionEntry(uint32_t record, uint8_t answeredBy) {
    return Stateless([=](Controller* c) {
        return ServeBiosVersion(*c, answeredBy, Pointer<TQVBiosVersion>(record));
    });
}

} // namespace tqvemu

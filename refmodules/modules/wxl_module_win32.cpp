// tqvwxl32.dll: the WXL controller: register reads and writes, its firmware log, and the family
// entry points. Its event records reach the firmware log through the base module's SMBIOS
// commands.
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/legacy_registers.h"
#include "refmodules/modules/family_entries_win32.h"
#include "refmodules/modules/machine_runtime_win32.h"

using namespace tqvemu;

extern "C" {

uint16_t TQVEXA_CALL TQVWXL3Command(uint32_t reg, uint32_t value) {
    uint32_t* word = Pointer<uint32_t>(value);
    if (word == nullptr) {
        return TQVM_REFUSED;
    }
    return WithState([=](Controller* c) { return RegisterRead(*c, reg, word); });
}

uint16_t TQVEXA_CALL TQVWXL4Command(uint32_t reg, uint32_t value) {
    return WithState([=](Controller* c) { return RegisterWrite(c, reg, value); });
}

uint16_t TQVEXA_CALL TQVWXL5Command(uint32_t index, uint32_t record) {
    return WithState([=](Controller* c) {
        return ServeFirmwareLogEntry(*c, index, Pointer<TQVFirmwareLogEntry>(record));
    });
}

uint16_t TQVEXA_CALL TQVWXL6Command(uint32_t confirm, uint32_t) {
    return WithState([=](Controller* c) { return ServeFirmwareLogClear(c, confirm); });
}

} // extern "C"

TQVM_FAMILY_ENTRY_POINTS(TQVWXLHostControl, TQVWXLHostWatchDogControl,
                         TQVWXLDriverHeartBeatInterval)

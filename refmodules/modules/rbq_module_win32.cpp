// tqvrbq32.dll: the RBQ controller: its register command, its event log, and the family entry
// points.
#include "refmodules/emu/host_services.h"
#include "refmodules/emu/legacy_registers.h"
#include "refmodules/modules/family_entries_win32.h"
#include "refmodules/modules/machine_runtime_win32.h"

using namespace tqvemu;

extern "C" {

// The upper 16 bits of the first argument select the operation and the lower 16 the register.
// value carries the address of a 32-bit word, not the word itself: a read stores into it and a
// write takes its data from it. A null address is refused for both, before WithState is entered.
uint16_t TQVEXA_CALL TQVRBQ2Command(uint32_t operationAndRegister, uint32_t value) {
    const uint32_t operation = operationAndRegister >> 16;
    const uint32_t reg = operationAndRegister & 0xFFFF;
    uint32_t* word = Pointer<uint32_t>(value);
    if (word == nullptr || operation > TQVM_RBQ2_WRITE) {
        return TQVM_REFUSED;
    }
    return WithState([=](Controller* c) {
        return operation == TQVM_RBQ2_READ ? RegisterRead(*c, reg, word)
                                           : RegisterWrite(c, reg, *word);
    });
}

uint16_t TQVEXA_CALL TQVRBQLogEvent(LogEventRecord* record) {
    return LogEventEntry(record, false);
}

} // extern "C"

TQVM_FAMILY_ENTRY_POINTS(TQVRBQHostControl, TQVRBQHostWatchDogControl,
                         TQVRBQDriverHeartBeatInterval)

// One operation's view of the emulated machine: its description and table, the controller
// state loaded for the operation, and the time it runs at.
#ifndef REFMODULES_EMU_CONTROLLER_H
#define REFMODULES_EMU_CONTROLLER_H

#include "refmodules/emu/controller_state.h"
#include "refmodules/emu/machine.h"
#include "refmodules/emu/smbios_table.h"

#include <cstdint>

namespace tqvemu {

struct Controller {
    const MachineDescription* machine;
    const SmbiosTable* table; // null when the machine's table could not be had
    ControllerState* state;   // null for operations that need none
    int64_t nowMs;            // wall-clock milliseconds since 1970
    bool changed;             // the state must be written back
};

// Brings the timers up to now: a watchdog that ran out takes its action on the emulated host
// and, unless told not to, logs its event in the SEL.
void ControllerAdvance(Controller* c);
// Carries out a host control operation (TQVM_HOST_*) on the emulated host; false for an
// unknown operation.
bool ChassisApply(Controller* c, uint8_t operation);

} // namespace tqvemu

#endif

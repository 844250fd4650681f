// Builds the SMBIOS structure table of a machine description whose table is built in.
#ifndef REFMODULES_EMU_SMBIOS_BUILDER_H
#define REFMODULES_EMU_SMBIOS_BUILDER_H

#include "brenlib/core/blcore.h"
#include "refmodules/emu/machine.h"
#include "refmodules/emu/smbios_table.h"

namespace tqvemu {

// Types 0, 1, 2, 3, 4 (one per processor), 16, 17 (one per memory device), 32, 38 (when the
// machine has an IPMI interface) and 127. BLS_OK or BLS_NO_RESOURCE.
BLStatus SmbiosTableBuild(const MachineDescription& machine, SmbiosTable* table);

} // namespace tqvemu

#endif

// The machine's own SMBIOS table, in the form the system hands it out for 'RSMB'.
#ifndef REFMODULES_MODULES_FIRMWARE_TABLE_H
#define REFMODULES_MODULES_FIRMWARE_TABLE_H

#include <cstddef>

namespace tqvemu {

// The buffer from BLMemAlloc; false when the system has no table to give.
bool ReadFirmwareTable(size_t maxBytes, char** data, size_t* size);

} // namespace tqvemu

#endif

// The base module's SMBIOS commands on a SmbiosCommandBlock: table information (1), a structure
// by type (2), the structures from a table offset (3), the firmware log's information (30), read
// (31), submit (32) and clear (33), and the RBQ4 information query (41). docs/modules.md gives
// every field.
#ifndef REFMODULES_EMU_SMBIOS_COMMANDS_H
#define REFMODULES_EMU_SMBIOS_COMMANDS_H

#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/emu/controller.h"

#include <cstdint>

namespace tqvemu {

// Turns a 32-bit address from a block into a pointer to length bytes, or null. The modules use
// the address as it is; tests map it into their own buffers.
using AddressResolver = uint8_t* (*)(uint32_t address, uint32_t length, void* context);

struct SmbiosRequestContext {
    Controller* controller; // its state may be null for codes that need none
    AddressResolver resolve;
    void* resolveContext;
};

// Codes 30 to 33 work on the controller state; the others need none.
bool SmbiosCommandNeedsState(uint32_t code);
// Performs the block's command and writes its status and reply fields.
void SmbiosCommandServe(const SmbiosRequestContext& context, SmbiosCommandBlock* block);

// The maker's PCI vendor identifier, which the RBQ4 query names.
constexpr uint16_t kMakerVendorId = 0x1D7A;

} // namespace tqvemu

#endif

// The register interface of the WXL and RBQ controllers (TQVM_REG_*), on the same emulated
// controller the other entry points act on.
#ifndef REFMODULES_EMU_LEGACY_REGISTERS_H
#define REFMODULES_EMU_LEGACY_REGISTERS_H

#include "refmodules/emu/controller.h"

#include <cstdint>

namespace tqvemu {

// 1 with *value, or 0 for an unknown register.
uint16_t RegisterRead(const Controller& c, uint32_t reg, uint32_t* value);
// 1, or 0 for a register that cannot be written or a value out of range.
uint16_t RegisterWrite(Controller* c, uint32_t reg, uint32_t value);

} // namespace tqvemu

#endif

// The System Event Log: 16-byte records with 16-bit record ids, as IPMI defines it.
#ifndef REFMODULES_EMU_SEL_H
#define REFMODULES_EMU_SEL_H

#include "refmodules/emu/controller_state.h"
#include "refmodules/emu/ipmi_codes.h"

#include <cstdint>

namespace tqvemu {

// Adds a record (its own record id bytes are ignored); types 0x02 and 0xC0-0xDF get the
// timestamp. 0 with *id, or 0xC4 when the log is full.
uint8_t SelAdd(ControllerState* state, const uint8_t* record, uint32_t timestamp, uint16_t* id);
// The record with this id (0x0000 the first, 0xFFFF the last); false when there is none.
bool SelFind(const ControllerState& state, uint16_t id, uint32_t* index);
// The id after the record at index, 0xFFFF after the last.
uint16_t SelNextId(const ControllerState& state, uint32_t index);
inline uint16_t SelRecordId(const ControllerState& state, uint32_t index) {
    return static_cast<uint16_t>(state.sel[index][0] | state.sel[index][1] << 8);
}
void SelClear(ControllerState* state, uint32_t timestamp);
// A new reservation, which cancels the one before; never 0.
uint16_t SelReserve(ControllerState* state);

// A system event record from the controller itself (generator 0x20).
struct SelEvent {
    uint8_t sensorType;
    uint8_t sensorNumber;
    uint8_t eventType; // bit 7: deassertion
    uint8_t data[3];
};
uint8_t SelAddEvent(ControllerState* state, const SelEvent& event, uint8_t generator,
                    uint32_t timestamp);

} // namespace tqvemu

#endif

/*
 * Builds the starting state by zeroing everything, then setting the fields whose "none" or first
 * value is not zero.
 */
#include "refmodules/emu/controller_state.h"

#include <cstring>

namespace tqvemu {

void ControllerStateInit(ControllerState* state) {
    std::memset(state, 0, sizeof *state);
    state->watchdog.lastExpiryAction = 0xFF;
    state->chassis.powerOn = 1;
    state->chassis.lastControl = 0xFF;
    state->selNextId = 1;
    state->selLastAdd = 0xFFFFFFFFu;
    state->selLastErase = 0xFFFFFFFFu;
    state->logNextId = 1;
}

} // namespace tqvemu

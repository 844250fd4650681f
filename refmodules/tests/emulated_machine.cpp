/*
 * Builds an emulated controller from a description and runs IPMI commands on it under a clock that
 * moves only when told. The constructor parses the text, builds the SMBIOS table, initialises the
 * state and links them by pointer into the controller, on which the other methods act.
 */
#include "refmodules/tests/emulated_machine.h"
#include "refmodules/emu/smbios_builder.h"

#include <cstring>
#include <stdexcept>

namespace tqvtest {

EmulatedMachine::EmulatedMachine(const char* description) : state(new tqvemu::ControllerState) {
    const char* text = description != nullptr ? description : tqvemu::DefaultMachineText();
    tqvemu::DescriptionProblem problem = {};
    if (tqvemu::MachineDescriptionParse(text, std::strlen(text), &machine, &problem) != BLS_OK ||
        tqvemu::SmbiosTableBuild(machine, &table) != BLS_OK) {
        // Thrown so that no test goes on with a half-built machine.
        throw std::runtime_error("test machine description does not build");
    }
    tqvemu::ControllerStateInit(state.get());
    controller = {&machine, &table, state.get(), kStartMs, false};
}

EmulatedMachine::~EmulatedMachine() {
    tqvemu::SmbiosTableFree(&table);
}

void EmulatedMachine::Advance(int64_t ms) {
    controller.nowMs += ms;
    tqvemu::ControllerAdvance(&controller);
}

tqvemu::IpmiResponse EmulatedMachine::Ipmi(uint8_t netFn, uint8_t command,
                                           std::vector<uint8_t> data) {
    // The request only points at the bytes; data stays alive until the call returns.
    const tqvemu::IpmiRequest request = {netFn, 0, command, data.data(),
                                         static_cast<uint8_t>(data.size())};
    tqvemu::IpmiResponse response = {};
    tqvemu::IpmiExecute(&controller, request, &response);
    return response;
}

} // namespace tqvtest

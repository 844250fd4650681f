// An emulated machine for tests of the controller: a description, its built table, a fresh
// controller state and a clock the test moves.
#ifndef REFMODULES_TESTS_EMULATED_MACHINE_H
#define REFMODULES_TESTS_EMULATED_MACHINE_H

#include "refmodules/emu/controller.h"
#include "refmodules/emu/ipmi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tqvtest {

constexpr int64_t kStartMs = 1700000000000; // 2023-11-14 22:13:20 UTC

class EmulatedMachine {
public:
    explicit EmulatedMachine(const char* description = nullptr);
    ~EmulatedMachine();
    EmulatedMachine(const EmulatedMachine&) = delete;
    EmulatedMachine& operator=(const EmulatedMachine&) = delete;

    // Moves the clock on and runs the timers, as every operation on the state does first.
    void Advance(int64_t ms);
    tqvemu::IpmiResponse Ipmi(uint8_t netFn, uint8_t command, std::vector<uint8_t> data = {});

    tqvemu::MachineDescription machine = {};
    tqvemu::SmbiosTable table = {};
    std::unique_ptr<tqvemu::ControllerState> state;
    tqvemu::Controller controller = {};
};

} // namespace tqvtest

#endif

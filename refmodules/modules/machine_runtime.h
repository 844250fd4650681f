// The modules' hold on the machine they emulate: the machine description chosen by the
// environment (or the built-in default), its SMBIOS table, and the state file that operations
// load and store under a cross-process lock. The tool uses the same code to explain what is
// wrong with a description or state file.
#ifndef REFMODULES_MODULES_MACHINE_RUNTIME_H
#define REFMODULES_MODULES_MACHINE_RUNTIME_H

#include "refmodules/emu/controller.h"

#include <cstddef>
#include <cstdint>

namespace tqvemu {

constexpr size_t kWidePathChars = 1024;
constexpr size_t kMessageBytes = 512;

struct LoadedMachine {
    MachineDescription description;
    SmbiosTable table;
    bool builtinDefault;                     // no description file was named
    wchar_t descriptionPath[kWidePathChars]; // empty for the default machine
    wchar_t tablePath[kWidePathChars];       // for a table file
    wchar_t statePath[kWidePathChars];
    wchar_t lockPath[kWidePathChars];
};

// Loads the machine that the environment names (TQVEXA_MACHINE), or the default machine when it
// names none; the state file is TQVEXA_STATE, "<description>.state", or the default machine's.
// BLS_OK, or a failure status with a one-line message ("<file>: line 3: unknown key 'x'").
BLStatus LoadMachineFromEnvironment(LoadedMachine* machine, char* message, size_t size);
void FreeMachine(LoadedMachine* machine);

// The machine of this module, loaded once on first use; null when it cannot be loaded.
const LoadedMachine* ThisMachine();
// Frees it again when the module is unloaded.
void ReleaseThisMachine();

// Wall-clock milliseconds since 1970.
int64_t WallClockMs();

// An operation on the controller: its entry point's result.
using ControllerOperation = uint16_t (*)(Controller* controller, void* context);

// Runs an operation that needs no controller state; 0 when the machine cannot be loaded.
uint16_t RunStateless(ControllerOperation operation, void* context);
// Loads the state under the lock, brings it up to now, runs the operation and stores the state
// when it changed; 0 when the machine or its state cannot be had (or stored).
uint16_t RunWithState(ControllerOperation operation, void* context);

// Reads and decodes the state file under the lock; BLS_OK, or a failure with a message.
BLStatus CheckStateFile(const LoadedMachine& machine, char* message, size_t size);

// Calls fn(Controller*) through the function-pointer interfaces above.
template <class Fn> uint16_t Stateless(Fn fn) {
    return RunStateless(
        [](Controller* c, void* f) -> uint16_t { return (*static_cast<Fn*>(f))(c); }, &fn);
}
template <class Fn> uint16_t WithState(Fn fn) {
    return RunWithState(
        [](Controller* c, void* f) -> uint16_t { return (*static_cast<Fn*>(f))(c); }, &fn);
}

// A 32-bit argument that carries an address.
template <class T> T* Pointer(uint32_t address) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

} // namespace tqvemu

#endif

// A test module DLL's platform: the machine's address comes through the environment variable
// "TQVTEST_MACHINE" of the process that loaded it.
#include "apilibrary/tqvexa/tests/modules/testmodule_os.h"

#include <windows.h>

#include <cstdlib>

namespace tqvtest {

TestMachine* Machine() {
    char text[32];
    const DWORD length = GetEnvironmentVariableA(TQVTEST_MACHINE_VARIABLE, text, sizeof text);
    if (length == 0 || length >= sizeof text) {
        return nullptr;
    }
    auto* machine = reinterpret_cast<TestMachine*>(std::strtoul(text, nullptr, 16));
    return machine != nullptr && machine->magic == TQVTEST_MAGIC ? machine : nullptr;
}

uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

void SleepMs(uint32_t milliseconds) {
    Sleep(milliseconds);
}

} // namespace tqvtest

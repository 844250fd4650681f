// What a test module needs from its platform: the test's machine, the calling thread's id and a
// sleep. A module DLL finds the machine through the environment (testmodule_win32.cpp); the
// native fake modules live in the test program, which names it directly (dll_fixture_native.cpp).
#ifndef APILIBRARY_TQVEXA_TESTS_MODULES_TESTMODULE_OS_H
#define APILIBRARY_TQVEXA_TESTS_MODULES_TESTMODULE_OS_H

#include "apilibrary/tqvexa/tests/modules/testmachine.h"

#include <cstddef>

namespace tqvtest {

// One of the module's entry points by name, for a loader that cannot read a DLL's exports.
struct TestEntryPoint {
    const char* name;
    void (*address)(void);
};
const TestEntryPoint* TestModuleEntryPoints(size_t* count);

TestMachine* Machine(); // null when no test has published one
uint32_t CurrentThreadId();
void SleepMs(uint32_t milliseconds);

} // namespace tqvtest

#endif

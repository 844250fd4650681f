// The operating-system handles the test process holds, for tests that show a failure path
// leaves none behind: counted on Windows (os_handles_win32.cpp); the native stand-ins of the
// lock and the loader take none (os_handles_native.cpp).
#ifndef APILIBRARY_TQVEXA_TESTS_OS_HANDLES_H
#define APILIBRARY_TQVEXA_TESTS_OS_HANDLES_H

#include <cstdint>

uint32_t OsHandleCount();

#endif

// Counts the process's open handles, for tests that show nothing is left behind.
#ifndef TESTS_SUPPORT_HANDLES_H
#define TESTS_SUPPORT_HANDLES_H

#include <cstdint>

#ifdef _WIN32
#include <windows.h>

namespace bltest {

// Wine's GetProcessHandleCount answers 0, so open handles are counted by probing: the system
// hands out the lowest free handle value (a multiple of 4), so the open ones lie close together
// and a long run of unused values ends the table.
inline DWORD OpenHandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
        return count;
    }
    constexpr int kEndOfTable = 256;
    int unused = 0;
    for (uintptr_t value = 4; unused < kEndOfTable; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            unused = 0;
        } else {
            ++unused;
        }
    }
    return count;
}

} // namespace bltest
#else
namespace bltest {

// The native stand-ins hold no system handles; LeakSanitizer watches their records instead.
inline uint32_t OpenHandleCount() {
    return 0;
}

} // namespace bltest
#endif

#endif

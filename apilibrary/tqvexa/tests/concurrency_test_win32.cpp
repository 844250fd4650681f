// The abandoned dispatch lock: Windows only, since a native thread cannot be ended from outside
// and so the native stand-in lock is never left abandoned.
#include "apilibrary/tqvexa/tests/concurrency_fixture.h"

#include <windows.h>

namespace tqvtest {
namespace {

DWORD WINAPI CallHostControl(void* api) {
    static_cast<Api*>(api)->ZYRHostControl(kVexa, 1, 2);
    return 0;
}

// A caller terminated inside a module call leaves the dispatch lock abandoned: the next call
// takes it over instead of waiting for ever.
TEST_F(ConcurrencyTest, ACallerTerminatedInsideAModuleCallLeavesTheLockToTheNext) {
    OpenFamily(TQVEXA_FAMILY_RBQ);
    machine->delayMs[TE_TQVRBQHostControl] = 60000;
    HANDLE caller = CreateThread(nullptr, 0, CallHostControl, &api, 0, nullptr);
    ASSERT_NE(nullptr, caller);
    WaitUntilRunning(machine.get(), TE_TQVRBQHostControl);
    TerminateThread(caller, 1);
    WaitForSingleObject(caller, INFINITE);
    CloseHandle(caller);
    machine->delayMs[TE_TQVRBQHostControl] = 0;
    const auto start = Clock::now();
    EXPECT_EQ(100 + TE_TQVBASHostInfo, api.ZYRHostInfo(kVexa, 3));
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(100 + TE_TQVRBQHostControl, api.ZYRHostControl(kVexa, 1, 2))
        << "and the lock works on";
}

} // namespace
} // namespace tqvtest

// One acquire and release of an unnamed MutexObject against the bare operating-system mutex.
#include "brenlib/sync/blmutex.h"
#include "tests/support/timing.h"

#include <windows.h>

int main() {
    MutexObject* mutex = BLMutexCreate(nullptr);
    HANDLE bare = CreateMutexW(nullptr, FALSE, nullptr);
    const bltest::Timing ours = bltest::Measure([&] {
        BLMutexAcquire(mutex, BL_WAIT_FOREVER);
        BLMutexRelease(mutex);
    });
    const bltest::Timing os = bltest::Measure([&] {
        WaitForSingleObject(bare, INFINITE);
        ReleaseMutex(bare);
    });
    bltest::Report("MutexObject acquire+release", ours);
    bltest::Report("WaitForSingleObject+ReleaseMutex", os);
    bltest::ReportRatio("MutexObject / bare mutex", ours, os);
    CloseHandle(bare);
    BLMutexDestroy(mutex);
    return 0;
}

// The native build's stand-in for the file lock of a log path: the lock is a named system object,
// which the native build does not have, so a take answers that no lock can be made and nothing is
// ever kept. It lets the size-limit registry, whose stop closes the kept locks, run natively.
#include "brenlib/log/bleventlog.h"

extern "C" {

BLStatus BLLogFileLockTake(const char* path, BLLogFileLock* lock) {
    (void)path;
    *lock = BLLogFileLock{nullptr, 0};
    return BLS_NO_RESOURCE;
}

void BLLogFileLockGive(BLLogFileLock* lock) {
    (void)lock;
}

void BLLogFileLocksClose(void) {}

} // extern "C"

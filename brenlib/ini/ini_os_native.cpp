// The INI service's calls in the native build, which has no named objects: a lock that always
// succeeds (one process, and tests run one at a time) and stdio writes.
#include "brenlib/ini/ini_os.h"

namespace {

// One record stands for every lock: nothing is behind it.
constinit MutexObject g_lock = {};

MutexObject* CreateLock(const char* name) {
    return name != nullptr ? &g_lock : nullptr;
}

BLStatus AcquireLock(MutexObject*, uint32_t, uint16_t) {
    return BLS_OK;
}

void ReleaseLock(MutexObject*) {}

int32_t WriteStream(FILE* stream, const char* text, uint32_t length) {
    return fwrite(text, 1, length, stream) == length ? 0 : -1;
}

int32_t CommitStream(FILE* stream) {
    return fflush(stream) == 0 ? 0 : -1;
}

constinit BLIniOsCalls g_os = {
    CreateLock, AcquireLock, ReleaseLock, ReleaseLock, WriteStream, CommitStream,
};

} // namespace

BLIniOsCalls* BLIniOs() {
    return &g_os;
}

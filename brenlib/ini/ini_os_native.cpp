// The INI service's calls in the native build, which has no named objects: the path as given
// (there is no working directory to resolve it against), a lock that always succeeds (one
// process, and tests run one at a time), stdio writes and LF line ends.
#include "brenlib/ini/ini_os.h"
#include "brenlib/ini/ini_stdio.h"

#include <string.h>

namespace {

// One record stands for every lock: nothing is behind it.
constinit MutexObject g_lock = {};

uint32_t FullPath(const char* path, char* out, uint32_t capacity) {
    const size_t length = strlen(path);
    if (length + 1 > capacity) {
        return 0;
    }
    memcpy(out, path, length + 1);
    return static_cast<uint32_t>(length);
}

MutexObject* CreateLock(const char* name) {
    return name != nullptr ? &g_lock : nullptr;
}

BLStatus AcquireLock(MutexObject*, uint32_t, uint16_t) {
    return BLS_OK;
}

void ReleaseLock(MutexObject*) {}

int32_t CommitStream(FILE* stream) {
    return fflush(stream) == 0 ? 0 : -1;
}

constinit BLIniOsCalls g_os = {
    FullPath,     CreateLock, AcquireLock, ReleaseLock, ReleaseLock, blini::WriteAllToStream,
    CommitStream, "\n",
};

} // namespace

BLIniOsCalls* BLIniOs(void) {
    return &g_os;
}

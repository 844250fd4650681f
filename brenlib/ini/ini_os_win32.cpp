// The INI service's calls on Windows: the named read-write lock and the runtime's commit.
#include "brenlib/ini/ini_os.h"

#include <io.h>

namespace {

int32_t WriteStream(FILE* stream, const char* text, uint32_t length) {
    return fwrite(text, 1, length, stream) == length ? 0 : -1;
}

int32_t CommitStream(FILE* stream) {
    return fflush(stream) == 0 && _commit(_fileno(stream)) == 0 ? 0 : -1;
}

constinit BLIniOsCalls g_os = {
    BLRWLockCreate, BLRWLockAcquire, BLRWLockRelease, BLRWLockDestroy, WriteStream, CommitStream,
};

} // namespace

BLIniOsCalls* BLIniOs() {
    return &g_os;
}

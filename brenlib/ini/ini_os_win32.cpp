// The INI service's calls on Windows: full paths, the named read-write lock, the runtime's
// commit and CR LF line ends.
#include "brenlib/ini/ini_os.h"
#include "brenlib/ini/ini_stdio.h"

#include <windows.h>

#include <io.h>
#include <string.h>

namespace {

// GetFullPathNameA: relative to the working directory, "." and ".." resolved, "/" made "\".
uint32_t FullPath(const char* path, char* out, uint32_t capacity) {
    const DWORD length = GetFullPathNameA(path, capacity, out, nullptr);
    return length < capacity ? static_cast<uint32_t>(length) : 0;
}

// File names compare without regard to letter case: the lock is named after the full path in
// upper case.
MutexObject* CreateLock(const char* fullPath) {
    char name[MAX_PATH];
    const size_t length = strlen(fullPath);
    if (length >= sizeof name) {
        return nullptr;
    }
    memcpy(name, fullPath, length + 1);
    CharUpperBuffA(name, static_cast<DWORD>(length));
    return BLRWLockCreate(name);
}

int32_t CommitStream(FILE* stream) {
    return fflush(stream) == 0 && _commit(_fileno(stream)) == 0 ? 0 : -1;
}

constinit BLIniOsCalls g_os = {
    FullPath,        CreateLock,      BLRWLockAcquire,
    BLRWLockRelease, BLRWLockDestroy, blini::WriteAllToStream,
    CommitStream,    "\r\n",
};

} // namespace

BLIniOsCalls* BLIniOs(void) {
    return &g_os;
}

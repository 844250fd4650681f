// The native build's stand-ins: no file system at all, for tests that install their own files.
#include "brenlib/fileutil/fileutil_os.h"

#include <errno.h>

namespace {

// Gives each slot of the call table a function that ignores its arguments and returns that slot's
// failure value, so callers take their error paths until a test replaces entries through the
// pointer BLFileUtilOs returns.
FILE* NoStream(const char*, const char*) {
    return nullptr;
}

int32_t NoClose(FILE*) {
    return -1;
}

int32_t NoStatus(const char*, struct stat*) {
    return -1;
}

int32_t NoMode(const char*, uint32_t) {
    return -1;
}

int32_t NoRename(const char*, const char*) {
    return -1;
}

int32_t NoPath(const char*) {
    return -1;
}

// Zero means no here; -1 would make BLEnsureDirectory report success.
int32_t NotADirectory(const char*) {
    return 0;
}

BLStatus NoDirectory(const char*) {
    return BLS_NOT_FOUND;
}

int32_t NoName(char*, uint32_t) {
    return EINVAL;
}

int32_t NoWrite(FILE*, const void*, uint32_t) {
    return -1;
}

uint32_t NoRead(FILE*, void*, uint32_t) {
    return 0;
}

int32_t NoCommit(FILE*) {
    return -1;
}

int32_t NoResize(FILE*, uint32_t) {
    return -1;
}

// Entries follow the member order of BLFileUtilOsCalls; NoPath serves both deleteFile and
// createDirectory.
constinit BLFileUtilOsCalls g_os = {
    NoStream,      NoClose,     NoStatus, NoMode,  NoRename, NoPath,   NoPath,
    NotADirectory, NoDirectory, NoName,   NoWrite, NoRead,   NoCommit, NoResize,
};

} // namespace

extern "C" BLFileUtilOsCalls* BLFileUtilOs(void) {
    return &g_os;
}

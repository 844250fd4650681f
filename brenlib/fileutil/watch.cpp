// A watch on one file's modification time.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/text/bltext.h"

#include <sys/stat.h>

namespace {

bool ModificationTime(const char* path, int64_t* modified) {
    struct stat status = {};
    if (BLFileUtilOs()->fileStatus(path, &status) != 0) {
        return false;
    }
    *modified = static_cast<int64_t>(status.st_mtime);
    return true;
}

} // namespace

extern "C" {

FileWatch* BLFileWatchOpen(const char* path) {
    int64_t modified = 0;
    if (path == nullptr || !ModificationTime(path, &modified)) {
        return nullptr;
    }
    auto* watch = static_cast<FileWatch*>(BLMemAlloc(sizeof(FileWatch)));
    if (watch == nullptr) {
        return nullptr;
    }
    // The watch keeps its own copy, so the caller's string need not outlive this call.
    watch->path = BLStrDup(path);
    if (watch->path == nullptr) {
        BLMemFree(watch);
        return nullptr;
    }
    watch->modified = modified;
    return watch;
}

// A file whose status can't be read answers 0 and leaves the stored time alone, so a file that
// vanishes and returns with another time is still reported. Any difference counts, an older time
// included.
uint16_t BLFileWatchChanged(FileWatch* watch) {
    int64_t modified = 0;
    if (watch == nullptr || !ModificationTime(watch->path, &modified) ||
        modified == watch->modified) {
        return 0;
    }
    // Reports each change once: opened at time 100, calls that read 100, 105 and 105 answer 0, 1
    // and 0.
    watch->modified = modified;
    return 1;
}

void BLFileWatchClose(FileWatch* watch) {
    if (watch == nullptr) {
        return;
    }
    BLMemFree(watch->path);
    BLMemFree(watch);
}

} // extern "C"

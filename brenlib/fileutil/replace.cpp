// Backup names and the replacement of a file by a newly written one.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"

#include <string.h>

namespace {

constexpr char kBackupExtension[] = "bak";

char* CopyWithSuffix(const char* path, size_t kept, const char* suffix) {
    const size_t suffixSize = strlen(suffix) + 1;
    char* name = static_cast<char*>(BLMemAlloc(kept + suffixSize));
    if (name == nullptr) {
        return nullptr;
    }
    memcpy(name, path, kept);
    memcpy(name + kept, suffix, suffixSize);
    return name;
}

} // namespace

namespace blfileutil {

BLStatus ReplaceThrough(const char* path, const char* newPath, const char* backup) {
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    const uint32_t mode = BLFileMode(path, BL_FILE_MODE_MASK);
    if (os->renameFile(path, backup) != 0) {
        return BLS_FAILED;
    }
    if (os->renameFile(newPath, path) != 0) {
        // The old content stays under the backup name, where the next writer finds it.
        return BLS_EXISTS;
    }
    (void)os->setMode(path, mode);
    // The backup carries the old file's bits; a read-only one cannot be deleted until it is
    // writable again, and left behind it would block every later replacement.
    if ((mode & BL_FILE_MODE_WRITE) == 0) {
        (void)os->setMode(backup, BL_FILE_MODE_MASK);
    }
    return os->deleteFile(backup) == 0 ? BLS_OK : BLS_REMOVE_FAILED;
}

} // namespace blfileutil

extern "C" {

// Never cut short: a shortened long path could be another file's backup name.
char* BLBackupName(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    // The last "." of the whole path, even one in a directory name, starts the extension.
    const char* dot = strrchr(path, '.');
    if (dot == nullptr) {
        return CopyWithSuffix(path, strlen(path), ".bak");
    }
    return CopyWithSuffix(path, static_cast<size_t>(dot - path) + 1, kBackupExtension);
}

BLStatus BLReplaceFile(const char* path, const char* newPath) {
    if (path == nullptr || newPath == nullptr) {
        return BLS_INVALID_PARAM;
    }
    char* backup = BLBackupName(path);
    if (backup == nullptr) {
        return BLS_NO_RESOURCE;
    }
    const BLStatus status = blfileutil::ReplaceThrough(path, newPath, backup);
    BLMemFree(backup);
    return status;
}

} // extern "C"

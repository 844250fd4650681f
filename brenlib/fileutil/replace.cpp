// Backup names and the replacement of a file by a newly written one.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/blfileutil_os.h"

#include <string.h>

namespace {

// Backup names keep within the classic 256-byte path buffer.
constexpr size_t kBackupBufferSize = 256;
constexpr size_t kKeptOfLongPath = kBackupBufferSize - 4;
constexpr char kBackupExtension[] = "bak";

char* CopyWithSuffix(const char* path, size_t kept, const char* suffix, size_t bufferSize) {
    char* name = static_cast<char*>(BLMemAlloc(bufferSize));
    if (name == nullptr) {
        return nullptr;
    }
    memcpy(name, path, kept);
    strcpy(name + kept, suffix);
    return name;
}

} // namespace

extern "C" {

char* BLBackupName(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const size_t length = strlen(path);
    if (length + 4 > kBackupBufferSize) {
        return CopyWithSuffix(path, kKeptOfLongPath, kBackupExtension, kBackupBufferSize);
    }
    // The last "." of the whole path, even one in a directory name, starts the extension.
    const char* dot = strrchr(path, '.');
    if (dot == nullptr) {
        return CopyWithSuffix(path, length, ".bak", length + 5);
    }
    return CopyWithSuffix(path, static_cast<size_t>(dot - path) + 1, kBackupExtension, length + 4);
}

BLStatus BLReplaceFile(const char* path, const char* newPath) {
    if (path == nullptr || newPath == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    const uint32_t mode = BLFileMode(path, BL_FILE_MODE_MASK);
    char* backup = BLBackupName(path);
    if (backup == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = BLS_OK;
    if (os->renameFile(path, backup) != 0) {
        status = BLS_FAILED;
    } else if (os->renameFile(newPath, path) != 0) {
        // The old content stays under the backup name, where the next writer finds it.
        status = BLS_EXISTS;
    } else {
        (void)os->setMode(path, mode);
        // The backup carries the old file's bits; a read-only one cannot be deleted until it is
        // writable again, and left behind it would block every later replacement.
        if ((mode & BL_FILE_MODE_WRITE) == 0) {
            (void)os->setMode(backup, BL_FILE_MODE_MASK);
        }
        if (os->deleteFile(backup) != 0) {
            status = BLS_REMOVE_FAILED;
        }
    }
    BLMemFree(backup);
    return status;
}

} // extern "C"

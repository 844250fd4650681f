// Where the logs live and what happens to a log file as a whole: category names, paths, backup
// names, the directory, the file lock, rotation, backup, deletion and the read-only attribute.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/paths/blpaths.h"

#include <cstdio>
#include <cstring>
#include <io.h>
#include <sys/stat.h>

namespace {

// Turns a set of log targets into a file path and then acts on that file as a whole. BLGetLogPath
// builds the path and BLMakeBackupName derives the name next to it, while backup, rotation and
// deletion take the path's lock before they move or remove anything. BLBackUpLog and
// BLRotateLogIfFull both end in BackUpUnderLock, where a null rotated pointer means an
// unconditional move. The writability pair takes no lock: one call reads mode bits that the other
// can put back.
constexpr uint32_t kInstallPathSize = 239u;

const char* const kCategoryNames[] = {"Corvex Hub",     "Sondarium Service", "Dunmere Service",
                                      "Coldry Service", "Brisvane",          "Alvetra"};

// The XML bit wins when both file bits are set, so a caller that needs both paths asks once per
// bit.
const char* LogFileName(uint8_t targets) {
    return (targets & BL_LOG_XML) != 0 ? "tqsys32.xml" : "tqsys32.log";
}

// A missing file is never full.
bool IsFull(const char* path, uint32_t limit, uint32_t estimate) {
    uint32_t size = 0;
    // Reaching the limit counts as full: 900 bytes with an estimate of 100 against a limit of 1000
    // rotates. BLRotateLogIfFull must keep the matching test, or its first check and this one
    // would disagree.
    return BLFileSize(path, &size) == BLS_OK && size + estimate >= limit;
}

// Moves the log to its backup name under the file lock. With a limit, the size is checked again
// once the lock is held: another writer may have rotated the file since the first check, and
// moving its fresh file would replace the full log's backup.
BLStatus BackUpUnderLock(const char* path, uint32_t limit, uint32_t estimate, uint16_t* rotated) {
    char backup[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof backup;
    const BLStatus named = BLMakeBackupName(path, backup, &size);
    if (named != BLS_OK) {
        return named;
    }
    MutexObject* lock = nullptr;
    const BLStatus locked = BLLogFileLockTake(path, &lock);
    if (locked != BLS_OK) {
        return locked;
    }
    BLStatus moved = BLS_OK;
    // Without a rotated pointer the limit and estimate are ignored. If another writer has already
    // rotated, the move is skipped and the result is still BLS_OK, with *rotated left at 0.
    if (rotated == nullptr || IsFull(path, limit, estimate)) {
        (void)std::remove(backup);
        // On Windows rename refuses an existing target, so the old backup has to go first. A
        // failed removal is ignored because there may be no backup yet; if one is still in the
        // way, the rename reports it.
        moved = std::rename(path, backup) == 0 ? BLS_OK : BLS_FAILED;
        if (moved == BLS_OK && rotated != nullptr) {
            *rotated = 1;
        }
    }
    BLLogFileLockGive(lock);
    return moved;
}

} // namespace

extern "C" {

const char* BLLogCategoryName(uint16_t category) {
    // Categories count from 1: with six names, 1 to 6 are valid and 0 or 7 gives null.
    if (category < 1 || category > sizeof kCategoryNames / sizeof kCategoryNames[0]) {
        return nullptr;
    }
    return kCategoryNames[category - 1];
}

BLStatus BLGetLogPath(uint8_t targets, char* buffer, uint32_t* size) {
    if ((targets & (BL_LOG_TEXT | BL_LOG_XML)) == 0 && (targets & BL_LOG_OS) == 0) {
        return BLS_BAD_ARGUMENT;
    }
    // The system log has no file, so its bit outranks the file bits even when they are set
    // together.
    if ((targets & BL_LOG_OS) != 0) {
        return BLS_NOT_APPLICABLE;
    }
    if (buffer == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    // The full BL_LOG_PATH_SIZE is demanded even for a short path, so the needed size can be told
    // before the install path is looked up.
    if (*size < BL_LOG_PATH_SIZE) {
        *size = BL_LOG_PATH_SIZE;
        return BLS_BUFFER_TOO_SMALL;
    }
    char root[kInstallPathSize];
    uint32_t rootSize = sizeof root;
    const BLStatus found = BLInstallPathGet(BL_LOG_PRODUCT_ID, BL_PATH_LOGROOT, root, &rootSize);
    if (found != BLS_OK) {
        return found;
    }
    const int length =
        std::snprintf(buffer, BL_LOG_PATH_SIZE, "%s\\log\\%s", root, LogFileName(targets));
    // snprintf returns the length it wanted, so a value equal to the buffer size already means a
    // cut path. The buffer is emptied so that the cut path cannot be used by mistake.
    if (length < 0 || static_cast<uint32_t>(length) >= BL_LOG_PATH_SIZE) {
        buffer[0] = '\0';
        return BLS_BUFFER_TOO_SMALL;
    }
    *size = static_cast<uint32_t>(length) + 1;
    return BLS_OK;
}

BLStatus BLMakeBackupName(const char* path, char* buffer, uint32_t* size) {
    if (path == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const size_t length = std::strlen(path);
    if (length < 2) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t needed = static_cast<uint32_t>(length) + 1;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return BLS_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, path, needed);
    buffer[length - 1] = '_';
    *size = needed;
    return BLS_OK;
}

BLStatus BLGetLogBackupPath(uint8_t targets, char* buffer, uint32_t* size) {
    char path[BL_LOG_PATH_SIZE];
    uint32_t pathSize = sizeof path;
    const BLStatus found = BLGetLogPath(targets, path, &pathSize);
    if (found != BLS_OK) {
        return found;
    }
    return BLMakeBackupName(path, buffer, size);
}

BLStatus BLEnsureLogDirectory(const char* path) {
    if (path == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const char* slash = std::strrchr(path, '\\');
    // A bare file name, or one directly under a leading backslash, has no directory to create.
    if (slash == nullptr || slash == path) {
        return BLS_OK;
    }
    const size_t length = static_cast<size_t>(slash - path);
    if (length >= BL_LOG_PATH_SIZE) {
        return BLS_FAILED;
    }
    auto* directory = static_cast<char*>(BLMemAlloc(length + 1));
    if (directory == nullptr) {
        return BLS_NO_RESOURCE;
    }
    std::memcpy(directory, path, length);
    directory[length] = '\0';
    const BLStatus made = BLEnsureDirectory(directory);
    BLMemFree(directory);
    return made == BLS_OK ? BLS_OK : BLS_FAILED;
}

BLStatus BLLogFileLockTake(const char* path, MutexObject** lock) {
    *lock = nullptr;
    MutexObject* created = BLRWLockCreate(path);
    if (created == nullptr) {
        return BLS_NO_RESOURCE;
    }
    const BLStatus acquired = BLRWLockAcquire(created, BL_RWLOCK_WRITE, 1);
    if (acquired != BLS_OK) {
        // A lock that was created but not acquired is destroyed here, since the caller gets null
        // and has nothing to give back.
        BLRWLockDestroy(created);
        return acquired;
    }
    *lock = created;
    return BLS_OK;
}

void BLLogFileLockGive(MutexObject* lock) {
    if (lock != nullptr) {
        BLRWLockRelease(lock);
        BLRWLockDestroy(lock);
    }
}

BLStatus BLBackUpLog(const char* path) {
    return BackUpUnderLock(path, 0, 0, nullptr);
}

BLStatus BLDeleteLog(const char* path) {
    if (path == nullptr) {
        return BLS_INVALID_PARAM;
    }
    MutexObject* lock = nullptr;
    const BLStatus locked = BLLogFileLockTake(path, &lock);
    if (locked != BLS_OK) {
        return locked;
    }
    // Removing a file that does not exist counts as a failure.
    const BLStatus deleted = std::remove(path) == 0 ? BLS_OK : BLS_FAILED;
    BLLogFileLockGive(lock);
    return deleted;
}

BLStatus BLRotateLogIfFull(const char* path, uint32_t limit, uint32_t estimate, uint16_t* rotated) {
    *rotated = 0;
    uint32_t size = 0;
    // This first look runs without the lock, so a log with room left costs no lock here. A file
    // whose size cannot be read is an error, not an empty log.
    if (BLFileSize(path, &size) != BLS_OK) {
        return BLS_FAILED;
    }
    if (size + estimate < limit) {
        return BLS_OK;
    }
    return BackUpUnderLock(path, limit, estimate, rotated);
}

uint32_t BLLogNoteWritability(const char* path) {
    return BLFileMode(path, BL_FILE_MODE_MASK) & BL_FILE_MODE_MASK;
}

BLStatus BLLogApplyWritability(const char* path, uint32_t mode) {
    // Any mode without the write bit makes the file read-only; the other bits have no influence.
    const int permission = (mode & BL_FILE_MODE_WRITE) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    return _chmod(path, permission) == 0 ? BLS_OK : BLS_FAILED;
}

} // extern "C"

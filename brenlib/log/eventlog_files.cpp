// Where the logs live and what happens to a log file as a whole: category names, paths, backup
// names, the directory, the file lock, rotation, backup, deletion and the read-only attribute.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/log/bleventlog.h"
#include "brenlib/paths/blpaths.h"

#include <cstdio>
#include <cstring>

namespace {

// Leaves room for the rest of the path: at most 238 characters of root, 5 for "\log\" and 11 for
// the file name make 254, or 255 bytes with the terminator, within BL_LOG_PATH_SIZE.
constexpr uint32_t kInstallPathSize = 239u;

// The order is the contract: a category's name sits at its number minus one, so a new name belongs
// at the end.
const char* const kCategoryNames[] = {"Corvex Hub",     "Sondarium Service", "Dunmere Service",
                                      "Coldry Service", "Brisvane",          "Alvetra"};

const char* LogFileName(uint8_t targets) {
    return (targets & BL_LOG_XML) != 0 ? "tqsys32.xml" : "tqsys32.log";
}

// Replaces the backup with the log file; the caller holds the file lock.
BLStatus MoveToBackup(const char* path) {
    char backup[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof backup;
    const BLStatus named = BLMakeBackupName(path, backup, &size);
    if (named != BLS_OK) {
        return named;
    }
    (void)BLFileUtilOs()->deleteFile(backup);
    // The delete's result is ignored because there may be no older backup; whether the move worked
    // is judged by the rename alone.
    return BLFileUtilOs()->renameFile(path, backup) == 0 ? BLS_OK : BLS_FAILED;
}

// Runs work on the log file at path with the file lock held, and gives the lock back.
template <typename Work> BLStatus WithLogFileLock(const char* path, Work work) {
    if (path == nullptr) {
        return BLS_INVALID_PARAM;
    }
    BLLogFileLock lock = {nullptr, 0};
    const BLStatus locked = BLLogFileLockTake(path, &lock);
    if (locked != BLS_OK) {
        return locked;
    }
    // The work's status is held until the lock is given back, so a failure inside the work
    // releases the lock too.
    const BLStatus status = work();
    BLLogFileLockGive(&lock);
    return status;
}

// Moves the log when, with the lock held, its size and the estimate reach the limit (limit 0:
// always). A missing file is never moved.
BLStatus BackUpUnderLock(const char* path, uint32_t limit, uint32_t estimate, uint16_t* rotated) {
    return WithLogFileLock(path, [&] {
        uint32_t size = 0;
        BLStatus status = BLFileSize(path, &size);
        // Reaching the limit is enough. With limit 1048576 and estimate 576, a file of 1048000
        // bytes is moved and one of 1047999 stays.
        if (status == BLS_OK && (limit == 0 || size + estimate >= limit)) {
            status = MoveToBackup(path);
            if (status == BLS_OK && rotated != nullptr) {
                *rotated = 1;
            }
        }
        return status;
    });
}

} // namespace

extern "C" {

const char* BLLogCategoryName(uint16_t category) {
    // Zero is refused before the subtraction below; category 6 gives index 5, the last name, and 7
    // gives null.
    if (category < 1 || category > sizeof kCategoryNames / sizeof kCategoryNames[0]) {
        return nullptr;
    }
    return kCategoryNames[category - 1];
}

BLStatus BLGetLogPath(uint8_t targets, char* buffer, uint32_t* size) {
    // Unknown bits alone, such as 0x01, are a bad argument, while the operating system bit, even
    // beside a file bit, ends in BLS_NOT_APPLICABLE because that log has no path.
    if ((targets & (BL_LOG_TEXT | BL_LOG_XML)) == 0 && (targets & BL_LOG_OS) == 0) {
        return BLS_BAD_ARGUMENT;
    }
    if ((targets & BL_LOG_OS) != 0) {
        return BLS_NOT_APPLICABLE;
    }
    if (buffer == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    // The full 256 bytes are demanded however short the path turns out, so the size reported back
    // is enough for a second call.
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
    // snprintf returns the length the whole path would have had, so 256 or more means it was cut;
    // the buffer is emptied so that no shortened path gets used.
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
    // With a single character, the replacement below would leave nothing of the path but "_".
    if (length < 2) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t needed = static_cast<uint32_t>(length) + 1;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return BLS_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, path, needed);
    // The name keeps its length, so the size needed is the path's own. "tqsys32.log" becomes
    // "tqsys32.lo_" and "tqsys32.xml" becomes "tqsys32.xm_", so the two logs never share a backup.
    buffer[length - 1] = '_';
    *size = needed;
    return BLS_OK;
}

BLStatus BLGetLogBackupPath(uint8_t targets, char* buffer, uint32_t* size) {
    // The path is built in a local buffer, so the caller's buffer need only hold the actual name,
    // and a null buffer with a size pointer asks for the size.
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
    // Without a directory part, or with only a leading backslash, there is nothing to create.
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

BLStatus BLBackUpLog(const char* path) {
    // Limit 0 skips the size comparison, so an existing log is moved whatever its size.
    return BackUpUnderLock(path, 0, 0, nullptr);
}

BLStatus BLDeleteLog(const char* path) {
    return WithLogFileLock(
        path, [path] { return BLFileUtilOs()->deleteFile(path) == 0 ? BLS_OK : BLS_FAILED; });
}

BLStatus BLRotateLogIfFull(const char* path, uint32_t limit, uint32_t estimate, uint16_t* rotated) {
    *rotated = 0;
    // Limit 0 would mean "always" to the helper, so it is raised to 1: an empty file with estimate
    // 0 then stays in place.
    return BackUpUnderLock(path, limit == 0 ? 1 : limit, estimate, rotated);
}

uint32_t BLLogNoteWritability(const char* path) {
    return BLFileMode(path, BL_FILE_MODE_MASK) & BL_FILE_MODE_MASK;
}

BLStatus BLLogApplyWritability(const char* path, uint32_t mode) {
    // Only the write bit decides: with it the file gets both permissions, without it read alone,
    // so the fresh file stays readable either way.
    const uint32_t bits = (mode & BL_FILE_MODE_WRITE) != 0 ? BL_FILE_MODE_MASK : BL_FILE_MODE_READ;
    return BLFileUtilOs()->setMode(path, bits) == 0 ? BLS_OK : BLS_FAILED;
}

} // extern "C"

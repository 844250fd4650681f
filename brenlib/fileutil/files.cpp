// Directories, sizes, permission bits and deletion, over the service's operating-system calls.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"

#include <sys/stat.h>

extern "C" {

BLStatus BLEnsureDirectory(const char* path) {
    if (path == nullptr) {
        return BLS_FAILED;
    }
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    // A failed creation is fine when the directory is there anyway (it existed, or the path is a
    // drive root); a file of that name is not, since nothing could be created inside it.
    if (os->createDirectory(path) == 0 || os->isDirectory(path) != 0) {
        return BLS_OK;
    }
    return BLS_FAILED;
}

BLStatus BLRemoveDirectory(const char* path) {
    if (path == nullptr) {
        return BLS_FAILED;
    }
    return BLFileUtilOs()->removeDirectory(path);
}

int32_t BLStreamSize(FILE* stream) {
    if (stream == nullptr) {
        return -1;
    }
    const long position = ftell(stream);
    if (position < 0 || fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = ftell(stream);
    if (fseek(stream, position, SEEK_SET) != 0 || end < 0 || end > INT32_MAX) {
        return -1;
    }
    return static_cast<int32_t>(end);
}

BLStatus BLFileSize(const char* path, uint32_t* size) {
    if (size == nullptr) {
        return BLS_FAILED;
    }
    *size = 0;
    if (path == nullptr) {
        return BLS_FAILED;
    }
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    FILE* stream = os->openStream(path, "rb");
    if (stream == nullptr) {
        return BLS_FAILED;
    }
    const int32_t measured = BLStreamSize(stream);
    (void)os->closeStream(stream);
    if (measured < 0) {
        return BLS_FAILED;
    }
    *size = static_cast<uint32_t>(measured);
    return BLS_OK;
}

uint32_t BLFileMode(const char* path, uint32_t defaultBits) {
    struct stat status = {};
    if (path == nullptr || BLFileUtilOs()->fileStatus(path, &status) != 0) {
        return defaultBits;
    }
    return static_cast<uint32_t>(status.st_mode) & BL_FILE_MODE_MASK;
}

BLStatus BLDeleteFile(const char* path) {
    if (path == nullptr || BLFileUtilOs()->deleteFile(path) != 0) {
        return BLS_FAILED;
    }
    return BLS_OK;
}

int32_t BLFileStatus(struct stat* status, uint32_t /*reserved*/, const char* path) {
    // The runtime treats a null argument as a fault of the program, not as a failure.
    if (status == nullptr || path == nullptr) {
        return -1;
    }
    return BLFileUtilOs()->fileStatus(path, status);
}

} // extern "C"

// Unique temporary names from the runtime's generator, taken in the caller's directory.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/blfileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"

#include <errno.h>
#include <string.h>

namespace {

constexpr uint32_t kWorkingDirectorySize = 256;
// The runtime's names are unique where it looks (the root of the current drive), not
// necessarily in the working directory: a name found there is asked for again, a bounded number
// of times.
constexpr int kNameAttempts = 64;

const char* FinalComponent(const char* name) {
    const char* slash = strrchr(name, '\\');
    return slash != nullptr ? slash + 1 : name;
}

// With the directory as the working directory: a free name into out.
BLStatus PickFreeName(char* out, uint32_t* size) {
    char* candidate = static_cast<char*>(BLMemAlloc(BL_TEMP_NAME_SIZE));
    if (candidate == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = BLS_EXISTS;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const int32_t error = BLFileUtilOs()->uniqueName(candidate, BL_TEMP_NAME_SIZE);
        if (error != 0) {
            status = error == ENOMEM ? BLS_NO_RESOURCE : BLS_EXISTS;
            break;
        }
        const char* name = FinalComponent(candidate);
        if (*name != 0 && !blfileutil::PathExists(name)) {
            const size_t nameSize = strlen(name) + 1;
            memcpy(out, name, nameSize);
            *size = static_cast<uint32_t>(nameSize);
            status = BLS_OK;
            break;
        }
    }
    BLMemFree(candidate);
    return status;
}

} // namespace

extern "C" BLStatus BLTempName(const char* directory, char* out, uint32_t* size) {
    if (directory == nullptr || out == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (*size < BL_TEMP_NAME_SIZE) {
        *size = BL_TEMP_NAME_SIZE;
        return BLS_BUFFER_TOO_SMALL;
    }
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    char* saved = static_cast<char*>(BLMemAlloc(kWorkingDirectorySize));
    if (saved == nullptr) {
        return BLS_NO_RESOURCE;
    }
    BLStatus status = BLS_BUFFER_TOO_SMALL;
    if (os->currentDirectory(saved, kWorkingDirectorySize) == 0) {
        if (os->changeDirectory(directory) != 0) {
            status = BLS_NOT_FOUND;
        } else {
            status = PickFreeName(out, size);
            if (os->changeDirectory(saved) != 0) {
                status = BLS_CWD_RESTORE_FAILED;
            }
        }
    }
    BLMemFree(saved);
    return status;
}

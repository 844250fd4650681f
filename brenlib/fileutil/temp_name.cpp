// Unique temporary names from the runtime's generator, checked in the caller's directory. The
// process's working directory is never touched: other threads may be using relative paths.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

// The runtime's names are unique where it looks (the root of the current drive), not
// necessarily in the directory: a name found there is asked for again, a bounded number of
// times.
constexpr int kNameAttempts = 64;

const char* FinalComponent(const char* name) {
    const char* slash = strrchr(name, '\\');
    return slash != nullptr ? slash + 1 : name;
}

// A name not in use in directory into out; candidate holds the directory, "\" and a name.
BLStatus PickFreeName(const char* directory, char* candidate, size_t capacity, char* out,
                      uint32_t* size) {
    char name[BL_TEMP_NAME_SIZE];
    const char* join = directory[0] != '\0' && directory[strlen(directory) - 1] == '\\' ? "" : "\\";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const int32_t error = BLFileUtilOs()->uniqueName(name, BL_TEMP_NAME_SIZE);
        if (error != 0) {
            return error == ENOMEM ? BLS_NO_RESOURCE : BLS_EXISTS;
        }
        const char* component = FinalComponent(name);
        if (*component == 0) {
            continue;
        }
        snprintf(candidate, capacity, "%s%s%s", directory, join, component);
        if (!blfileutil::PathExists(candidate)) {
            const size_t nameSize = strlen(component) + 1;
            memcpy(out, component, nameSize);
            *size = static_cast<uint32_t>(nameSize);
            return BLS_OK;
        }
    }
    return BLS_EXISTS;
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
    if (BLFileUtilOs()->isDirectory(directory) == 0) {
        return BLS_NOT_FOUND;
    }
    const size_t capacity = strlen(directory) + 1 + BL_TEMP_NAME_SIZE;
    char* candidate = static_cast<char*>(BLMemAlloc(capacity));
    if (candidate == nullptr) {
        return BLS_NO_RESOURCE;
    }
    const BLStatus status = PickFreeName(directory, candidate, capacity, out, size);
    BLMemFree(candidate);
    return status;
}

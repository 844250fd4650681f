// Paths of files inside a product's installation.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/paths/blpaths.h"

#include <string.h>

extern "C" char* BLProductFilePath(int32_t productId, uint32_t kind, const char* subdirectory,
                                   const char* fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    uint32_t pathSize = 0;
    const BLStatus measured = BLInstallPathGet(productId, kind, nullptr, &pathSize);
    if ((measured != BLS_OK && measured != BLS_BUFFER_TOO_SMALL) || pathSize == 0) {
        return nullptr;
    }
    const bool withSubdirectory = subdirectory != nullptr && subdirectory[0] != 0;
    const size_t subdirectoryRoom = withSubdirectory ? strlen(subdirectory) + 1 : 0;
    char* path = static_cast<char*>(BLMemAlloc(pathSize + subdirectoryRoom + strlen(fileName) + 2));
    if (path == nullptr) {
        return nullptr;
    }
    // The measured size as the capacity: a path that grew in between fails instead of
    // overrunning the room counted for it.
    uint32_t capacity = pathSize;
    if (BLInstallPathGet(productId, kind, path, &capacity) != BLS_OK) {
        BLMemFree(path);
        return nullptr;
    }
    if (withSubdirectory) {
        strcat(path, "\\");
        strcat(path, subdirectory);
    }
    strcat(path, "\\");
    strcat(path, fileName);
    return path;
}

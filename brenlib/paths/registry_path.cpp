// Registry-derived install paths: one key to a path, and one product to its path.
#include "brenlib/paths/paths_os.h"
#include "brenlib/paths/paths_internal.h"

#include <cstring>

namespace blpaths {

void RemoveTrailingBackslash(char* path, uint32_t* size) {
    const size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') {
        path[length - 1] = 0;
        *size = static_cast<uint32_t>(length);
    }
}

void CutAtLastBackslash(char* path, uint32_t* size) {
    char* last = std::strrchr(path, '\\');
    if (last != nullptr && last != path) {
        *last = 0;
        *size = static_cast<uint32_t>(last - path) + 1;
    }
}

} // namespace blpaths

namespace {

constexpr char kSharedKey[] = "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\Shared";
constexpr char kYoltKey[] = "SOFTWARE\\Tavrin Computer Corporation\\Tavrin YOLT";
constexpr char kCorvexKey[] = "SOFTWARE\\Tavrin Computer Corporation\\Nuvora\\Corvex";
constexpr char kSharedSuffix[] = "\\shared";

// A value is read into 512 bytes; one more unit terminates data stored without a terminator.
constexpr uint32_t kValueBytes = 512;
constexpr uint32_t kValueUnits = kValueBytes / sizeof(BLWChar);
constexpr uint32_t kExpandUnits = 256;

void ClearOutput(char* out, uint32_t capacity, uint32_t* size) {
    if (capacity > 0) {
        out[0] = 0;
    }
    *size = 0;
}

bool ReadValue(void* key, const char* name, BLWChar (&value)[kValueUnits + 1], uint32_t* type) {
    uint32_t bytes = kValueBytes;
    if (BLPathsOs()->queryValue(key, name, type, value, &bytes) != BLS_OK || bytes > kValueBytes) {
        return false;
    }
    value[bytes / sizeof(BLWChar)] = 0;
    return true;
}

// The installed path's value, expanded when it is REG_EXPAND_SZ, into text; false when the key,
// both values or the expansion give nothing. An expansion that does not fit gives nothing too,
// so that no cut-off path is ever stored.
bool ReadInstallValue(const char* subkey, BLWChar (&text)[kValueUnits + 1]) {
    void* key = BLPathsOs()->openKey(subkey);
    if (key == nullptr) {
        return false;
    }
    BLWChar value[kValueUnits + 1];
    uint32_t type = 0;
    const bool read = ReadValue(key, "InstallPath", value, &type) ||
                      ReadValue(key, "NvInstallPath", value, &type);
    BLPathsOs()->closeKey(key);
    if (!read) {
        return false;
    }
    if (type != BL_PATHS_REG_EXPAND_SZ) {
        std::memcpy(text, value, sizeof value);
        return true;
    }
    const uint32_t needed = BLPathsOs()->expandEnvironment(value, text, kExpandUnits);
    return needed != 0 && needed <= kExpandUnits;
}

BLStatus ReadOwnKey(const char* subkey, char* out, uint32_t* size) {
    const BLStatus status = BLRegistryInstallPath(subkey, out, size);
    if (status == BLS_OK) {
        blpaths::RemoveTrailingBackslash(out, size);
    }
    return status;
}

// The parent directory of the Corvex key's path, followed by "\shared". The trailing backslash
// goes first, so "C:\P\Q\" has the parent C:\P as "C:\P\Q" has. A path that cannot take the
// suffix gives nothing rather than a cut-off one.
BLStatus ReadSharedBelow(char* out, uint32_t* size) {
    const uint32_t capacity = *size;
    const BLStatus status = ReadOwnKey(kCorvexKey, out, size);
    if (status != BLS_OK) {
        return status;
    }
    blpaths::CutAtLastBackslash(out, size);
    if (*size + sizeof kSharedSuffix - 1 > capacity) {
        ClearOutput(out, capacity, size);
        return BLS_BUFFER_TOO_SMALL;
    }
    std::memcpy(out + *size - 1, kSharedSuffix, sizeof kSharedSuffix);
    *size += sizeof kSharedSuffix - 1;
    return BLS_OK;
}

// The Shared key as it is; else the parent directory of the YOLT key's path, else of the
// Corvex key's. Each attempt is offered the caller's whole buffer.
BLStatus ReadSuiteParent(char* out, uint32_t* size) {
    const uint32_t capacity = *size;
    if (ReadOwnKey(kSharedKey, out, size) == BLS_OK) {
        return BLS_OK;
    }
    *size = capacity;
    BLStatus status = ReadOwnKey(kYoltKey, out, size);
    if (status != BLS_OK) {
        *size = capacity;
        status = ReadOwnKey(kCorvexKey, out, size);
    }
    if (status == BLS_OK) {
        blpaths::CutAtLastBackslash(out, size);
    }
    return status;
}

} // namespace

extern "C" {

BLStatus BLRegistryInstallPath(const char* subkey, char* out, uint32_t* size) {
    if (subkey == nullptr || out == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t capacity = *size;
    ClearOutput(out, capacity, size);
    BLWChar text[kValueUnits + 1];
    if (!ReadInstallValue(subkey, text)) {
        return BLS_FAILED;
    }
    uint32_t converted = capacity;
    if (capacity == 0 || BLPathsOs()->wideToAnsi(out, &converted, text) != BLS_OK ||
        converted == 0 || converted > capacity) {
        ClearOutput(out, capacity, size);
        return BLS_FAILED;
    }
    *size = converted;
    return BLS_OK;
}

BLStatus BLProductRegistryPath(int32_t productId, uint32_t kind, char* out, uint32_t* size) {
    (void)kind; // every kind has the same registry path
    const blpaths::ProductRow* row = blpaths::FindProduct(productId);
    if (row == nullptr || out == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    switch (row->source) {
    case blpaths::RegistrySource::OwnKey:
        return ReadOwnKey(row->subkey, out, size);
    case blpaths::RegistrySource::SharedBelow:
        return ReadSharedBelow(out, size);
    case blpaths::RegistrySource::SuiteParent:
        return ReadSuiteParent(out, size);
    }
    return BLS_INVALID_PARAM;
}

} // extern "C"

// The install-path service's operating-system calls on Windows.
#include "brenlib/paths/paths_os.h"
#include "brenlib/text/bltext.h"

#include <windows.h>

#include <cstring>

namespace {

// OsQueryValue passes on the registry's own type number, so these constants must equal the Windows
// ones.
static_assert(BL_PATHS_REG_SZ == REG_SZ && BL_PATHS_REG_EXPAND_SZ == REG_EXPAND_SZ);

// For "C:\P" and a size of 4, Windows answers 5 and the result is 4, which is not below size and
// so tells the caller that the value did not fit.
int32_t OsGetEnvironment(const char* name, char* value, uint32_t size) {
    // A variable set to the empty string also answers 0; only the error code tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    if (length == 0) {
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1 : 0;
    }
    // Too small a buffer answers the size needed, terminator included.
    return static_cast<int32_t>(length >= size ? length - 1 : length);
}

// The caller must hand an opened key back through closeKey.
void* OsOpenKey(const char* subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

BLStatus OsQueryValue(void* key, const char* valueName, uint32_t* type, void* data,
                      uint32_t* size) {
    // Value names are ASCII; the data is read as UTF-16.
    WCHAR name[64];
    const size_t length = std::strlen(valueName);
    if (length >= sizeof name / sizeof name[0]) {
        return BLS_INVALID_PARAM;
    }
    // The bound takes in the terminating zero, and the cast keeps a byte above 127 from being
    // sign-extended.
    for (size_t i = 0; i <= length; ++i) {
        name[i] = static_cast<unsigned char>(valueName[i]);
    }
    DWORD valueType = 0;
    DWORD bytes = *size;
    // Data larger than *size fails just as a missing value does, and *type and *size then keep
    // what the caller put there.
    if (RegQueryValueExW(static_cast<HKEY>(key), name, nullptr, &valueType,
                         static_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS) {
        return BLS_FAILED;
    }
    *type = valueType;
    *size = bytes;
    return BLS_OK;
}

void OsCloseKey(void* key) {
    RegCloseKey(static_cast<HKEY>(key));
}

uint32_t OsExpandEnvironment(const BLWChar* text, BLWChar* out, uint32_t count) {
    return ExpandEnvironmentStringsW(reinterpret_cast<LPCWSTR>(text), reinterpret_cast<LPWSTR>(out),
                                     count);
}

// A failure to read the attributes for whatever reason counts as absence.
int32_t OsPathExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

MutexObject* OsCreateLock() {
    return BLMutexCreate(nullptr);
}

// The initializers are positional, so their order must follow the fields of BLPathsOsCalls.
constinit BLPathsOsCalls g_os = {
    OsGetEnvironment,    OsOpenKey,      OsQueryValue,   OsCloseKey,
    OsExpandEnvironment, BLWideToAnsi,   OsPathExists,   OsCreateLock,
    BLMutexAcquire,      BLMutexRelease, BLMutexDestroy,
};

} // namespace

extern "C" BLPathsOsCalls* BLPathsOs(void) {
    return &g_os;
}

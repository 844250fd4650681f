/*
 * Fetches the system's raw SMBIOS table with two calls, one for the size and one for the bytes,
 * into a buffer that the caller releases.
 */
#include "refmodules/modules/firmware_table.h"
#include "brenlib/core/blcore.h"

#include <windows.h>

namespace tqvemu {

bool ReadFirmwareTable(size_t maxBytes, char** data, size_t* size) {
    constexpr DWORD kRawSmbios = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
    *data = nullptr;
    *size = 0;
    const UINT needed = GetSystemFirmwareTable(kRawSmbios, 0, nullptr, 0);
    if (needed == 0 || needed > maxBytes) {
        return false;
    }
    char* buffer = static_cast<char*>(BLMemAlloc(needed));
    if (buffer == nullptr) {
        return false;
    }
    const UINT got = GetSystemFirmwareTable(kRawSmbios, 0, buffer, needed);
    // When the table no longer fits, the call returns the size it needs, so a larger count means
    // no usable data.
    if (got == 0 || got > needed) {
        BLMemFree(buffer);
        return false;
    }
    *data = buffer;
    *size = got;
    return true;
}

} // namespace tqvemu

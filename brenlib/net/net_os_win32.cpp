// The socket-library bracket of every network helper and the calls tests may replace.
#include "brenlib/net/net_win32.h"

#include <climits>

namespace {

// Initialised by position, so the order must follow the fields of BLNetOsCalls.
BLNetOsCalls g_os = {WSAStartup,    WSACleanup,   gethostname,    GetComputerNameA,
                     gethostbyname, LoadLibraryA, GetProcAddress, FreeLibrary};

struct ErrorStatus {
    uint32_t error;
    BLStatus status;
};

constexpr ErrorStatus kErrorTable[] = {
    {blnet::kErrorBufferOverflow, BLS_BUFFER_TOO_SMALL},
    {blnet::kErrorFault, BLS_BUFFER_TOO_SMALL},
    {blnet::kErrorInvalid, BLS_INVALID_PARAM},
};

// The major version is in the low byte: 2.2 and 3.0 pass, 1.1 and 2.0 do not.
bool GrantsAtLeast22(WORD version) {
    const unsigned major = LOBYTE(version);
    const unsigned minor = HIBYTE(version);
    return major > 2 || (major == 2 && minor >= 2);
}

} // namespace

extern "C" BLNetOsCalls* BLNetOs(void) {
    return &g_os;
}

namespace blnet {

bool StartSockets() {
    WSADATA data;
    if (g_os.wsaStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    if (!GrantsAtLeast22(data.wVersion)) {
        // The start itself succeeded, so it must be balanced here; RunWithSockets skips
        // StopSockets when this function returns false.
        g_os.wsaCleanup();
        return false;
    }
    return true;
}

void StopSockets() {
    g_os.wsaCleanup();
}

// Errors without a row, including 0, become BLS_FAILED.
BLStatus StatusForError(uint32_t error) {
    for (const ErrorStatus& row : kErrorTable) {
        if (row.error == error) {
            return row.status;
        }
    }
    return BLS_FAILED;
}

// A plain cast could turn a capacity above INT_MAX negative.
int ClampToInt(uint32_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

} // namespace blnet

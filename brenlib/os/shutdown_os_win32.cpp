// BLShutdownSystem: closes every window of the screen saver, enables the shutdown privilege and
// starts the shutdown, through ExitWindowsEx on the systems before XP and
// InitiateSystemShutdownW everywhere else.
#include "brenlib/os/blos.h"
#include "brenlib/os/shutdown_os.h"

namespace {

BLShutdownOsCalls g_os = {
    GetProcessWindowStation,
    GetThreadDesktop,
    OpenWindowStationW,
    SetProcessWindowStation,
    OpenDesktopW,
    SetThreadDesktop,
    EnumDesktopWindows,
    PostMessageW,
    CloseDesktop,
    CloseWindowStation,
    Sleep,
    OpenProcessToken,
    LookupPrivilegeValueW,
    AdjustTokenPrivileges,
    CloseHandle,
    GetVersionExW,
    ExitWindowsEx,
    InitiateSystemShutdownW,
};

constexpr ACCESS_MASK kMaximumAllowed = 0x2000000;
constexpr DWORD kTokenAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY; // 0x28
constexpr DWORD kScreenSaverGraceMs = 2000;
constexpr UINT kPowerOffForced = EWX_POWEROFF | EWX_FORCE;            // 0x0C
constexpr UINT kPowerOffForceIfHung = EWX_POWEROFF | EWX_FORCEIFHUNG; // 0x18

BOOL CALLBACK PostClose(HWND window, LPARAM) {
    (void)g_os.postMessage(window, WM_CLOSE, 0, 0);
    return TRUE; // every window, whether or not the post went through
}

// With the thread on the screen-saver desktop, every window there is asked to close.
void CloseDesktopWindows(HDESK saver, HDESK threadDesktop) {
    (void)g_os.setThreadDesktop(saver);
    (void)g_os.enumDesktopWindows(saver, PostClose, 0);
    (void)g_os.setThreadDesktop(threadDesktop);
}

// 0 when the interactive window station cannot be opened, else 1 (also when there is no
// screen-saver desktop). The process's station and the thread's desktop are put back.
uint16_t CloseScreenSaver() {
    HWINSTA processStation = g_os.getProcessWindowStation();
    HDESK threadDesktop = g_os.getThreadDesktop(GetCurrentThreadId());
    HWINSTA interactive = g_os.openWindowStation(L"WinSta0", FALSE, kMaximumAllowed);
    if (interactive == nullptr) {
        return 0;
    }
    (void)g_os.setProcessWindowStation(interactive);
    HDESK saver = g_os.openDesktop(L"Screen-saver", 0, FALSE, kMaximumAllowed);
    if (saver != nullptr) {
        CloseDesktopWindows(saver, threadDesktop);
    }
    (void)g_os.setProcessWindowStation(processStation);
    if (saver != nullptr) {
        (void)g_os.closeDesktop(saver);
    }
    (void)g_os.closeWindowStation(interactive);
    return 1;
}

// Only a privilege that was found is enabled: an unfilled identifier could name another one.
void EnableShutdownPrivilege(HANDLE token) {
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (g_os.lookupPrivilegeValue(nullptr, L"SeShutdownPrivilege",
                                  &privileges.Privileges[0].Luid)) {
        (void)g_os.adjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
}

// False when the process's token cannot be opened.
bool PrepareToken() {
    HANDLE token = nullptr;
    if (!g_os.openProcessToken(GetCurrentProcess(), kTokenAccess, &token)) {
        return false;
    }
    EnableShutdownPrivilege(token);
    (void)g_os.closeHandle(token);
    return true;
}

// Windows 2000 and earlier, where InitiateSystemShutdownW is not the way to power off.
bool BeforeXp() {
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!g_os.getVersionEx(&version)) {
        return false;
    }
    return version.dwMajorVersion < 5 ||
           (version.dwMajorVersion == 5 && version.dwMinorVersion == 0);
}

bool PowerOffBeforeXp(uint16_t force) {
    return BeforeXp() && g_os.exitWindowsEx(force != 0 ? kPowerOffForced : kPowerOffForceIfHung, 0);
}

} // namespace

extern "C" {

BLShutdownOsCalls* BLShutdownOs(void) {
    return &g_os;
}

uint16_t BLShutdownSystem(uint16_t force, uint16_t reboot) {
    if (CloseScreenSaver() == 1) {
        g_os.sleep(kScreenSaverGraceMs);
    } else if (force == 0) {
        return 0;
    }
    if (!PrepareToken() && force == 0) {
        return 0;
    }
    if (reboot != 1 && PowerOffBeforeXp(force)) {
        return 1;
    }
    return g_os.initiateSystemShutdown(nullptr, nullptr, 0, force != 0, reboot != 0) ? 1 : 0;
}

} // extern "C"

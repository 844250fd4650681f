/* The shutdown's call table: window stations and desktops, the close messages, the token's
 * privileges, the version query and the shutdown calls themselves. Each entry has the signature
 * of the system function it defaults to. Internal; Windows only. Tests override entries only
 * through bltest::Seams (tests/support/seams.h), and replace every call that would close
 * windows, change privileges or shut the machine down. */
#ifndef BRENLIB_OS_SHUTDOWN_OS_H
#define BRENLIB_OS_SHUTDOWN_OS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLShutdownOsCalls {
    HWINSTA(WINAPI* getProcessWindowStation)(void);
    HDESK(WINAPI* getThreadDesktop)(DWORD threadId);
    HWINSTA(WINAPI* openWindowStation)(LPCWSTR name, BOOL inherit, ACCESS_MASK access);
    BOOL(WINAPI* setProcessWindowStation)(HWINSTA station);
    HDESK(WINAPI* openDesktop)(LPCWSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access);
    BOOL(WINAPI* setThreadDesktop)(HDESK desktop);
    BOOL(WINAPI* enumDesktopWindows)(HDESK desktop, WNDENUMPROC callback, LPARAM context);
    BOOL(WINAPI* postMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL(WINAPI* closeDesktop)(HDESK desktop);
    BOOL(WINAPI* closeWindowStation)(HWINSTA station);
    void(WINAPI* sleep)(DWORD milliseconds);
    BOOL(WINAPI* openProcessToken)(HANDLE process, DWORD access, PHANDLE token);
    BOOL(WINAPI* lookupPrivilegeValue)(LPCWSTR system, LPCWSTR name, PLUID luid);
    BOOL(WINAPI* adjustTokenPrivileges)
    (HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES state, DWORD previousBytes,
     PTOKEN_PRIVILEGES previous, PDWORD returnedBytes);
    BOOL(WINAPI* closeHandle)(HANDLE handle);
    BOOL(WINAPI* getVersionEx)(LPOSVERSIONINFOW info);
    BOOL(WINAPI* exitWindowsEx)(UINT flags, DWORD reason);
    BOOL(WINAPI* initiateSystemShutdown)
    (LPWSTR machine, LPWSTR message, DWORD timeoutSeconds, BOOL forceAppsClosed,
     BOOL rebootAfterShutdown);
} BLShutdownOsCalls;

/* The table every call of the service goes through. */
BLShutdownOsCalls* BLShutdownOs(void);

#ifdef __cplusplus
}
#endif

#endif

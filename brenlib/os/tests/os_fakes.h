// Stand-ins for the shutdown's system calls: each one notes its call in a trace and answers what
// the test's script says. The ones that would close windows, change privileges, wait or shut the
// machine down are installed for every test; the rest only where a test needs failures or
// systems this machine cannot show.
#ifndef BRENLIB_OS_TESTS_OS_FAKES_H
#define BRENLIB_OS_TESTS_OS_FAKES_H

#include "brenlib/os/blos.h"
#include "brenlib/os/shutdown_os.h"
#include "tests/support/seams.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace ostest {

// The defaults describe a system where every call succeeds. The fakes read the fields when they
// are called, so a test sets them before it calls the service. Under WatchedShutdown only the
// refused window and the adjust, exit and initiate results have an effect; the other fields need
// ScriptedShutdown.
struct Script {
    bool stationOpens = true;
    bool desktopOpens = true;
    bool tokenOpens = true;
    bool privilegeFound = true;
    bool adjustSucceeds = true;
    bool versionReadable = true;
    // Version 6.1 leads to InitiateSystemShutdown. With 5.0 and a reboot argument other than 1 the
    // service tries ExitWindowsEx first, while 5.1 already counts as XP.
    DWORD major = 6;
    DWORD minor = 1;
    bool exitSucceeds = true;
    bool initiateSucceeds = true;
    std::vector<HWND> windows;  // on the screen-saver desktop
    HWND refusesPost = nullptr; // a window whose close message cannot be posted
};

inline Script g_script;
inline std::vector<std::string> g_trace;
// Empty after a call when everything opened through the fakes was closed again. The process's
// station and the thread's desktop are not entered, because the service only borrows them.
inline std::set<HANDLE> g_open; // fake handles opened and not yet closed

// Made-up values that are compared and named but not dereferenced. They must differ from each
// other and stay out of the range of FakeWindow, or Name would mix them up.
const HWINSTA kProcessStation = reinterpret_cast<HWINSTA>(0x1010);
const HWINSTA kInteractive = reinterpret_cast<HWINSTA>(0x1020);
const HDESK kThreadDesktop = reinterpret_cast<HDESK>(0x2010);
const HDESK kSaver = reinterpret_cast<HDESK>(0x2020);
const HANDLE kToken = reinterpret_cast<HANDLE>(0x3010);
// Differs from the zeroed identifier the service starts with, so "luid=19:0" in the trace proves
// that the looked-up value was passed on.
constexpr LUID kShutdownLuid = {19, 0};

// Use 1 to 255: FakeWindow(3) is 0x4003 and is traced as "window-3", while 0 falls outside the
// range Name recognises.
inline HWND FakeWindow(int n) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4000 + n));
}

inline std::string Name(const void* handle) {
    struct Known {
        const void* handle;
        const char* name;
    };
    const Known known[] = {{kProcessStation, "process-station"},
                           {kInteractive, "WinSta0"},
                           {kThreadDesktop, "thread-desktop"},
                           {kSaver, "Screen-saver"},
                           {kToken, "token"},
                           {GetCurrentProcess(), "process"}};
    for (const Known& k : known) {
        if (k.handle == handle) {
            return k.name;
        }
    }
    const auto value = reinterpret_cast<uintptr_t>(handle);
    if (value > 0x4000 && value < 0x4100) {
        return "window-" + std::to_string(value - 0x4000);
    }
    // Ten characters for a 32-bit value such as 0xffffffff, and the NUL, fit. A null handle prints
    // as "0".
    char text[16];
    std::snprintf(text, sizeof text, "%#x", static_cast<unsigned>(value));
    return text;
}

inline std::string Narrow(LPCWSTR text) {
    if (text == nullptr) {
        return "null";
    }
    std::string narrow;
    for (; *text != 0; ++text) {
        // Keeps the low byte of each character, which is enough for the ASCII names the service
        // passes.
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

#if defined(__GNUC__)
// Lets the compiler check each call's arguments against its format string.
__attribute__((format(printf, 1, 2)))
#endif
inline void
Note(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    // An entry longer than 255 characters is cut, not overrun.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_trace.push_back(line);
}

// The trace entries that begin with one of the prefixes, in order.
inline std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> found;
    for (const std::string& entry : g_trace) {
        for (const char* prefix : prefixes) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. "Close" would find CloseDesktop, CloseWindowStation and CloseHandle alike.
            if (entry.rfind(prefix, 0) == 0) {
                found.push_back(entry);
                // An entry that matches two prefixes is listed once.
                break;
            }
        }
    }
    return found;
}

inline bool Called(const char* prefix) {
    return !Calls({prefix}).empty();
}

// A scripted failure answers null and records nothing, so g_open holds only handles the service
// really received and has to close.
template <class H> H Open(bool opens, H handle) {
    if (!opens) {
        return nullptr;
    }
    g_open.insert(handle);
    return handle;
}

inline BOOL Close(HANDLE handle) {
    // Erasing answers 1 only for a handle that is open, so a second close, or closing a borrowed
    // handle, answers FALSE.
    return g_open.erase(handle) == 1 ? TRUE : FALSE;
}

// The calls that must never really be made by a test.
inline BOOL WINAPI FakePostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Note("PostMessage %s message=%u wParam=%u lParam=%ld", Name(window).c_str(), message,
         static_cast<unsigned>(wParam), static_cast<long>(lParam));
    // The attempt is traced before it is refused, so a test can check that the windows after this
    // one are still asked to close.
    return window != g_script.refusesPost;
}
inline void WINAPI FakeSleep(DWORD milliseconds) {
    // Returns at once, so the two-second grace period costs a test nothing and shows only as
    // "Sleep 2000".
    Note("Sleep %lu", static_cast<unsigned long>(milliseconds));
}
inline BOOL WINAPI FakeAdjustTokenPrivileges(HANDLE token, BOOL disableAll, PTOKEN_PRIVILEGES state,
                                             DWORD previousBytes, PTOKEN_PRIVILEGES previous,
                                             PDWORD returnedBytes) {
    // Reads the first privilege, so the state must hold at least one. "previous=none" needs all
    // three arguments for the old state to be absent.
    Note("AdjustTokenPrivileges %s disableAll=%d count=%lu luid=%lu:%ld attributes=%lu previous=%s",
         Name(token).c_str(), disableAll, static_cast<unsigned long>(state->PrivilegeCount),
         static_cast<unsigned long>(state->Privileges[0].Luid.LowPart),
         static_cast<long>(state->Privileges[0].Luid.HighPart),
         static_cast<unsigned long>(state->Privileges[0].Attributes),
         previousBytes == 0 && previous == nullptr && returnedBytes == nullptr ? "none" : "asked");
    return g_script.adjustSucceeds;
}
inline BOOL WINAPI FakeExitWindowsEx(UINT flags, DWORD reason) {
    Note("ExitWindowsEx reason=%lu flags=%#x", static_cast<unsigned long>(reason), flags);
    // A failure here sends the service on to InitiateSystemShutdown, so both entries then appear
    // in the trace.
    return g_script.exitSucceeds;
}
inline BOOL WINAPI FakeInitiateSystemShutdown(LPWSTR machine, LPWSTR message, DWORD timeoutSeconds,
                                              BOOL forceAppsClosed, BOOL rebootAfterShutdown) {
    // With the default script, BLShutdownSystem(1, 0) leaves "machine=null message=null timeout=0
    // force=1 reboot=0".
    Note("InitiateSystemShutdown machine=%s message=%s timeout=%lu force=%d reboot=%d",
         Narrow(machine).c_str(), Narrow(message).c_str(),
         static_cast<unsigned long>(timeoutSeconds), forceAppsClosed, rebootAfterShutdown);
    return g_script.initiateSucceeds;
}

// The calls that are harmless to make, scripted for failures and systems Wine cannot show.
inline HWINSTA WINAPI FakeGetProcessWindowStation() {
    Note("GetProcessWindowStation");
    return kProcessStation;
}
inline HDESK WINAPI FakeGetThreadDesktop(DWORD threadId) {
    // The thread number changes from run to run, so the trace says only whether it is the caller's
    // own.
    Note("GetThreadDesktop %s", threadId == GetCurrentThreadId() ? "caller" : "other");
    return kThreadDesktop;
}
inline HWINSTA WINAPI FakeOpenWindowStation(LPCWSTR name, BOOL inherit, ACCESS_MASK access) {
    Note("OpenWindowStation %s inherit=%d access=%#lx", Narrow(name).c_str(), inherit,
         static_cast<unsigned long>(access));
    // When this fails the service skips the wait, and goes on only if force is set.
    return Open(g_script.stationOpens, kInteractive);
}
inline BOOL WINAPI FakeSetProcessWindowStation(HWINSTA station) {
    Note("SetProcessWindowStation %s", Name(station).c_str());
    return TRUE;
}
inline HDESK WINAPI FakeOpenDesktop(LPCWSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access) {
    Note("OpenDesktop %s flags=%lu inherit=%d access=%#lx", Narrow(name).c_str(),
         static_cast<unsigned long>(flags), inherit, static_cast<unsigned long>(access));
    // Without this desktop the service still restores and closes the station, and still waits.
    return Open(g_script.desktopOpens, kSaver);
}
inline BOOL WINAPI FakeSetThreadDesktop(HDESK desktop) {
    Note("SetThreadDesktop %s", Name(desktop).c_str());
    return TRUE;
}
// Like the system, stops when the callback answers FALSE.
inline BOOL WINAPI FakeEnumDesktopWindows(HDESK desktop, WNDENUMPROC callback, LPARAM context) {
    Note("EnumDesktopWindows %s", Name(desktop).c_str());
    // The callback runs inside this call, so its PostMessage entries stand before the switch back
    // to the thread's desktop.
    for (HWND window : g_script.windows) {
        if (!callback(window, context)) {
            break;
        }
    }
    return TRUE;
}
inline BOOL WINAPI FakeCloseDesktop(HDESK desktop) {
    Note("CloseDesktop %s", Name(desktop).c_str());
    return Close(desktop);
}
inline BOOL WINAPI FakeCloseWindowStation(HWINSTA station) {
    Note("CloseWindowStation %s", Name(station).c_str());
    return Close(station);
}
inline BOOL WINAPI FakeOpenProcessToken(HANDLE process, DWORD access, PHANDLE token) {
    Note("OpenProcessToken %s access=%#lx", Name(process).c_str(),
         static_cast<unsigned long>(access));
    *token = Open(g_script.tokenOpens, kToken);
    return *token != nullptr;
}
inline BOOL WINAPI FakeLookupPrivilegeValue(LPCWSTR system, LPCWSTR name, PLUID luid) {
    Note("LookupPrivilegeValue system=%s %s", Narrow(system).c_str(), Narrow(name).c_str());
    // The identifier is left untouched on failure, and the service must then make no
    // AdjustTokenPrivileges call.
    if (!g_script.privilegeFound) {
        return FALSE;
    }
    *luid = kShutdownLuid;
    return TRUE;
}
inline BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    Note("CloseHandle %s", Name(handle).c_str());
    return Close(handle);
}
inline BOOL WINAPI FakeGetVersionEx(LPOSVERSIONINFOW info) {
    // The caller has to fill in the structure's size before the call; "basic" shows that it did so
    // for the plain structure.
    Note("GetVersionEx size=%s",
         info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOW) ? "basic" : "other");
    // An unreadable version counts as XP or later, so ExitWindowsEx is not tried.
    if (!g_script.versionReadable) {
        return FALSE;
    }
    info->dwMajorVersion = g_script.major;
    info->dwMinorVersion = g_script.minor;
    return TRUE;
}

// Every test starts here: the harmful calls are replaced before anything can run, and the whole
// table is put back when the test ends.
class WatchedShutdown : public ::testing::Test {
protected:
    void SetUp() override {
        // The script, trace and open handles are globals that outlive a test, so they are reset
        // before each one.
        g_script = Script{};
        g_trace.clear();
        g_open.clear();
        BLShutdownOsCalls* os = BLShutdownOs();
        seams_.Override(os, &BLShutdownOsCalls::postMessage, FakePostMessage);
        seams_.Override(os, &BLShutdownOsCalls::sleep, FakeSleep);
        seams_.Override(os, &BLShutdownOsCalls::adjustTokenPrivileges, FakeAdjustTokenPrivileges);
        seams_.Override(os, &BLShutdownOsCalls::exitWindowsEx, FakeExitWindowsEx);
        seams_.Override(os, &BLShutdownOsCalls::initiateSystemShutdown, FakeInitiateSystemShutdown);
    }

    bltest::Seams seams_;
};

// Every call scripted.
class ScriptedShutdown : public WatchedShutdown {
protected:
    void SetUp() override {
        // This override hides the base version, so without the call the harmful entries would stay
        // real and the last test's script and trace would remain.
        WatchedShutdown::SetUp();
        BLShutdownOsCalls* os = BLShutdownOs();
        // These overrides belong together: a made-up handle from one fake must not reach a real
        // system call. With the base's five they cover the whole table, and an entry added to it
        // needs a fake here too.
        seams_.Override(os, &BLShutdownOsCalls::getProcessWindowStation,
                        FakeGetProcessWindowStation);
        seams_.Override(os, &BLShutdownOsCalls::getThreadDesktop, FakeGetThreadDesktop);
        seams_.Override(os, &BLShutdownOsCalls::openWindowStation, FakeOpenWindowStation);
        seams_.Override(os, &BLShutdownOsCalls::setProcessWindowStation,
                        FakeSetProcessWindowStation);
        seams_.Override(os, &BLShutdownOsCalls::openDesktop, FakeOpenDesktop);
        seams_.Override(os, &BLShutdownOsCalls::setThreadDesktop, FakeSetThreadDesktop);
        seams_.Override(os, &BLShutdownOsCalls::enumDesktopWindows, FakeEnumDesktopWindows);
        seams_.Override(os, &BLShutdownOsCalls::closeDesktop, FakeCloseDesktop);
        seams_.Override(os, &BLShutdownOsCalls::closeWindowStation, FakeCloseWindowStation);
        seams_.Override(os, &BLShutdownOsCalls::openProcessToken, FakeOpenProcessToken);
        seams_.Override(os, &BLShutdownOsCalls::lookupPrivilegeValue, FakeLookupPrivilegeValue);
        seams_.Override(os, &BLShutdownOsCalls::closeHandle, FakeCloseHandle);
        seams_.Override(os, &BLShutdownOsCalls::getVersionEx, FakeGetVersionEx);
    }
};

} // namespace ostest

#endif

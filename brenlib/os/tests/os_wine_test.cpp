// The shutdown with its harmless calls made for real: the interactive window station, the
// screen-saver desktop, the window walk, the token and the privilege look-up. Posting close
// messages, changing the token, waiting and the shutdown calls themselves stay watched fakes.
//
// What Wine shows: "WinSta0" opens and becomes the process's station; there is no
// "Screen-saver" desktop until a test creates one; the thread can be moved onto a created one
// and back; the privilege is found (identifier 19). Where it stops: without a display Wine
// creates no windows, so the walk over the screen-saver desktop finds none to close (the
// scripted tests show the close messages).
#include "brenlib/os/tests/os_fakes.h"
#include "tests/support/handles.h"

namespace {

using namespace ostest;
using Trace = std::vector<std::string>;

constexpr DWORD kPatienceMs = 10000;

std::string ObjectName(HANDLE object) {
    wchar_t name[64] = {};
    if (!GetUserObjectInformationW(object, UOI_NAME, name, sizeof name - sizeof name[0], nullptr)) {
        return "unnamed";
    }
    std::string narrow;
    for (const wchar_t* c = name; *c != 0; ++c) {
        narrow += static_cast<char>(*c);
    }
    return narrow;
}

HDESK WINAPI WatchOpenDesktop(LPCWSTR name, DWORD flags, BOOL inherit, ACCESS_MASK access) {
    HDESK desktop = bltest::Original(BLShutdownOs()).openDesktop(name, flags, inherit, access);
    Note("OpenDesktop %s %s", Narrow(name).c_str(), desktop != nullptr ? "opened" : "absent");
    return desktop;
}

// Notes where the walk runs: on the thread's desktop and in the process's station of the moment.
BOOL WINAPI WatchEnumDesktopWindows(HDESK desktop, WNDENUMPROC callback, LPARAM context) {
    Note("EnumDesktopWindows on %s in %s",
         ObjectName(GetThreadDesktop(GetCurrentThreadId())).c_str(),
         ObjectName(GetProcessWindowStation()).c_str());
    const BOOL walked =
        bltest::Original(BLShutdownOs()).enumDesktopWindows(desktop, callback, context);
    Note("EnumDesktopWindows %s", walked ? "done" : "failed");
    return walked;
}

class RealHarmlessCalls : public WatchedShutdown {
protected:
    void SetUp() override {
        WatchedShutdown::SetUp();
        seams_.Override(BLShutdownOs(), &BLShutdownOsCalls::openDesktop, WatchOpenDesktop);
        seams_.Override(BLShutdownOs(), &BLShutdownOsCalls::enumDesktopWindows,
                        WatchEnumDesktopWindows);
        station_ = GetProcessWindowStation();
        desktop_ = GetThreadDesktop(GetCurrentThreadId());
        // Wine keeps one handle of its own open after a process first opens a window station by
        // name; opening one here first keeps it out of the handle counts.
        HWINSTA warmUp = OpenWindowStationW(L"WinSta0", FALSE, MAXIMUM_ALLOWED);
        ASSERT_NE(nullptr, warmUp);
        CloseWindowStation(warmUp);
    }

    // The privilege entry as the real look-up fills it.
    static std::string ExpectedAdjustment() {
        LUID luid = {};
        EXPECT_TRUE(LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &luid));
        char text[96];
        std::snprintf(text, sizeof text, "count=1 luid=%lu:%ld attributes=2 previous=none",
                      static_cast<unsigned long>(luid.LowPart), static_cast<long>(luid.HighPart));
        return text;
    }

    static void ExpectOneAdjustment() {
        const Trace adjusted = Calls({"AdjustTokenPrivileges"});
        ASSERT_EQ(1u, adjusted.size());
        const std::string wanted = ExpectedAdjustment();
        EXPECT_EQ(wanted, adjusted[0].substr(adjusted[0].size() -
                                             std::min(adjusted[0].size(), wanted.size())));
    }

    // The real system's version picks the shutdown call.
    static Trace ExpectedPowerOff() {
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof version;
        EXPECT_TRUE(GetVersionExW(&version));
        if (version.dwMajorVersion < 5 ||
            (version.dwMajorVersion == 5 && version.dwMinorVersion == 0)) {
            return {"ExitWindowsEx reason=0 flags=0x18"};
        }
        return {"InitiateSystemShutdown machine=null message=null timeout=0 force=0 reboot=0"};
    }

    void ExpectPutBack() const {
        EXPECT_EQ(station_, GetProcessWindowStation());
        EXPECT_EQ(desktop_, GetThreadDesktop(GetCurrentThreadId()));
    }

    HWINSTA station_ = nullptr;
    HDESK desktop_ = nullptr;
};

TEST_F(RealHarmlessCalls, WithoutAScreenSaverDesktopTheShutdownStillWaitsAndLeavesNothingOpen) {
    const DWORD handles = bltest::OpenHandleCount();
    EXPECT_EQ(1, BLShutdownSystem(0, 0));
    EXPECT_EQ(handles, bltest::OpenHandleCount()) << "station, desktop or token left open";
    ExpectPutBack();
    const Trace screenSaver = {"OpenDesktop Screen-saver absent", "Sleep 2000"};
    EXPECT_EQ(screenSaver, Calls({"OpenDesktop", "EnumDesktopWindows", "PostMessage", "Sleep"}));
    ExpectOneAdjustment();
    EXPECT_EQ(ExpectedPowerOff(), Calls({"ExitWindowsEx", "InitiateSystemShutdown"}));
}

// A thread that keeps a window on a desktop until told to go, when Wine can make one.
struct WindowHolder {
    HDESK desktop = nullptr;
    HANDLE ready = nullptr;
    HANDLE leave = nullptr;
    HWND window = nullptr;
};

DWORD WINAPI HoldWindow(void* parameter) {
    auto* holder = static_cast<WindowHolder*>(parameter);
    if (SetThreadDesktop(holder->desktop)) {
        holder->window = CreateWindowExW(0, L"STATIC", L"saver", WS_POPUP, 0, 0, 1, 1, nullptr,
                                         nullptr, nullptr, nullptr);
    }
    SetEvent(holder->ready);
    WaitForSingleObject(holder->leave, kPatienceMs);
    if (holder->window != nullptr) {
        DestroyWindow(holder->window);
    }
    return 0;
}

TEST_F(RealHarmlessCalls, TheThreadWalksTheScreenSaverDesktopOfWinSta0AndComesBack) {
    ASSERT_EQ("WinSta0", ObjectName(GetProcessWindowStation()));
    HDESK saver = CreateDesktopW(L"Screen-saver", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(nullptr, saver);
    WindowHolder holder;
    holder.desktop = saver;
    holder.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    holder.leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, HoldWindow, &holder, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.ready, kPatienceMs));

    const DWORD handles = bltest::OpenHandleCount();
    EXPECT_EQ(1, BLShutdownSystem(0, 0));
    EXPECT_EQ(handles, bltest::OpenHandleCount());
    ExpectPutBack();

    Trace expected = {"OpenDesktop Screen-saver opened",
                      "EnumDesktopWindows on Screen-saver in WinSta0"};
    if (holder.window != nullptr) {
        expected.push_back("PostMessage " + Name(holder.window) + " message=16 wParam=0 lParam=0");
    } // else: Wine without a display made no window, so there is nothing to post
    expected.insert(expected.end(), {"EnumDesktopWindows done", "Sleep 2000"});
    EXPECT_EQ(expected, Calls({"OpenDesktop", "EnumDesktopWindows", "PostMessage", "Sleep"}));
    ExpectOneAdjustment();

    SetEvent(holder.leave);
    WaitForSingleObject(thread, kPatienceMs);
    CloseHandle(thread);
    CloseHandle(holder.ready);
    CloseHandle(holder.leave);
    CloseDesktop(saver);
}

} // namespace

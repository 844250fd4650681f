// The shutdown's sequence of system calls, its failure handling and its choice between the two
// shutdown calls, with every system call scripted: this machine can show neither a missing
// window station nor an older Windows, and must never really shut down.
#include "brenlib/os/tests/os_fakes.h"

namespace {

using namespace ostest;
using Trace = std::vector<std::string>;

// Every shutdown begins by remembering where it is and looking for the screen saver.
const Trace kUpToTheScreenSaverDesktop = {
    "GetProcessWindowStation",
    "GetThreadDesktop caller",
    "OpenWindowStation WinSta0 inherit=0 access=0x2000000",
    "SetProcessWindowStation WinSta0",
    "OpenDesktop Screen-saver flags=0 inherit=0 access=0x2000000",
};

// Takes head by value: the shared constant passed in is copied, so appending leaves it unchanged
// for the other tests.
Trace Then(Trace head, const Trace& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Compared as a whole string with the trace, so it must match the fake's wording character for
// character.
const char* const kInitiateNoForceNoReboot =
    "InitiateSystemShutdown machine=null message=null timeout=0 force=0 reboot=0";

// The thread leaves the screen-saver desktop and the process leaves WinSta0 before either handle
// is closed. Windows refuses to close a desktop that a thread still uses, or the station assigned
// to the process, so closing first would leave the handle open.
TEST_F(ScriptedShutdown, ClosesEveryScreenSaverWindowPutsEverythingBackAndShutsDown) {
    // The refused window sits in the middle, so window-3 in the trace proves that the walk went on
    // after the failed post.
    g_script.windows = {FakeWindow(1), FakeWindow(2), FakeWindow(3)};
    g_script.refusesPost = FakeWindow(2); // a failed post does not end the walk
    EXPECT_EQ(1, BLShutdownSystem(0, 0));
    // Message 16 is WM_CLOSE, access 0x28 is TOKEN_ADJUST_PRIVILEGES (0x20) plus TOKEN_QUERY
    // (0x8), and attributes 2 is SE_PRIVILEGE_ENABLED.
    const Trace expected = Then(
        kUpToTheScreenSaverDesktop,
        {
            "SetThreadDesktop Screen-saver",
            "EnumDesktopWindows Screen-saver",
            "PostMessage window-1 message=16 wParam=0 lParam=0",
            "PostMessage window-2 message=16 wParam=0 lParam=0",
            "PostMessage window-3 message=16 wParam=0 lParam=0",
            "SetThreadDesktop thread-desktop",
            "SetProcessWindowStation process-station",
            "CloseDesktop Screen-saver",
            "CloseWindowStation WinSta0",
            "Sleep 2000",
            "OpenProcessToken process access=0x28",
            "LookupPrivilegeValue system=null SeShutdownPrivilege",
            "AdjustTokenPrivileges token disableAll=0 count=1 luid=19:0 attributes=2 previous=none",
            "CloseHandle token",
            "GetVersionEx size=basic",
            kInitiateNoForceNoReboot,
        });
    // Comparing whole traces makes a missing, extra or reordered call fail, as well as a changed
    // argument.
    EXPECT_EQ(expected, g_trace);
    EXPECT_TRUE(g_open.empty());
}

// With no desktop to enter, neither SetThreadDesktop nor CloseDesktop may appear, but the station
// must still be put back and closed, and the wait still runs.
TEST_F(ScriptedShutdown, AnAbsentScreenSaverDesktopCountsAsClosed) {
    g_script.desktopOpens = false;
    EXPECT_EQ(1, BLShutdownSystem(0, 0));
    const Trace expected =
        Then(kUpToTheScreenSaverDesktop, {
                                             "SetProcessWindowStation process-station",
                                             "CloseWindowStation WinSta0",
                                             "Sleep 2000",
                                         });
    const auto sleep = std::find(g_trace.begin(), g_trace.end(), "Sleep 2000");
    // Has to be an ASSERT: without a sleep entry, sleep + 1 below would step past the end of the
    // trace.
    ASSERT_NE(g_trace.end(), sleep);
    EXPECT_EQ(expected, Trace(g_trace.begin(), sleep + 1));
    EXPECT_TRUE(g_open.empty());
}

enum class Fails { kNothing, kStation, kDesktop, kToken, kPrivilege, kAdjustment, kShutdown };

// Assigns all six switches on a fresh script, so only the named step is switched off, and none for
// kNothing. The trace is not cleared here; the caller does that.
void ScriptFailure(Fails fails) {
    g_script = Script{};
    g_script.stationOpens = fails != Fails::kStation;
    g_script.desktopOpens = fails != Fails::kDesktop;
    g_script.tokenOpens = fails != Fails::kToken;
    g_script.privilegeFound = fails != Fails::kPrivilege;
    g_script.adjustSucceeds = fails != Fails::kAdjustment;
    g_script.initiateSucceeds = fails != Fails::kShutdown;
}

// Which stages after the screen saver ran: the wait, the token, the privilege, the shutdown.
std::string Stages() {
    // The result follows this table's order, not the order of the calls, so Stages tells which
    // stages ran but not when. The full trace test covers the order.
    const struct {
        const char* prefix;
        const char* stage;
    } stages[] = {{"Sleep", "wait"},
                  {"OpenProcessToken", "token"},
                  {"AdjustTokenPrivileges", "enable"},
                  {"InitiateSystemShutdown", "shutdown"}};
    std::string ran;
    for (const auto& s : stages) {
        if (Called(s.prefix)) {
            ran += ran.empty() ? s.stage : std::string(" ") + s.stage;
        }
    }
    return ran;
}

// Only a missing station or token stops an unforced shutdown. With force the run goes on: a
// missing station then skips the wait (stages "token enable shutdown"), a missing token skips the
// enabling ("wait token shutdown"). A refused shutdown call gives 0 with or without force.
TEST_F(ScriptedShutdown, FailuresBeforeTheShutdownCallStopItOnlyWithoutForce) {
    struct Row {
        const char* name;
        Fails fails;
        uint16_t force;
        uint16_t result;
        const char* stages;
    };
    const Row rows[] = {
        {"nothing fails", Fails::kNothing, 0, 1, "wait token enable shutdown"},
        {"no interactive station", Fails::kStation, 0, 0, ""},
        {"no interactive station, forced", Fails::kStation, 1, 1, "token enable shutdown"},
        {"no screen-saver desktop", Fails::kDesktop, 0, 1, "wait token enable shutdown"},
        {"no token", Fails::kToken, 0, 0, "wait token"},
        {"no token, forced", Fails::kToken, 1, 1, "wait token shutdown"},
        {"privilege not found: nothing to enable", Fails::kPrivilege, 0, 1, "wait token shutdown"},
        {"adjustment refused, not noticed", Fails::kAdjustment, 0, 1, "wait token enable shutdown"},
        {"shutdown refused", Fails::kShutdown, 0, 0, "wait token enable shutdown"},
        {"shutdown refused, forced", Fails::kShutdown, 1, 0, "wait token enable shutdown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptFailure(row.fails);
        // Without this, Stages would also find the calls of earlier rows. g_open is not cleared
        // between rows, so a handle leaked in one row can fail later rows too; look at the first
        // failing one.
        g_trace.clear();
        EXPECT_EQ(row.result, BLShutdownSystem(row.force, 0));
        EXPECT_EQ(row.stages, Stages());
        EXPECT_TRUE(g_open.empty()) << "a handle was left open";
    }
}

// The shutdown calls in short: "version; exit 0x18; initiate force=0 reboot=1". An entry with
// other fixed arguments than the full trace test shows is kept whole, so it shows up as a
// mismatch.
std::string ShutdownPath() {
    // A matched prefix is cut off and the rest of the entry kept, so "ExitWindowsEx reason=0
    // flags=0x18" becomes "exit 0x18". The trailing spaces in the short names separate them from
    // that rest.
    const struct {
        const char* prefix;
        const char* shortName;
    } names[] = {{"GetVersionEx size=basic", "version"},
                 {"ExitWindowsEx reason=0 flags=", "exit "},
                 {"InitiateSystemShutdown machine=null message=null timeout=0 ", "initiate "}};
    std::string path;
    for (const std::string& entry :
         Calls({"GetVersionEx", "ExitWindowsEx", "InitiateSystemShutdown"})) {
        std::string step = entry;
        for (const auto& name : names) {
            // rfind with position 0 can match only at the start of the entry, which makes it a
            // prefix test.
            if (entry.rfind(name.prefix, 0) == 0) {
                step = name.shortName + entry.substr(std::string(name.prefix).size());
            }
        }
        path += path.empty() ? step : "; " + step;
    }
    return path;
}

enum class Refuses { kNothing, kExit, kInitiate, kBoth };

// Reboot 1 goes straight to InitiateSystemShutdown without reading the version. Any other value
// reads it first: from 5.1 on, or when it is unreadable, InitiateSystemShutdown is used; below
// that, ExitWindowsEx powers off, and InitiateSystemShutdown follows only if that is refused.
TEST_F(ScriptedShutdown, RebootOneAndLaterSystemsUseInitiateOlderOnesPowerOffFirst) {
    struct Row {
        const char* name;
        const char* version; // major.minor; null when it cannot be read
        uint16_t force;
        uint16_t reboot;
        Refuses refuses;
        const char* path;
        uint16_t result;
    };
    // Flags 0x18 are EWX_POWEROFF (8) plus EWX_FORCEIFHUNG (0x10); forced, 0xc is EWX_POWEROFF
    // plus EWX_FORCE (4). Force 0x8000 has a zero low byte, so that row fails if force is ever
    // narrowed to eight bits. Reboot 2 counts as a restart only where InitiateSystemShutdown is
    // reached.
    const Row rows[] = {
        {"restart on NT 4", "4.0", 0, 1, Refuses::kNothing, "initiate force=0 reboot=1", 1},
        {"forced restart on 7", "6.1", 1, 1, Refuses::kNothing, "initiate force=1 reboot=1", 1},
        {"power-off on XP", "5.1", 0, 0, Refuses::kNothing, "version; initiate force=0 reboot=0",
         1},
        {"power-off on 2003", "5.2", 0, 0, Refuses::kNothing, "version; initiate force=0 reboot=0",
         1},
        {"power-off on Vista", "6.0", 0, 0, Refuses::kNothing, "version; initiate force=0 reboot=0",
         1},
        {"power-off on 2000", "5.0", 0, 0, Refuses::kNothing, "version; exit 0x18", 1},
        {"forced power-off on NT 4", "4.0", 1, 0, Refuses::kNothing, "version; exit 0xc", 1},
        {"any non-zero force, NT 3.51", "3.51", 7, 0, Refuses::kNothing, "version; exit 0xc", 1},
        {"any non-zero force, 7", "6.1", 0x8000, 0, Refuses::kNothing,
         "version; initiate force=1 reboot=0", 1},
        {"reboot 2 on 2000 powers off", "5.0", 0, 2, Refuses::kNothing, "version; exit 0x18", 1},
        {"reboot 2 on 2000, power-off refused", "5.0", 0, 2, Refuses::kExit,
         "version; exit 0x18; initiate force=0 reboot=1", 1},
        {"reboot 2 on 7 restarts", "6.1", 0, 2, Refuses::kNothing,
         "version; initiate force=0 reboot=1", 1},
        {"power-off refused on 2000", "5.0", 0, 0, Refuses::kExit,
         "version; exit 0x18; initiate force=0 reboot=0", 1},
        {"both refused", "5.0", 0, 0, Refuses::kBoth,
         "version; exit 0x18; initiate force=0 reboot=0", 0},
        {"initiate refused on 7", "6.1", 1, 0, Refuses::kInitiate,
         "version; initiate force=1 reboot=0", 0},
        {"version unreadable", nullptr, 0, 0, Refuses::kNothing,
         "version; initiate force=0 reboot=0", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's version and refusals; the row with a null version sets no
        // numbers of its own.
        g_script = Script{};
        g_script.versionReadable = row.version != nullptr;
        if (row.version != nullptr) {
            unsigned long major = 0;
            unsigned long minor = 0;
            // Parses major and minor as separate integers, not as a decimal fraction: "3.51" gives
            // 3 and 51. A mistyped row ends the test here instead of running with a zero version.
            ASSERT_EQ(2, std::sscanf(row.version, "%lu.%lu", &major, &minor));
            g_script.major = major;
            g_script.minor = minor;
        }
        g_script.exitSucceeds = row.refuses != Refuses::kExit && row.refuses != Refuses::kBoth;
        g_script.initiateSucceeds =
            row.refuses != Refuses::kInitiate && row.refuses != Refuses::kBoth;
        g_trace.clear();
        EXPECT_EQ(row.result, BLShutdownSystem(row.force, row.reboot));
        EXPECT_EQ(row.path, ShutdownPath());
    }
}

} // namespace

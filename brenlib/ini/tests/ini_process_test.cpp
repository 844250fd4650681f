// The file lock across processes: a lock held by another process makes a non-waiting call time
// out, and writers in two processes at once lose no key. The second process is this program
// again, running its disabled child test with its role in the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "brenlib/ini/blini.h"
#include "brenlib/ini/tests/ini_files.h"
#include "brenlib/sync/blmutex.h"

namespace {

// The child writes exactly this many keys, the parent at least this many.
constexpr int kKeysPerProcess = 25;
// Bounds every wait on the other process, so that a hung one fails the test after a minute instead
// of blocking it.
constexpr DWORD kChildTimeoutMs = 60000;

std::string Environment(const char* name) {
    char value[MAX_PATH] = {};
    // An unset variable reads as an empty string, which the child's check of its path relies on.
    return GetEnvironmentVariableA(name, value, sizeof value) != 0 ? value : "";
}

// Each key is its own value, c0 to c24, so the parent can check the values without a table. The
// first failed write ends the loop, and its status makes the child's test fail.
BLStatus WriteChildKeys(const std::string& path) {
    for (int i = 0; i < kKeysPerProcess; ++i) {
        const std::string key = "c" + std::to_string(i);
        const BLStatus status = BLIniWrite("s", key.c_str(), key.c_str(),
                                           static_cast<uint32_t>(key.size()) + 1, path.c_str(), 1);
        if (status != BLS_OK) {
            return status;
        }
    }
    return BLS_OK;
}

// Starts this program as the child in role, on path.
HANDLE StartChild(const char* role, const std::string& path) {
    // The child gets its role and path by inheriting this process's environment, so both must be
    // set before CreateProcessA, which is given no environment block of its own.
    SetEnvironmentVariableA("BL_INI_CHILD_ROLE", role);
    SetEnvironmentVariableA("BL_INI_CHILD_FILE", path.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    // The program's path is quoted because it may contain spaces.
    std::string command =
        std::string("\"") + self +
        "\" --gtest_also_run_disabled_tests --gtest_filter=IniProcess.DISABLED_Child";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessA may write to the command line, so it gets the string's own buffer and not a
    // constant.
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    // The child has its own copy by now.
    SetEnvironmentVariableA("BL_INI_CHILD_ROLE", nullptr);
    if (!started) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    // The caller owns this handle; FinishChild closes it.
    return process.hProcess;
}

DWORD FinishChild(HANDLE child) {
    // Starts as a failure, so an exit code that cannot be read is not taken for success. A child
    // still running after the timeout reads as STILL_ACTIVE (259), which is not 0 either.
    DWORD code = 1;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, kChildTimeoutMs));
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    return code;
}

// The parent's process id keeps test runs at the same time apart: parent 1234 uses
// "Local\bl_ini_test_ready_1234".
std::string EventName(const char* what, DWORD parent) {
    return std::string("Local\\bl_ini_test_") + what + "_" + std::to_string(parent);
}

// The child: "write" writes its keys; "hold" holds the file lock until the parent is done.
TEST(IniProcess, DISABLED_Child) {
    const std::string role = Environment("BL_INI_CHILD_ROLE");
    const std::string path = Environment("BL_INI_CHILD_FILE");
    // Stops the child test when it is run directly, without a parent that set the environment.
    ASSERT_FALSE(path.empty());
    if (role == "write") {
        EXPECT_EQ(BLS_OK, WriteChildKeys(path));
        return;
    }
    const DWORD parent = static_cast<DWORD>(atoi(Environment("BL_INI_PARENT").c_str()));
    // Opened, not created: the parent must have made both events before it starts the child. Each
    // is opened with just the right it needs, to signal ready and to wait for done.
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName("ready", parent).c_str());
    HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, EventName("done", parent).c_str());
    ASSERT_NE(nullptr, ready);
    ASSERT_NE(nullptr, done);
    MutexObject* lock = BLRWLockCreate(initest::FileLockName(path).c_str());
    ASSERT_NE(nullptr, lock);
    ASSERT_EQ(BLS_OK, BLRWLockAcquire(lock, BL_RWLOCK_WRITE, 1));
    // Signalled only once the lock is held; any earlier, and the parent's non-waiting calls could
    // get in before the lock and succeed.
    SetEvent(ready);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, kChildTimeoutMs));
    BLRWLockRelease(lock);
    BLRWLockDestroy(lock);
    CloseHandle(ready);
    CloseHandle(done);
}

// The child names the file another way (another letter case, "/", "."): one file, one lock.
TEST(IniProcess, WritersInTwoProcessesLoseNoKey) {
    initest::TempDirectory dir;
    const std::string path = dir.File("a.ini");
    HANDLE child = StartChild("write", dir.Path() + "/./A.INI");
    ASSERT_NE(nullptr, child);
    // Keep writing for as long as the child runs, so that the two really overlap.
    int written = 0;
    // The limit of 2000 ends the loop if the child hangs, and FinishChild then reports it.
    for (; written < 2000; ++written) {
        const bool childDone = WaitForSingleObject(child, 0) == WAIT_OBJECT_0;
        // A child that finishes quickly does not end the loop before the parent has written its
        // own 25 keys.
        if (childDone && written >= kKeysPerProcess) {
            break;
        }
        const std::string key = "p" + std::to_string(written);
        ASSERT_EQ(BLS_OK, BLIniWrite("s", key.c_str(), key.c_str(),
                                     static_cast<uint32_t>(key.size()) + 1, path.c_str(), 1));
    }
    // The child must have ended before the keys are read back; its exit code is 0 only if all its
    // writes succeeded.
    EXPECT_EQ(0u, FinishChild(child));
    const auto expectKey = [&](const std::string& key) {
        char out[16];
        uint32_t size = sizeof out;
        EXPECT_EQ(BLS_OK, BLIniRead("s", key.c_str(), out, &size, nullptr, 0, path.c_str(), 1));
        EXPECT_EQ(key, out);
    };
    for (int i = 0; i < written; ++i) {
        expectKey("p" + std::to_string(i));
    }
    for (int i = 0; i < kKeysPerProcess; ++i) {
        expectKey("c" + std::to_string(i));
    }
}

TEST(IniProcess, LockHeldByAnotherProcessTimesOut) {
    initest::TempDirectory dir;
    const std::string path = dir.File("a.ini");
    // The file and key exist before the lock is taken, so the timeouts below come from the lock
    // and not from a missing file.
    ASSERT_EQ(BLS_OK, BLIniWrite("s", "k", "v", 2, path.c_str(), 1));
    const DWORD self = GetCurrentProcessId();
    // Manual-reset and not signalled. Both exist, and the parent's id is in the environment,
    // before the child starts and looks for them.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, EventName("ready", self).c_str());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, EventName("done", self).c_str());
    SetEnvironmentVariableA("BL_INI_PARENT", std::to_string(self).c_str());
    HANDLE child = StartChild("hold", path);
    ASSERT_NE(nullptr, child);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, kChildTimeoutMs));
    char out[8];
    uint32_t size = sizeof out;
    // The last argument 0 asks not to wait. The default "d" is delivered on a timeout even though
    // the key exists.
    EXPECT_EQ(BLS_TIMEOUT, BLIniRead("s", "k", out, &size, "d", 2, path.c_str(), 0));
    EXPECT_STREQ("d", out);
    // Each spelling names the same file by letter case, slash, "." or "..", so each must meet the
    // child's lock.
    for (const std::string& spelling :
         {path, dir.Path() + "\\.\\a.ini", dir.Path() + "/A.ini", dir.Path() + "\\x\\..\\a.INI"}) {
        EXPECT_EQ(BLS_TIMEOUT, BLIniWrite("s", "k", "w", 2, spelling.c_str(), 0)) << spelling;
    }
    SetEvent(done);
    EXPECT_EQ(0u, FinishChild(child));
    // The read that timed out may have changed size, so the capacity is set again.
    size = sizeof out;
    EXPECT_EQ(BLS_OK, BLIniRead("s", "k", out, &size, nullptr, 0, path.c_str(), 0));
    // Still the first value: none of the timed-out writes of "w" reached the file.
    EXPECT_STREQ("v", out);
    CloseHandle(ready);
    CloseHandle(done);
}

} // namespace

// Writers killed at random moments by TerminateProcess from this process: after every kill the
// next writer checks that the file holds what the reported writes wrote (or the one under way
// too) and nothing else, that its next write succeeds and leaves no other file behind (see
// ini_kill_writer.cpp). The same writer is killed by kill -9 of its Wine process in
// ini_kill9.py. Wine may tear a write between any two calls only under kill -9; TerminateProcess
// has not been seen to, but Windows may differ, so both are tried.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "brenlib/ini/tests/ini_files.h"
#include "brenlib/ini/tests/ini_kill_ops.h"

namespace {

constexpr int kKills = 120;
constexpr DWORD kTimeLimitMs = 25000;
constexpr DWORD kFirstWriteMs = 10000;

std::string Beside(const char* name) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path = self;
    return path.substr(0, path.rfind('\\') + 1) + name;
}

size_t ReportedCount(const std::string& report) {
    const std::string text = initest::ReadBytes(report);
    return text == "<missing>" ? 0
                               : static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

HANDLE StartWriter(const std::string& file, const std::string& report, const char* writes) {
    std::string command = "\"" + Beside("ini_kill_writer.exe") + "\" \"" + file + "\" \"" + report +
                          "\"" + (writes != nullptr ? std::string(" ") + writes : "");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

TEST(IniKill, WritersKilledByTerminateProcessLoseNothingReported) {
    initest::TempDirectory dir;
    const std::string folder = dir.File("ini");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\f.ini";
    const std::string report = dir.File("report.txt");
    initest::WriteBytes(file, initest::kKillStart);
    std::mt19937 random(20261225);
    const DWORD started = GetTickCount();
    int kills = 0;
    for (; kills < kKills && GetTickCount() - started < kTimeLimitMs; ++kills) {
        const size_t before = ReportedCount(report);
        HANDLE writer = StartWriter(file, report, nullptr);
        ASSERT_NE(nullptr, writer);
        // Most kills fall among the writes; some during the start, its check and its repair.
        if (random() % 5 != 0) {
            const DWORD waited = GetTickCount();
            while (ReportedCount(report) == before && GetTickCount() - waited < kFirstWriteMs &&
                   WaitForSingleObject(writer, 1) == WAIT_TIMEOUT) {
            }
            Sleep(random() % 25);
        } else {
            Sleep(random() % 200);
        }
        TerminateProcess(writer, 9);
        WaitForSingleObject(writer, INFINITE);
        CloseHandle(writer);
        ASSERT_EQ("<missing>", initest::ReadBytes(report + ".fail")) << "kill " << kills;
    }
    HANDLE last = StartWriter(file, report, "1");
    ASSERT_NE(nullptr, last);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(last, kFirstWriteMs));
    DWORD code = 1;
    GetExitCodeProcess(last, &code);
    CloseHandle(last);
    EXPECT_EQ(0u, code) << initest::ReadBytes(report + ".fail");
    EXPECT_GE(kills, 50) << "too few kills in the time";
    printf("%d kills, %zu writes reported\n", kills, ReportedCount(report));
}

} // namespace

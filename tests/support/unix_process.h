// Unix programs and processes seen from a Wine test process: Unix names of Windows paths, shell
// scripts run with Unix tools, and the Unix process behind a Windows program found by its command
// line and ended with SIGKILL (kill -9), the hardest way a writer can die. Windows under Wine only.
#ifndef TESTS_SUPPORT_UNIX_PROCESS_H
#define TESTS_SUPPORT_UNIX_PROCESS_H

#include "tests/support/temp_directory.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace bltest {

// The Unix name of a Windows path, from Wine's own mapping; empty when there is none.
inline std::string UnixPath(const std::wstring& windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix == nullptr) {
        return {};
    }
    char* unixName = toUnix(windowsPath.c_str());
    if (unixName == nullptr) {
        return {};
    }
    std::string result(unixName);
    HeapFree(GetProcessHeap(), 0, unixName);
    return result;
}

// The same for an ASCII path.
inline std::string UnixPath(const std::string& windowsPath) {
    return UnixPath(std::wstring(windowsPath.begin(), windowsPath.end()));
}

// Starts a program with the command line as given: false when it could not be started. Wine
// starts a Unix program without a process handle, so *process may then be null.
inline bool StartProcess(std::string commandLine, HANDLE* process) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    *process = nullptr;
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return false;
    }
    if (info.hThread != nullptr) {
        CloseHandle(info.hThread);
    }
    *process = info.hProcess;
    return true;
}

// Runs a POSIX shell script with Unix tools, and waits (at most a minute) until it says it is done:
// the Wine process can neither hand a Unix program its handles nor read its exit code, so the
// script writes its output and then its own exit code into files of workDirectory. The script's
// standard output and error are the answer. False when it did not start or finish.
inline bool RunUnixScript(const std::string& workDirectory, const std::string& script,
                          std::string* output, int* exitCode) {
    static std::atomic<unsigned> runs{0};
    const std::string base = workDirectory + "\\script-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(++runs);
    const std::string done = base + ".rc";
    *output = "";
    *exitCode = -1;
    const std::string unixScript = UnixPath(base + ".sh");
    if (unixScript.empty()) {
        return false;
    }
    {
        std::ofstream file(base + ".sh", std::ios::binary);
        file << "(\n"
             << script << "\n) > '" << UnixPath(base + ".out") << "' 2>&1\n"
             << "echo $? > '" << UnixPath(done) << ".tmp' && mv '" << UnixPath(done) << ".tmp' '"
             << UnixPath(done) << "'\n";
    }
    HANDLE process = nullptr;
    if (!StartProcess("/bin/sh " + unixScript, &process)) {
        return false;
    }
    if (process != nullptr) {
        CloseHandle(process);
    }
    for (int waited = 0; waited < 60000 && !Exists(done); waited += 5) {
        Sleep(5);
    }
    const bool finished = Exists(done);
    if (finished) {
        *exitCode = std::stoi("0" + ReadFile(done));
    }
    *output = ReadFile(base + ".out");
    DeleteFileA((base + ".sh").c_str());
    DeleteFileA((base + ".out").c_str());
    DeleteFileA(done.c_str());
    return finished;
}

// The Unix process ids whose command line holds every one of the marks. Wine shows a Windows
// program's command line there as its arguments, each ended by a zero byte.
inline std::vector<std::string> UnixProcessesWith(const std::vector<std::string>& marks) {
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return found;
    }
    do {
        const std::string name = entry.cFileName;
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string commandLine = ReadFile("Z:\\proc\\" + name + "\\cmdline");
        bool all = !commandLine.empty();
        for (const std::string& mark : marks) {
            all = all && commandLine.find(mark) != std::string::npos;
        }
        if (all) {
            found.push_back(name);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// Sends SIGKILL to a Unix process: false when kill refused (the process had already gone).
inline bool KillUnixProcess(const std::string& workDirectory, const std::string& pid) {
    std::string output;
    int exitCode = -1;
    return RunUnixScript(workDirectory, "kill -9 " + pid, &output, &exitCode) && exitCode == 0;
}

// Sends SIGKILL to the one Unix process whose command line holds every mark: false when there is
// not exactly one, or it had already gone.
inline bool KillUnixProcessWith(const std::string& workDirectory,
                                const std::vector<std::string>& marks) {
    const std::vector<std::string> pids = UnixProcessesWith(marks);
    return pids.size() == 1 && KillUnixProcess(workDirectory, pids[0]);
}

} // namespace bltest

#endif

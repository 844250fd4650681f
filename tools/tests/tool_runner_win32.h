// Runs tqvexa.exe (and helper programs) as a user would, in a scratch directory of its own.
#ifndef TOOLS_TESTS_TOOL_RUNNER_WIN32_H
#define TOOLS_TESTS_TOOL_RUNNER_WIN32_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tqvtest {

struct ToolRun {
    int exitCode;
    std::string out; // line ends turned into '\n'
    std::string err;
};

// A directory under %TEMP% for one test, removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::wstring& Directory() const { return path_; }
    std::wstring Path(const std::wstring& name) const { return path_ + L"\\" + name; }
    std::wstring Write(const std::wstring& name, const std::string& bytes) const;
    std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) const;
    std::string Read(const std::wstring& name) const;

private:
    std::wstring path_;
};

// The directory holding tqvexa.exe, the modules and their sample machines, with a backslash.
std::wstring ToolDirectory();
std::wstring SampleMachine(const std::wstring& name);
std::string ReadFileBytes(const std::wstring& path);

// Runs the tool with the arguments and waits for it; output goes through files in scratch.
ToolRun RunTool(const ScratchDirectory& scratch, const std::vector<std::string>& args);
// Starts a program of the test directory with a command line; the process handle.
HANDLE StartProgram(const std::wstring& program, const std::wstring& arguments);
// The same with the program's first thread suspended until ResumeThread(*thread).
HANDLE StartSuspendedProgram(const std::wstring& program, const std::wstring& arguments,
                             HANDLE* thread);
// Waits for a started program; its exit code, or -1 after a minute.
int WaitProgram(HANDLE process);

// The Unix path of a file, as a native program needs it.
std::string UnixPath(const std::wstring& path);
// Runs a shell command natively (bltest::RunUnixScript in scratch) and answers what it wrote to
// standard output and error; empty when it did not finish.
std::string RunNative(const ScratchDirectory& scratch, const std::string& shellCommand);

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
size_t CountLines(const std::string& text, const std::string& containing);

} // namespace tqvtest

#endif

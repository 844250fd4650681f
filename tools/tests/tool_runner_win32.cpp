/*
 * Starts programs as child processes for the tests and collects what they print. RunTool quotes
 * the arguments, sends output and errors to two files in the scratch directory, waits, and reads
 * the files back once the program has ended. The launchers share Start, and a process handle they
 * return belongs to the caller until WaitProgram closes it. Strings are UTF-8 in std::string and
 * UTF-16 in std::wstring, with Wide and Narrow converting between them.
 */
#include "tools/tests/tool_runner_win32.h"

#include "tests/support/unix_process.h"

#include <algorithm>

namespace tqvtest {
namespace {

std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    // Keeps the last backslash, so that a file name can be appended directly: C:\t\a.exe gives
    // C:\t\.
    return full.substr(0, full.find_last_of(L'\\') + 1);
}

// Works depth first, because RemoveDirectoryW removes only an empty directory. A directory that
// does not exist is left at that, without an error.
void RemoveTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these two entries would recurse into the same directory without end or
            // climb into its parent and delete that.
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = directory + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // Closed before the directory is removed, since an open search can keep it in use.
        FindClose(search);
    }
    RemoveDirectoryW(directory.c_str());
}

HANDLE InheritableFile(const std::wstring& path) {
    // The TRUE makes the handle inheritable; without it the child could not write through it. The
    // sharing flags let the file be opened for reading while a child still holds it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The quotes keep an argument with spaces whole and an empty one present. An inner quote gets a
// backslash: a"b becomes "a\"b".
std::wstring Quoted(const std::string& arg) {
    std::wstring quoted = L"\"";
    for (wchar_t c : Wide(arg)) {
        if (c == L'"') {
            quoted += L'\\';
        }
        quoted += c;
    }
    return quoted + L"\"";
}

// With a thread to answer, the program starts suspended and its first thread is handed over.
HANDLE Start(const std::wstring& program, const std::wstring& arguments, HANDLE out, HANDLE err,
             HANDLE* suspendedThread = nullptr) {
    // CreateProcessW may write into the command line, so it needs a buffer of its own. The
    // program's path comes first because the child takes the first item as its own name.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    const DWORD flags = suspendedThread != nullptr ? CREATE_SUSPENDED : 0;
    // The TRUE lets the child inherit handles, which the redirected output and error depend on.
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &startup, &process)) {
        return nullptr;
    }
    // A suspended thread's handle goes to the caller, who needs it to resume the program and then
    // has to close it; otherwise nobody needs it and it is closed here.
    if (suspendedThread != nullptr) {
        *suspendedThread = process.hThread;
    } else {
        CloseHandle(process.hThread);
    }
    return process.hProcess;
}

} // namespace

ScratchDirectory::ScratchDirectory() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    // The process id separates test programs running at the same time, the counter the directories
    // of one program, as in tqvexa-test-4120-2.
    path_ = std::wstring(temp) + L"tqvexa-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(InterlockedIncrement(&counter));
    // Windows reuses process ids, so an earlier run that was cut short may have left a directory
    // of the same name.
    RemoveTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchDirectory::~ScratchDirectory() {
    RemoveTree(path_);
}

std::wstring ScratchDirectory::Write(const std::wstring& name, const std::string& bytes) const {
    return Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::wstring ScratchDirectory::Write(const std::wstring& name,
                                     const std::vector<uint8_t>& bytes) const {
    const std::wstring path = Path(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

std::string ScratchDirectory::Read(const std::wstring& name) const {
    return ReadFileBytes(Path(name));
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file reads as empty, so callers cannot tell it from a file with nothing in it.
    if (file == INVALID_HANDLE_VALUE) {
        return "";
    }
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Cuts the buffer to what was really read, which may be less than the size asked for.
    bytes.resize(read);
    return bytes;
}

std::wstring ToolDirectory() {
    return ProgramDirectory() + L"..\\tool\\";
}

std::wstring SampleMachine(const std::wstring& name) {
    return ToolDirectory() + L"machines\\" + name;
}

ToolRun RunTool(const ScratchDirectory& scratch, const std::vector<std::string>& args) {
    static int run = 0;
    // The number goes up once for each run, and the error file reuses it: out-1.txt belongs with
    // err-1.txt. Several runs in one scratch directory keep their files apart.
    const std::wstring outName = L"out-" + std::to_wstring(++run) + L".txt";
    const std::wstring errName = L"err-" + std::to_wstring(run) + L".txt";
    HANDLE out = InheritableFile(scratch.Path(outName));
    HANDLE err = InheritableFile(scratch.Path(errName));
    std::wstring arguments;
    for (const std::string& arg : args) {
        arguments += Quoted(arg) + L" ";
    }
    HANDLE process = Start(ToolDirectory() + L"tqvexa.exe", arguments, out, err);
    // The child has its own inherited copies. If these stayed open, the scratch directory could
    // not delete the files, as they are not shared for deletion.
    CloseHandle(out);
    CloseHandle(err);
    // The -1 stays if the program could not be started; a timeout gives the same code.
    ToolRun result = {-1, "", ""};
    if (process != nullptr) {
        result.exitCode = WaitProgram(process);
    }
    result.out = WithoutCarriageReturns(scratch.Read(outName));
    result.err = WithoutCarriageReturns(scratch.Read(errName));
    return result;
}

// The arguments are passed on as they are, without Quoted, so the caller has to quote those with
// spaces.
HANDLE StartProgram(const std::wstring& program, const std::wstring& arguments) {
    return Start(ProgramDirectory() + program, arguments, GetStdHandle(STD_OUTPUT_HANDLE),
                 GetStdHandle(STD_ERROR_HANDLE));
}

HANDLE StartSuspendedProgram(const std::wstring& program, const std::wstring& arguments,
                             HANDLE* thread) {
    return Start(ProgramDirectory() + program, arguments, GetStdHandle(STD_OUTPUT_HANDLE),
                 GetStdHandle(STD_ERROR_HANDLE), thread);
}

// Closes the handle in either case, so the caller must not use it afterwards. After 60000 ms the
// program is ended with code 99, but the caller gets -1.
int WaitProgram(HANDLE process) {
    int code = -1;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(process, &exitCode);
        code = static_cast<int>(exitCode);
    } else {
        TerminateProcess(process, 99);
    }
    CloseHandle(process);
    return code;
}

std::string UnixPath(const std::wstring& path) {
    return bltest::UnixPath(path);
}

// The command's exit code is not looked at, so a command that ran and failed still gives its
// output.
std::string RunNative(const ScratchDirectory& scratch, const std::string& shellCommand) {
    std::string output;
    int exitCode = -1;
    return bltest::RunUnixScript(Narrow(scratch.Directory()), shellCommand, &output, &exitCode)
               ? output
               : "";
}

std::wstring Wide(const std::string& text) {
    // UTF-16 needs no more units than UTF-8 has bytes, so this size is enough with one more for
    // the terminator. The length of -1 makes the call count that terminator, hence the length - 1
    // below.
    std::wstring wide(text.size() + 1, L'\0');
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    // One UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its two
    // units.
    std::string narrow(text.size() * 3 + 1, '\0');
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &narrow[0],
                                           static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return narrow;
}

size_t CountLines(const std::string& text, const std::string& containing) {
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break still counts: "a\nb" has one line containing "b".
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.substr(start, end - start).find(containing) != std::string::npos) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

} // namespace tqvtest

// The installer as an administrator runs it, silently: the files and registry values in place,
// the installed tool and the library's own install-path table working from them, an upgrade over
// the previous version, and an uninstaller that leaves nothing but the user data.
#include "brenlib/brenlib.h"

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the setup programs silently on the real machine and checks the files, registry values,
// library paths and user data they leave behind. Each test extracts a setup from this program's
// own resources, starts it through RunAndWait, which also waits for the processes it started, and
// then compares the registry and the folders with what is expected. The user data is captured as a
// map of names to bytes before an upgrade or uninstall and compared with a second capture
// afterwards. The state is machine-wide, under HKEY_LOCAL_MACHINE, Program Files and ProgramData,
// so the tests must not run in parallel, and the fixture purges it before and after each one.
constexpr int kCurrentSetup = 1;
constexpr int kPreviousSetup = 2;
// The limit holds for each single wait, not for a whole run: a command with two descendants may
// take up to three times this long.
constexpr DWORD kWaitMilliseconds = 60000;

// Parent of the product and log root keys below. It can only be gone once both of them are.
const wchar_t kSuiteKey[] = L"SOFTWARE\\Tavrin Computer Corporation";
const wchar_t kProductKey[] = L"SOFTWARE\\Tavrin Computer Corporation\\TavrinVEXA";
const wchar_t kLogRootKey[] = L"SOFTWARE\\Tavrin Computer Corporation\\Tavrin YOLT";
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tqvexa";
const wchar_t kEventSourceKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\tqvexa";

// An unset variable and one too long for the buffer both give an empty string. When the buffer is
// too small the call returns the size it needs, which the upper bound rejects, so a partly filled
// buffer is never used.
std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(value, length) : std::wstring();
}

// The default folder, computed without the registry, so that a test which installs elsewhere can
// check that this one stayed absent.
std::wstring InstallDirectory() {
    return Environment(L"ProgramFiles") + L"\\Tavrin\\tqvexa";
}
std::wstring DataDirectory() {
    return Environment(L"ProgramData") + L"\\tqvexa";
}

std::string Narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) {
        result += static_cast<char>(c); // the paths here are ASCII
    }
    return result;
}

// RRF_NOEXPAND returns a REG_EXPAND_SZ value with its percent variables as stored, so the tests
// compare what the installer wrote. RegGetValueW makes sure the text is null-terminated, which the
// conversion to a string relies on. A missing value, another type or a text that does not fit
// gives nullopt.
std::optional<std::wstring> RegistryText(const wchar_t* key, const wchar_t* value) {
    wchar_t data[1024];
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value,
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

// Only a REG_DWORD is accepted. The optional keeps a missing value apart from a stored 0, which
// matters where a test demands that a value was not written.
std::optional<DWORD> RegistryNumber(const wchar_t* key, const wchar_t* value) {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return data;
}

bool KeyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

// The "ProductVersion" string of a file's version resource, as Windows reads it.
std::wstring ProductVersion(const std::wstring& path) {
    DWORD ignored = 0;
    std::vector<unsigned char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    void* value = nullptr;
    UINT length = 0;
    // A file without a version resource has size 0 and so an empty block; the order of the
    // conditions stops there, before the block's data is used.
    if (block.empty() ||
        !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value,
                        &length) ||
        length == 0) {
        return L"";
    }
    // The length counts the terminating null: "5.93" is reported as 5 characters, of which 4 are
    // kept.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// The text the event viewer shows for a message of a registered message file.
std::wstring RegisteredMessage(const wchar_t* value, DWORD id, const wchar_t* insert) {
    const std::wstring path = RegistryText(kEventSourceKey, value).value_or(L"");
    wchar_t expanded[MAX_PATH];
    // RegistryText leaves percent variables in place, so they are expanded here before the path
    // can be loaded.
    if (ExpandEnvironmentStringsW(path.c_str(), expanded, MAX_PATH) == 0) {
        return L"";
    }
    // Mapped as a data file, the DLL runs no code of its own; only its message table is read.
    HMODULE file = LoadLibraryExW(expanded, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (file == nullptr) {
        return L"";
    }
    wchar_t text[256];
    const wchar_t* inserts[] = {insert};
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the last argument is an array of inserts rather than a
    // real va_list, hence the casts. A failure returns length 0 and so ends as an empty string.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, file, id, 0,
                       text, 256, reinterpret_cast<va_list*>(const_cast<wchar_t**>(inserts)));
    FreeLibrary(file);
    std::wstring message(text, length);
    // Message table texts usually end in a line break, which would spoil the comparison with the
    // plain text.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
        message.pop_back();
    }
    return message;
}

// Writes an installer carried as a resource into %TEMP%; its path.
std::wstring ExtractSetup(int id) {
    // A null from one step is carried through the next ones, so a missing resource is noticed only
    // once, in the check of the write below. The id is part of the file name, which keeps the two
    // setups apart.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"tqvexa-setup-" + std::to_wstring(id) + L".exe";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = bytes != nullptr && file != INVALID_HANDLE_VALUE &&
                    WriteFile(file, bytes, size, &written, nullptr) && written == size;
    // The file was opened without sharing, so it has to be closed before the caller can start it
    // as a program.
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return ok ? path : std::wstring();
}

// The exit code stays at 0xFFFFFFFF when the process could not be started, and the text stays
// empty unless output was captured.
struct Finished {
    DWORD exitCode;
    std::string out;
};

// The backslash added to the folder keeps a sibling such as C:\Windows2 from matching C:\Windows.
// If the image name can't be read the answer is false, so the process is waited for.
bool InSystemFolder(HANDLE process) {
    wchar_t image[MAX_PATH];
    DWORD length = MAX_PATH;
    const std::wstring system = Environment(L"SystemRoot") + L"\\";
    return QueryFullProcessImageNameW(process, 0, image, &length) &&
           _wcsnicmp(image, system.c_str(), system.size()) == 0;
}

// Waits for the processes that a process started, and for theirs: the NSIS uninstaller copies
// itself to a temporary folder, starts the copy and exits at once. Programs of the system folder
// are not waited for: Wine starts its services on demand as children of the first program that
// needs them, and they live as long as the wineserver.
void WaitForDescendants(DWORD ancestor) {
    // A breadth-first walk in which the list grows while it is read. For an uninstaller that
    // copies itself, round 0 finds the copy, waits for it and appends its id; round 1 looks for
    // children of the copy, finds none, and the loop ends. Indexing is needed because push_back
    // may move the elements.
    std::vector<DWORD> parents = {ancestor};
    for (size_t next = 0; next < parents.size(); ++next) {
        // Taken anew for each parent: by then that parent has ended, so the snapshot includes
        // whatever it started while it was being waited for.
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID != parents[next]) {
                continue;
            }
            HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       entry.th32ProcessID);
            if (child == nullptr) {
                continue; // already gone
            }
            // A program of the system folder is not added to the list either, so its own children
            // are not looked for.
            if (!InSystemFolder(child)) {
                EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child, kWaitMilliseconds));
                parents.push_back(entry.th32ProcessID);
            }
            CloseHandle(child);
        }
        CloseHandle(snapshot);
    }
}

// Runs a command line and waits until it and the processes it started have ended; with capture,
// its output goes through a file of its own (a service Wine starts may keep the handle open).
Finished RunAndWait(const std::wstring& commandLine, bool capture = false) {
    // Counts every call, so each captured output gets a new file name within this test process,
    // even if an earlier file is still held open.
    static int runs = 0;
    Finished result{static_cast<DWORD>(-1), {}};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring outPath =
        std::wstring(temp) + L"tqvexa-installer-test-" + std::to_wstring(++runs) + L".out";
    // The TRUE makes the output handle inheritable. The child gets it only because CreateProcessW
    // is also told to inherit handles, which happens just when capturing.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Sharing for read, write and delete lets this function read and delete the file while another
    // process still holds the inherited handle.
    HANDLE out = capture ? CreateFileW(outPath.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       &inherit, CREATE_ALWAYS, 0, nullptr)
                         : nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (capture) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out;
        startup.hStdError = out;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it gets a modifiable copy.
    std::wstring line = commandLine;
    // Without capture the handle is null, not INVALID_HANDLE_VALUE, so this first test stops only
    // a capture whose file could not be created.
    if (out == INVALID_HANDLE_VALUE ||
        !CreateProcessW(nullptr, line.data(), nullptr, nullptr, capture, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << Narrow(commandLine);
    } else {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, kWaitMilliseconds));
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        // The handle keeps the process id from being reused until its children are found.
        WaitForDescendants(process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (capture && out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
        FILE* file = _wfopen(outPath.c_str(), L"rb");
        if (file != nullptr) {
            char chunk[4096];
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) {
                result.out.append(chunk, n);
            }
            fclose(file);
        }
        DeleteFileW(outPath.c_str());
    }
    return result;
}

// options after /S; a folder of the installer's own choice is "/D=folder", last and unquoted.
DWORD Install(int setup, const std::wstring& options = L"") {
    // The extracted setup can be deleted right after the run because RunAndWait returns only after
    // the processes it follows have ended; a running program's file can't be removed.
    const std::wstring path = ExtractSetup(setup);
    EXPECT_FALSE(path.empty());
    // The path is quoted because the temporary folder may contain spaces. The options bring their
    // own leading space, as in " /D=C:\tqvexa-elsewhere", which then ends the line.
    const DWORD code = RunAndWait(L"\"" + path + L"\" /S" + options).exitCode;
    DeleteFileW(path.c_str());
    return code;
}

// Runs the uninstaller the uninstall entry names, as the system's program list does.
DWORD Uninstall(const wchar_t* options) {
    // The folder comes from the registry, so an installation outside the default folder is found
    // too. The code returned is that of the process started here, not of a copy it launches, so
    // callers also check what was actually removed.
    const std::wstring folder = RegistryText(kUninstallKey, L"InstallLocation").value_or(L"");
    EXPECT_FALSE(folder.empty()) << "no uninstall entry";
    return RunAndWait(L"\"" + folder + L"\\uninstall.exe\" /S" + options).exitCode;
}

// Every file under a folder, relative to it, with its bytes.
std::map<std::wstring, std::string> FilesUnder(const std::wstring& folder) {
    // The error_code overloads turn a missing folder into an empty map instead of an exception.
    // Directories are skipped, so an empty subfolder does not show up in a comparison.
    std::map<std::wstring, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file()) {
            continue;
        }
        std::string bytes;
        FILE* file = _wfopen(it->path().c_str(), L"rb");
        if (file != nullptr) {
            char chunk[4096];
            for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) {
                bytes.append(chunk, n);
            }
            fclose(file);
        }
        files[fs::relative(it->path(), folder).wstring()] = bytes;
    }
    return files;
}

// The names come out in the map's sorted order, which is what allows a direct comparison with a
// fixed list.
std::vector<std::wstring> Names(const std::map<std::wstring, std::string>& files) {
    std::vector<std::wstring> names;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
    }
    return names;
}

// The size goes in as the buffer's capacity. A failed lookup gives an empty string, which no
// expected folder equals.
std::string InstalledPath(int32_t product, uint32_t kind) {
    char path[256];
    uint32_t size = sizeof path;
    return BLInstallPathGet(product, kind, path, &size) == BLS_OK ? std::string(path) : "";
}

// The user data the library and the tool make: a text and an XML log entry, an INI value, the
// emulated controller's state.
void MakeUserData() {
    // The library must reload its path table to see the registry values the installer has just
    // written. A failed ASSERT leaves only this helper, not the calling test, although the test is
    // marked as failed.
    ASSERT_EQ(1, BLInstallPathReload());
    EXPECT_EQ(BLS_OK, BLLogEvent(BL_LOG_TEXT | BL_LOG_XML | BL_LOG_OS, BL_EVENT_INFORMATION, 2, 100,
                                 "tqvexa", "written by the installer test", nullptr, 0));
    const char value[] = "kept";
    EXPECT_EQ(BLS_OK, BLIniSetInstalled("installer", "test", BLINI_STRING, value, sizeof value,
                                        BL_PRODUCT_SONDARIUM, "tqvexa.ini", 1));
    const std::wstring tool = L"\"" + InstallDirectory() + L"\\bin\\tqvexa.exe\" ";
    const Finished info = RunAndWait(tool + L"info", true);
    EXPECT_EQ(0u, info.exitCode) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("Interface version         : 5.93")) << info.out;
    const Finished tag = RunAndWait(tool + L"asset-tag set installer-test", true);
    EXPECT_EQ(0u, tag.exitCode) << tag.out;
}

// Must stay in sorted order, since it is compared with the keys of a map; the shorter
// "default-machine.state" sorts before the name that extends it with ".lock".
const std::vector<std::wstring> kUserData = {L"default-machine.state",
                                             L"default-machine.state.lock", L"ini\\tqvexa.ini",
                                             L"log\\tqsys32.log", L"log\\tqsys32.xml"};

// Also demands that the vendor folder above the install directory and the suite key are gone. As a
// registry key can't outlive its parent, the suite key's absence covers the log root key as well.
void ExpectNothingInstalled() {
    std::error_code error;
    EXPECT_FALSE(fs::exists(InstallDirectory(), error));
    EXPECT_FALSE(fs::exists(fs::path(InstallDirectory()).parent_path(), error));
    for (const wchar_t* key : {kProductKey, kUninstallKey, kEventSourceKey, kSuiteKey}) {
        EXPECT_FALSE(KeyExists(key)) << Narrow(key);
    }
}

// Brings the machine to the same empty state before and after each test, so that a test which
// stops at an ASSERT does not affect the next one.
class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, BLStartup());
        // What a failed earlier run left behind.
        std::error_code error;
        // The uninstall entry decides, because Uninstall takes the folder from it and would report
        // a failure without it.
        if (KeyExists(kUninstallKey)) {
            Uninstall(L" /PURGE");
        }
        fs::remove_all(DataDirectory(), error);
        // The machine's programs see the state file in its default place.
        SetEnvironmentVariableW(L"TQVEXA_STATE", nullptr);
        SetEnvironmentVariableW(L"TQVEXA_MACHINE", nullptr);
        // Cleared so that neither the library nor the child processes, which inherit this
        // environment, take a folder from these variables instead of the registry.
        SetEnvironmentVariableW(L"sondariuminstallpath", nullptr);
        SetEnvironmentVariableW(L"vexainstallpath", nullptr);
    }
    void TearDown() override {
        std::error_code error;
        if (KeyExists(kUninstallKey)) {
            Uninstall(L" /PURGE");
        }
        fs::remove_all(DataDirectory(), error);
        BLShutdown();
    }
};

// Follows one installation from start to end: files, registry, message DLLs, the library's paths,
// user data, then an uninstall without /PURGE.
TEST_F(Installer, InstallsRunsAndUninstallsKeepingOnlyUserData) {
    ASSERT_EQ(0u, Install(kCurrentSetup));
    const std::wstring dir = InstallDirectory();
    for (const wchar_t* file :
         {L"bin\\tqvexa32.dll", L"bin\\tqvbas32.dll", L"bin\\tqvipm32.dll", L"bin\\tqvrbq32.dll",
          L"bin\\tqvwxl32.dll", L"bin\\tqvexa.exe", L"bin\\tqvmsg32.dll", L"bin\\tqvcat32.dll",
          L"include\\tqvexa.h", L"include\\brenlib\\brenlib.h", L"lib\\libtqvexa32.dll.a",
          L"lib\\libbrenlib.a", L"lib\\cmake\\tqvexa\\tqvexaConfig.cmake", L"uninstall.exe"}) {
        EXPECT_TRUE(fs::is_regular_file(dir + L"\\" + file)) << Narrow(file);
    }
    // The empty wide literal in front turns the narrow version macro into a wide string by literal
    // concatenation.
    EXPECT_EQ(L"" TQV_VERSION, ProductVersion(dir + L"\\uninstall.exe"));
    EXPECT_EQ(dir, RegistryText(kProductKey, L"InstallPath").value_or(L""));
    EXPECT_EQ(DataDirectory(), RegistryText(kProductKey, L"DataPath").value_or(L""));
    EXPECT_EQ(L"" TQV_VERSION, RegistryText(kProductKey, L"Version").value_or(L""));
    EXPECT_EQ(DataDirectory(), RegistryText(kLogRootKey, L"InstallPath").value_or(L""));
    EXPECT_EQ(dir + L"\\bin\\tqvmsg32.dll",
              RegistryText(kEventSourceKey, L"EventMessageFile").value_or(L""));
    EXPECT_EQ(dir + L"\\bin\\tqvcat32.dll",
              RegistryText(kEventSourceKey, L"CategoryMessageFile").value_or(L""));
    EXPECT_EQ(6u, RegistryNumber(kEventSourceKey, L"CategoryCount").value_or(0));
    // 0x1F is 1 + 2 + 4 + 8 + 16, the five event types: error, warning, information, audit success
    // and audit failure.
    EXPECT_EQ(0x1Fu, RegistryNumber(kEventSourceKey, L"TypesSupported").value_or(0));
    EXPECT_EQ(L"Fan 2 stopped", RegisteredMessage(L"EventMessageFile", 0, L"Fan 2 stopped"));
    // Category 6 is the last one that the CategoryCount checked above allows.
    EXPECT_EQ(L"Alvetra", RegisteredMessage(L"CategoryMessageFile", 6, nullptr));
    EXPECT_EQ(L"" TQV_VERSION, RegistryText(kUninstallKey, L"DisplayVersion").value_or(L""));
    EXPECT_EQ(L"\"" + dir + L"\\uninstall.exe\"",
              RegistryText(kUninstallKey, L"UninstallString").value_or(L""));
    EXPECT_EQ(L"\"" + dir + L"\\uninstall.exe\" /S",
              RegistryText(kUninstallKey, L"QuietUninstallString").value_or(L""));

    // The library finds the installed folders without any environment variable.
    ASSERT_EQ(1, BLInstallPathReload());
    EXPECT_EQ(Narrow(dir), InstalledPath(BL_PRODUCT_VEXA, BL_PATH_INSTALL));
    EXPECT_EQ(Narrow(DataDirectory()), InstalledPath(BL_PRODUCT_SONDARIUM, BL_PATH_LOGROOT));
    EXPECT_EQ(Narrow(DataDirectory()), InstalledPath(BL_PRODUCT_SONDARIUM, BL_PATH_INIROOT));
    MakeUserData();
    // Captured before the uninstaller runs, so the comparison at the end covers the bytes of each
    // file and not just its name.
    const auto userData = FilesUnder(DataDirectory());
    EXPECT_EQ(kUserData, Names(userData));

    ASSERT_EQ(0u, Uninstall(L""));
    ExpectNothingInstalled();
    EXPECT_FALSE(KeyExists(kLogRootKey));
    EXPECT_EQ(userData, FilesUnder(DataDirectory()));
}

TEST_F(Installer, AnUpgradeKeepsTheUserDataAndLeavesOneInstallation) {
    ASSERT_EQ(0u, Install(kPreviousSetup));
    EXPECT_EQ(L"" TQV_PREVIOUS_VERSION, RegistryText(kProductKey, L"Version").value_or(L""));
    MakeUserData();
    const auto userData = FilesUnder(DataDirectory());
    // An ASSERT, because the later before-and-after comparison would prove little if the expected
    // files had not been made.
    ASSERT_EQ(kUserData, Names(userData));

    // Installed over the previous setup with no uninstall in between.
    ASSERT_EQ(0u, Install(kCurrentSetup));
    EXPECT_EQ(L"" TQV_VERSION, RegistryText(kProductKey, L"Version").value_or(L""));
    EXPECT_EQ(L"" TQV_VERSION, RegistryText(kUninstallKey, L"DisplayVersion").value_or(L""));
    EXPECT_EQ(InstallDirectory(), RegistryText(kProductKey, L"InstallPath").value_or(L""));
    EXPECT_EQ(DataDirectory(), RegistryText(kLogRootKey, L"InstallPath").value_or(L""));
    EXPECT_TRUE(fs::is_regular_file(InstallDirectory() + L"\\uninstall.exe"));
    EXPECT_EQ(userData, FilesUnder(DataDirectory()));

    // Asked to, the uninstaller takes the user data too.
    ASSERT_EQ(0u, Uninstall(L" /PURGE"));
    ExpectNothingInstalled();
    std::error_code error;
    EXPECT_FALSE(fs::exists(DataDirectory(), error));
}

TEST_F(Installer, AnUpgradeGoesWhereTheFirstInstallationWent) {
    const std::wstring folder = Environment(L"SystemDrive") + L"\\tqvexa-elsewhere";
    ASSERT_EQ(0u, Install(kPreviousSetup, L" /D=" + folder));
    EXPECT_TRUE(fs::is_regular_file(folder + L"\\bin\\tqvexa.exe"));
    // No /D here: the second setup has to find the folder chosen for the first one by itself.
    ASSERT_EQ(0u, Install(kCurrentSetup));
    EXPECT_EQ(folder, RegistryText(kProductKey, L"InstallPath").value_or(L""));
    EXPECT_EQ(L"" TQV_VERSION, RegistryText(kProductKey, L"Version").value_or(L""));
    EXPECT_TRUE(fs::is_regular_file(folder + L"\\bin\\tqvexa.exe"));
    std::error_code error;
    EXPECT_FALSE(fs::exists(InstallDirectory(), error)) << "nothing went to the default folder";
    ASSERT_EQ(0u, Uninstall(L" /PURGE"));
    EXPECT_FALSE(fs::exists(folder, error));
    ExpectNothingInstalled();
}

TEST_F(Installer, ALogRootSetByAnotherProductStaysItsOwn) {
    const std::wstring other = Environment(L"ProgramData") + L"\\tqvexa-test-other-product";
    std::error_code error;
    // Plants the other product's folder and registry value before the setup runs, so the installer
    // meets a log root that already exists.
    fs::create_directories(other, error);
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLogRootKey, 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &key, nullptr));
    // The size is in bytes and must include the terminating null: a path of 10 characters is
    // stored as 22 bytes.
    RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                   static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    // EXPECT rather than ASSERT, since leaving the test here would skip the deletion of the
    // planted key and folder at its end.
    EXPECT_EQ(0u, Install(kCurrentSetup));
    EXPECT_EQ(other, RegistryText(kLogRootKey, L"InstallPath").value_or(L""));
    // The value must be missing altogether; a stored 0 would fail as well.
    EXPECT_FALSE(RegistryNumber(kProductKey, L"OwnsLogRoot").has_value());
    ASSERT_EQ(1, BLInstallPathReload());
    EXPECT_EQ(Narrow(other), InstalledPath(BL_PRODUCT_SONDARIUM, BL_PATH_LOGROOT));

    EXPECT_EQ(0u, Uninstall(L" /PURGE"));
    // Even /PURGE has to leave the other product's value as it was.
    EXPECT_EQ(other, RegistryText(kLogRootKey, L"InstallPath").value_or(L""));
    // RegDeleteKeyW refuses a key that still has subkeys, so the log root goes before its parent.
    // Had the uninstaller left the product key behind, the suite key would survive too and the
    // last check would fail.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kLogRootKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSuiteKey);
    fs::remove_all(other, error);
    ExpectNothingInstalled();
}

} // namespace

// The module DLLs themselves, loaded from the tool's directory and called by entry point: what
// the interface's callers reach through tqvexa32.dll.
#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/tqvmodules.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds the path from the running test program, not the current directory: everything up to and
// including the last backslash is kept and the sibling tool directory is appended.
// C:\out\tests\t.exe gives C:\out\tests\..\tool\, and Load adds the module name to that.
std::wstring ToolDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L'\\') + 1) + L"..\\tool\\";
}

// The entry points take addresses as 32-bit integers. The cast keeps the low 32 bits, which is the
// whole pointer only in a 32-bit process, the same kind the module DLLs need.
uint32_t Address(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// One module loaded for a machine description written into a scratch directory.
class ModuleTest : public ::testing::Test {
protected:
    // The module is unloaded before its files are deleted. The state file has to go too: every
    // test in this process uses the same description path, so leftover state would show up in the
    // next test. Deleting a file that was never created just fails, and the result is ignored.
    void TearDown() override {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
        DeleteFileW(description_.c_str());
        DeleteFileW((description_ + L".state").c_str());
        DeleteFileW((description_ + L".state.lock").c_str());
    }

    // Writes the description and sets the environment before the library is loaded, so the module
    // finds both however early it looks. Each test calls this first, since Entry and State depend
    // on the members it sets.
    void Load(const wchar_t* module, const std::string& description) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs that run at the same time from sharing a description
        // or the state beside it.
        description_ = std::wstring(temp) + L"tqvexa-module-" +
                       std::to_wstring(GetCurrentProcessId()) + L".machine";
        HANDLE file = CreateFileW(description_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, description.data(), static_cast<DWORD>(description.size()), &written,
                  nullptr);
        // The file was opened with no sharing, so nobody else can open it until this handle is
        // closed.
        CloseHandle(file);
        SetEnvironmentVariableW(L"TQVEXA_MACHINE", description_.c_str());
        // A null value removes the variable. An inherited one could send the state elsewhere,
        // while State and TearDown look only beside the description.
        SetEnvironmentVariableW(L"TQVEXA_STATE", nullptr);
        module_ = LoadLibraryW((ToolDirectory() + module).c_str());
        ASSERT_NE(nullptr, module_);
    }

    template <class F> F Entry(const char* name) {
        auto entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
        // A non-fatal check, because gtest's fatal assertions work only in functions that return
        // void. The name is added so that a missing export can be told from the others.
        EXPECT_NE(nullptr, entry) << name;
        return entry;
    }

    // Returns the whole state file as the module left it, or an empty string when there is none. A
    // search in that empty result finds nothing, so a missing file fails the shutdown test's
    // expectation too.
    std::string State() const {
        HANDLE file = CreateFileW((description_ + L".state").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return "";
        }
        std::string text(GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr);
        CloseHandle(file);
        return text;
    }

    HMODULE module_ = nullptr;
    // Also the stem of the state and lock file names, which are this path with ".state" and
    // ".state.lock" appended.
    std::wstring description_;
};

using Two = uint16_t(__cdecl*)(uint32_t, uint32_t);
using One = uint16_t(__cdecl*)(uint32_t);
using HostInfoEx = uint16_t(__cdecl*)(uint8_t*, uint16_t*, uint32_t*);
using Smbios = uint16_t(__cdecl*)(SmbiosCommandBlock*);

// Has no [ipmi] section, and the lookup of structure type 38 below relies on that.
constexpr char kMachine[] = "[machine]\nsystem_id = 0x7C\nhost_value = 0x12345678\n";

TEST_F(ModuleTest, ShutdownRequestsAreRecordedAndNeverCarriedOut) {
    Load(L"tqvbas32.dll", kMachine);
    auto shutdown = Entry<Two>("TQVBASOSShutdown");
    EXPECT_EQ(TQVM_DONE, shutdown(TQVM_SHUTDOWN_REBOOT, 30));
    // The state is read after both calls, so "requests = 1" also shows that the refused action 7
    // was not counted and did not replace the recorded action and delay.
    EXPECT_EQ(TQVM_REFUSED, shutdown(7, 30));
    // This process and the machine are still here; the request is in the state file.
    EXPECT_NE(std::string::npos, State().find("[shutdown]\nrequests = 1\naction = 1\ndelay = 30\n"))
        << State();
}

TEST_F(ModuleTest, TheBaseModuleAnswersTheDetectionQueries) {
    Load(L"tqvbas32.dll", kMachine);
    uint8_t systemId = 0;
    // Starts at 1 so that the 0 expected below can only have been written by the module.
    uint16_t extendedId = 1;
    uint32_t hostValue = 0;
    ASSERT_EQ(TQVM_DONE, Entry<HostInfoEx>("TQVBASHostInfoEx")(&systemId, &extendedId, &hostValue));
    EXPECT_EQ(0x7C, systemId);
    EXPECT_EQ(0, extendedId);
    EXPECT_EQ(0x12345678u, hostValue);
    EXPECT_EQ(TQVM_REFUSED,
              Entry<HostInfoEx>("TQVBASHostInfoEx")(nullptr, &extendedId, &hostValue));

    auto smbios = Entry<Smbios>("TQVBASSMBIOSCommand");
    EXPECT_EQ(TQVM_REFUSED, smbios(nullptr));
    SmbiosCommandBlock block = {};
    block.code = TQVM_SMBIOS_TABLE_INFO;
    ASSERT_EQ(TQVM_DONE, smbios(&block));
    // Two results are checked for each command: the return value says whether the block was
    // processed at all, and the status inside it says how the command itself ended.
    EXPECT_EQ(0u, block.status);
    uint16_t size = 0;
    // Takes the 16-bit table size from bytes 22 and 23 of the answered block. It then serves as
    // the size of the buffer offered to the next command.
    std::memcpy(&size, reinterpret_cast<uint8_t*>(&block) + 22, 2);
    std::string buffer(size, '\0');
    SmbiosCommandBlock read = block;
    read.code = TQVM_SMBIOS_STRUCTURE_BY_TYPE;
    // The request is packed by hand into the byte fields: type 38 at 0, two zero bytes at 1, the
    // buffer size at 3 and the buffer's 32-bit address at 5. The last two start at odd offsets,
    // hence memcpy instead of a typed store.
    read.fields[0] = 38;
    std::memset(read.fields + 1, 0, 2);
    std::memcpy(read.fields + 3, &size, 2);
    const uint32_t at = Address(buffer.data());
    std::memcpy(read.fields + 5, &at, 4);
    ASSERT_EQ(TQVM_DONE, smbios(&read));
    EXPECT_EQ(TQVM_STATUS_NOT_FOUND, read.status) << "no IPMI interface in the description";
}

TEST_F(ModuleTest, AnUnreadableStateFileMakesStatefulCommandsFailCleanly) {
    Load(L"tqvbas32.dll", kMachine);
    // The damaged file appears only after the module is loaded, so the failures below show that
    // the state is looked at when a command runs. The handle is closed before the first command,
    // as it allows no sharing.
    HANDLE file = CreateFileW((description_ + L".state").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, "garbage\n", 8, &written, nullptr);
    CloseHandle(file);
    SmbiosCommandBlock block = {};
    block.code = TQVM_SMBIOS_LOG_INFO;
    ASSERT_EQ(TQVM_DONE, Entry<Smbios>("TQVBASSMBIOSCommand")(&block));
    EXPECT_EQ(TQVM_STATUS_STATE_UNAVAILABLE, block.status);
    TQVHostInfo info = {};
    info.size = sizeof info;
    // This call has no status field to carry the reason, so the same unreadable state comes back
    // as a refusal.
    EXPECT_EQ(TQVM_REFUSED, Entry<One>("TQVBASHostInfo")(Address(&info)));
    TQVDriverVersion driver = {};
    driver.size = sizeof driver;
    EXPECT_EQ(TQVM_DONE, Entry<One>("TQVBASDriverVersion")(Address(&driver)))
        << "operations without state still work";
    EXPECT_EQ("garbage\n", State()) << "a damaged state file is left for its owner to look at";
}

TEST_F(ModuleTest, AMachineThatCannotBeLoadedIsRefusedEverywhere) {
    // The unknown key spoils the description, yet Load still succeeds: the library loads and each
    // call is refused instead. Here even the SMBIOS command is refused outright, whereas damaged
    // state was reported through the block's status.
    Load(L"tqvbas32.dll", "[machine]\nsystem_id = 0x7C\nbogus = 1\n");
    uint8_t systemId = 0;
    uint16_t extendedId = 0;
    uint32_t hostValue = 0;
    EXPECT_EQ(TQVM_REFUSED,
              Entry<HostInfoEx>("TQVBASHostInfoEx")(&systemId, &extendedId, &hostValue));
    SmbiosCommandBlock block = {};
    block.code = TQVM_SMBIOS_TABLE_INFO;
    EXPECT_EQ(TQVM_REFUSED, Entry<Smbios>("TQVBASSMBIOSCommand")(&block));
}

TEST_F(ModuleTest, RegisterCommandsOfTheOlderControllers) {
    Load(L"tqvwxl32.dll", "[machine]\nsystem_id = 0x9A\n[controller]\nid = 0x57\n");
    uint32_t value = 0;
    ASSERT_EQ(TQVM_DONE, Entry<Two>("TQVWXL3Command")(TQVM_REG_CONTROLLER_ID, Address(&value)));
    EXPECT_EQ(0x57u, value);
    // A read needs somewhere to put the value, so a zero address is refused.
    EXPECT_EQ(TQVM_REFUSED, Entry<Two>("TQVWXL3Command")(TQVM_REG_CONTROLLER_ID, 0));
    ASSERT_EQ(TQVM_DONE, Entry<Two>("TQVWXL4Command")(TQVM_REG_WATCHDOG_TIMEOUT, 120));
    // The timeout was passed by value through one entry point and is read back by address through
    // another, so the two work on the same state. The time left is still the full 120.
    ASSERT_EQ(TQVM_DONE, Entry<Two>("TQVWXL3Command")(TQVM_REG_WATCHDOG_LEFT, Address(&value)));
    EXPECT_EQ(120u, value);
    TQVFirmwareLogEntry entry = {};
    entry.size = sizeof entry;
    EXPECT_EQ(TQVM_REFUSED, Entry<Two>("TQVWXL5Command")(0, Address(&entry))) << "the log is empty";
    // Clearing the log takes the confirmation value as first argument; a zero there is refused.
    EXPECT_EQ(TQVM_REFUSED, Entry<Two>("TQVWXL6Command")(0, 0));
    EXPECT_EQ(TQVM_DONE, Entry<Two>("TQVWXL6Command")(TQVM_CLEAR_CONFIRM, 0));
}

TEST_F(ModuleTest, TheRbqRegisterCommandReadsAndWrites) {
    Load(L"tqvrbq32.dll", "[machine]\nsystem_id = 0x7C\n[controller]\nfirmware = 3.4\n");
    auto rbq2 = Entry<Two>("TQVRBQ2Command");
    uint32_t value = 45;
    // The first argument packs two halves: the operation in the upper 16 bits and the register
    // number in the lower 16.
    ASSERT_EQ(TQVM_DONE, rbq2(TQVM_RBQ2_WRITE << 16 | TQVM_REG_HEARTBEAT, Address(&value)));
    // Cleared so that the 45 read back must come from the register and not from the variable that
    // was written.
    value = 0;
    ASSERT_EQ(TQVM_DONE, rbq2(TQVM_RBQ2_READ << 16 | TQVM_REG_HEARTBEAT, Address(&value)));
    EXPECT_EQ(45u, value);
    ASSERT_EQ(TQVM_DONE, rbq2(TQVM_RBQ2_READ << 16 | TQVM_REG_FIRMWARE, Address(&value)));
    // The major version goes in the high byte and the minor in the low one: 3.4 becomes 3 * 256 +
    // 4 = 0x0304.
    EXPECT_EQ(0x0304u, value);
    EXPECT_EQ(TQVM_REFUSED, rbq2(2u << 16 | TQVM_REG_HEARTBEAT, Address(&value)));
}

TEST_F(ModuleTest, TheIpmModuleTakesRequestsInBothForms) {
    Load(L"tqvipm32.dll", "[machine]\nsystem_id = 0x42\n[ipmi]\ninterface = kcs\n");
    TQVIpmiRequest request = {};
    request.size = sizeof request;
    request.netFn = 0x06;
    request.command = 0x22;
    TQVIpmiResponse response = {};
    response.size = sizeof response;
    ASSERT_EQ(TQVM_DONE, Entry<Two>("TQVIPMCommand")(Address(&request), Address(&response)));
    // The module reports the exchange as done even though the completion code is not zero; a
    // command's own failure is left for the caller to find in the response.
    EXPECT_EQ(0x80, response.completionCode);
    request.dataLength = 65;
    EXPECT_EQ(TQVM_REFUSED, Entry<Two>("TQVIPMCommand")(Address(&request), Address(&response)));
    // One thing is wrong at a time: first 65 bytes of data, then, with the length valid again, a
    // response size too small for the structure.
    response.size = 4;
    request.dataLength = 0;
    EXPECT_EQ(TQVM_REFUSED, Entry<Two>("TQVIPMCommand")(Address(&request), Address(&response)));

    TQVSmicMessage in = {};
    in.size = sizeof in;
    in.length = 2;
    // In this form the message is raw bytes, with the network function in the upper six bits of
    // the first: 0x06 << 2 is 0x18. The answer uses the function plus one, 0x07 << 2 = 0x1C, then
    // the command, the completion code at index 2 and 11 data bytes, 14 in all.
    in.bytes[0] = 0x06 << 2;
    in.bytes[1] = 0x01;
    TQVSmicMessage out = {};
    out.size = sizeof out;
    ASSERT_EQ(TQVM_DONE, Entry<Two>("TQVIPMSMICCommand")(Address(&in), Address(&out)));
    EXPECT_EQ(14u, out.length);
    EXPECT_EQ(0x07 << 2, out.bytes[0]);
    EXPECT_EQ(0x00, out.bytes[2]);
}

} // namespace

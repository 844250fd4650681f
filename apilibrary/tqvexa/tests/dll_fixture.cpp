#include "apilibrary/tqvexa/tests/dll_fixture.h"

#include <cstdio>

namespace tqvtest {
namespace {

const wchar_t* const kModuleFiles[] = {L"tqvbas32.dll", L"tqvrbq32.dll", L"tqvipm32.dll",
                                       L"tqvwxl32.dll"};

std::wstring Widen(const char* text) {
    return std::wstring(text, text + std::strlen(text));
}

// "TQVRBQ2Command" -> "tqvrbq32.dll": the module that exports an entry point.
std::wstring ModuleFileOf(const char* entry) {
    std::wstring file = L"tqv";
    for (int i = 3; i < 6; ++i) {
        file += static_cast<wchar_t>(entry[i] - 'A' + 'a');
    }
    return file + L"32.dll";
}

template <class Fn> void Resolve(HMODULE dll, const char* name, Fn* slot) {
    *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

} // namespace

std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

bool ModuleLoaded(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr;
}

void SetSmbiosAnswer(TestMachine* machine, uint32_t code, uint16_t result, uint32_t status) {
    machine->smbios[code].result = result;
    machine->smbios[code].status = status;
}

void MakeMachine(TestMachine* machine, uint8_t systemId, uint16_t extendedId) {
    std::memset(machine, 0, sizeof *machine);
    machine->magic = TQVTEST_MAGIC;
    machine->systemId = systemId;
    machine->extendedId = extendedId;
    machine->hostValue = 0x12345678;
    for (int entry = 0; entry < TE_COUNT; ++entry) {
        machine->results[entry] = static_cast<uint16_t>(100 + entry);
    }
    machine->results[TE_BASHostInfoEx] = 1;
    SetSmbiosAnswer(machine, 1, 1, 0);
    SetReplyField<int16_t>(machine, 1, 8, 1);
    SetReplyField<uint16_t>(machine, 1, 22, 128);
    SetSmbiosAnswer(machine, 2, 1, 1);  // no type 38 structure
    SetSmbiosAnswer(machine, 41, 1, 1); // no RBQ4 information
    SetSmbiosAnswer(machine, 30, 1, 0);
    SetReplyField<uint16_t>(machine, 30, 8, 1);  // the firmware keeps an event log
    SetReplyField<uint32_t>(machine, 30, 22, 0); // with no header
    SetSmbiosAnswer(machine, 32, 1, 0);
}

ModuleSet::ModuleSet(std::initializer_list<const char*> lackingEntries) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"tqvtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"\\";
    CreateDirectoryW(dir_.c_str(), nullptr);
    const std::wstring modules = ProgramDirectory() + L"modules\\";
    for (const wchar_t* file : kModuleFiles) {
        CopyFileW((modules + L"full\\" + file).c_str(), (dir_ + file).c_str(), FALSE);
    }
    for (const char* entry : lackingEntries) {
        const std::wstring file = ModuleFileOf(entry);
        const std::wstring variant = modules + L"lacking\\" + Widen(entry) + L"\\" + file;
        EXPECT_TRUE(CopyFileW(variant.c_str(), (dir_ + file).c_str(), FALSE)) << entry;
    }
    SetDllDirectoryW(dir_.c_str());
}

ModuleSet::~ModuleSet() {
    SetDllDirectoryW(nullptr);
    for (const wchar_t* file : kModuleFiles) {
        DeleteFileW((dir_ + file).c_str());
    }
    RemoveDirectoryW(dir_.c_str());
}

void ModuleSet::Remove(const wchar_t* moduleFile) {
    DeleteFileW((dir_ + moduleFile).c_str());
}

void DllTest::SetUp() {
    machine = std::make_unique<TestMachine>();
    MakeMachine(machine.get(), 0x10);
    char address[32];
    std::snprintf(address, sizeof address, "%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(machine.get())));
    SetEnvironmentVariableA(TQVTEST_MACHINE_VARIABLE, address);
    modules = std::make_unique<ModuleSet>();
}

void DllTest::TearDown() {
    Unload();
    modules.reset();
    SetEnvironmentVariableA(TQVTEST_MACHINE_VARIABLE, nullptr);
}

void DllTest::UseModules(std::initializer_list<const char*> lackingEntries) {
    modules.reset();
    modules = std::make_unique<ModuleSet>(lackingEntries);
}

bool DllTest::Load() {
    dll = LoadLibraryW(L"tqvexa32.dll");
    if (dll == nullptr) {
        return false;
    }
    Resolve(dll, "ZYROpen", &api.Open);
    Resolve(dll, "ZYRClose", &api.Close);
    Resolve(dll, "ZYRAPIVersion", &api.APIVersion);
    Resolve(dll, "ZYRDriverVersion", &api.DriverVersion);
    Resolve(dll, "ZYRBIOSVersion", &api.BIOSVersion);
    Resolve(dll, "ZYRHostInfo", &api.HostInfo);
    Resolve(dll, "ZYRHostInfoEx", &api.HostInfoEx);
    Resolve(dll, "ZYRRBQ4InfoEx", &api.RBQ4InfoEx);
    Resolve(dll, "ZYRHostTagControl", &api.HostTagControl);
    Resolve(dll, "ZYRSMBIOSCommand", &api.SMBIOSCommand);
    Resolve(dll, "ZYROSShutdown", &api.OSShutdown);
    Resolve(dll, "ZYRLogEvent", &api.LogEvent);
    Resolve(dll, "ZYRDriverHeartBeatInterval", &api.DriverHeartBeatInterval);
    Resolve(dll, "ZYRHostControl", &api.HostControl);
    Resolve(dll, "ZYRHostWatchDogControl", &api.HostWatchDogControl);
    Resolve(dll, "ZYRRBQ2Command", &api.RBQ2Command);
    Resolve(dll, "ZYRWXL3Command", &api.WXL3Command);
    Resolve(dll, "ZYRWXL4Command", &api.WXL4Command);
    Resolve(dll, "ZYRWXL5Command", &api.WXL5Command);
    Resolve(dll, "ZYRWXL6Command", &api.WXL6Command);
    Resolve(dll, "ZYRSMICCommand", &api.SMICCommand);
    Resolve(dll, "ZYRIPMICommand", &api.IPMICommand);
    Resolve(dll, "ZYRNRQCommand", &api.NRQCommand);
    return true;
}

void DllTest::Unload() {
    while (dll != nullptr && ModuleLoaded(L"tqvexa32.dll")) {
        FreeLibrary(dll);
    }
    dll = nullptr;
}

int DllTest::CallsOf(TestEntry entry) const {
    int count = 0;
    for (int i = 0; i < machine->callCount && i < TQVTEST_MAX_CALLS; ++i) {
        count += machine->calls[i].entry == static_cast<uint32_t>(entry) ? 1 : 0;
    }
    return count;
}

void DllTest::ClearCalls() {
    machine->callCount = 0;
}

} // namespace tqvtest

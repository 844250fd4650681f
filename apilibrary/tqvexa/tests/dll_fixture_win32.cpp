// The fixture on Windows: the real tqvexa32.dll and the test module DLLs.
#include "apilibrary/tqvexa/tests/dll_fixture.h"
#include "tests/support/program_directory.h"

#include <windows.h>

#include <cstdio>

namespace tqvtest {
namespace {

// Widens byte by byte, so it suits ASCII names only.
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The function type is deduced from the slot, so each export gets the signature its header
// declares. An export that is not found is stored as null.
template <class Fn> void Resolve(HMODULE dll, const char* name, Fn* slot) {
    *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

} // namespace

std::wstring ProgramDirectory() {
    return bltest::ProgramDirectory();
}

// GetModuleHandleW adds no reference, so asking does not keep a module loaded.
bool ModuleLoaded(const wchar_t* name) {
    return GetModuleHandleW(name) != nullptr;
}

ModuleSet::ModuleSet(std::initializer_list<const char*> lackingEntries) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Process id and tick count keep the directories of parallel test programs and successive sets
    // apart.
    dir_ = std::wstring(temp) + L"tqvtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"\\";
    CreateDirectoryW(dir_.c_str(), nullptr);
    const std::wstring modules = ProgramDirectory() + L"modules\\";
    for (const wchar_t* file : kModuleFiles) {
        CopyFileW((modules + L"full\\" + file).c_str(), (dir_ + file).c_str(), FALSE);
    }
    for (const char* entry : lackingEntries) {
        const std::wstring file = Widen(ModuleFileOf(entry));
        const std::wstring variant = modules + L"lacking\\" + Widen(entry) + L"\\" + file;
        // The FALSE argument lets the variant overwrite the full module copied above, so this loop
        // has to come second.
        EXPECT_TRUE(CopyFileW(variant.c_str(), (dir_ + file).c_str(), FALSE)) << entry;
    }
    SetDllDirectoryW(dir_.c_str());
}

// Files can be deleted only once the modules are unloaded, and the directory can be removed only
// once it is empty. A file already taken out by Remove merely makes its DeleteFileW fail.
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

// The modules run in the same process, so a hexadecimal address in an environment variable is
// enough for them to find the machine; 0x00A41000 is published as "a41000". Null deletes the
// variable.
void PublishMachine(TestMachine* machine) {
    if (machine == nullptr) {
        SetEnvironmentVariableA(TQVTEST_MACHINE_VARIABLE, nullptr);
        return;
    }
    char address[32];
    std::snprintf(address, sizeof address, "%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(machine)));
    SetEnvironmentVariableA(TQVTEST_MACHINE_VARIABLE, address);
}

// On failure the handle is stored as null, which makes the later unload a no-op.
bool LoadLibraryUnderTest(void** library, Api* api) {
    HMODULE dll = LoadLibraryW(L"tqvexa32.dll");
    *library = dll;
    if (dll == nullptr) {
        return false;
    }
#define TQVTEST_RESOLVE(name, route, wxl, rbq, ipm, base) Resolve(dll, #name, &api->name);
    TQVEXA_EXPORTS(TQVTEST_RESOLVE)
#undef TQVTEST_RESOLVE
    return true;
}

void UnloadLibraryUnderTest(void** library) {
    // Each FreeLibrary drops one reference, so the loop goes on until the module is really gone.
    while (*library != nullptr && ModuleLoaded(L"tqvexa32.dll")) {
        FreeLibrary(static_cast<HMODULE>(*library));
    }
    *library = nullptr;
}

} // namespace tqvtest

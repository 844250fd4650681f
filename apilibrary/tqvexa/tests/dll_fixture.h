// Loads the real tqvexa32.dll with LoadLibraryW over a chosen set of test modules, and drives a
// TestMachine that those modules answer from. In the native build the same tests run over the
// dispatch layer linked in, with the fake loader's modules (dll_fixture_native.cpp).
#ifndef APILIBRARY_TQVEXA_TESTS_DLL_FIXTURE_H
#define APILIBRARY_TQVEXA_TESTS_DLL_FIXTURE_H

#include "apilibrary/tqvexa/tests/modules/testmachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace tqvtest {

// The exported functions, resolved by name from the loaded DLL: api.ZYR<name> for each export
// of the interface table.
#define TQVTEST_API_MEMBER(name, route, wxl, rbq, ipm, base) decltype(&::name) name;
struct Api {
    TQVEXA_EXPORTS(TQVTEST_API_MEMBER)
};
#undef TQVTEST_API_MEMBER

// The module files, in the interface table's group order.
#define TQVTEST_MODULE_FILE(group, file, entries) L"" file,
inline constexpr const wchar_t* kModuleFiles[] = {TQVEXA_MODULE_GROUPS(TQVTEST_MODULE_FILE)};
#undef TQVTEST_MODULE_FILE

// A pointer as a module records it: 32 bits (the low half of a native 64-bit one).
inline uint32_t Address(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The directory of the running test program, with a trailing backslash.
std::wstring ProgramDirectory();
bool ModuleLoaded(const wchar_t* name);
// Sets the SMBIOS answer of one code; reply bytes start at block offset 8.
void SetSmbiosAnswer(TestMachine* machine, uint32_t code, uint16_t result, uint32_t status);
template <class T> void SetReplyField(TestMachine* machine, uint32_t code, size_t offset, T value) {
    TestSmbiosAnswer& answer = machine->smbios[code];
    std::memcpy(answer.reply + (offset - 8), &value, sizeof value);
    if (answer.replyLength < offset - 8 + sizeof value) {
        answer.replyLength = static_cast<uint32_t>(offset - 8 + sizeof value);
    }
}
// A machine of the given identifiers with a usable SMBIOS table, no type 38 structure, no RBQ4
// information, and entry-point results 100 + entry, so a result tells which entry answered.
void MakeMachine(TestMachine* machine, uint8_t systemId, uint16_t extendedId = 0);

// "TQVRBQ2Command" -> "tqvrbq32.dll": the module that exports an entry point.
std::string ModuleFileOf(const char* entry);

// The full module set, where modules lacking the named entry points replace the full ones: on
// Windows a scenario directory the loader finds through SetDllDirectoryW.
class ModuleSet {
public:
    explicit ModuleSet(std::initializer_list<const char*> lackingEntries = {});
    ~ModuleSet();
    // Takes one module out of the set (e.g. no family module at all).
    void Remove(const wchar_t* moduleFile);

private:
    std::wstring dir_;
};

// Where the platform differs: how the modules find the machine, and loading the library.
void PublishMachine(TestMachine* machine); // null: withdraw it
bool LoadLibraryUnderTest(void** library, Api* api);
void UnloadLibraryUnderTest(void** library);

// The test machine, the module set and the loaded DLL; one per test.
class DllTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void UseModules(std::initializer_list<const char*> lackingEntries);
    bool Load();   // LoadLibraryW("tqvexa32.dll") and resolve every export
    void Unload(); // FreeLibrary until the DLL is gone
    uint32_t OpenHandle() { return api.ZYROpen(1, 1); }
    int CallsOf(TestEntry entry) const;
    int CallCount() const { return machine->callCount; }
    void ClearCalls();

    std::unique_ptr<TestMachine> machine;
    std::unique_ptr<ModuleSet> modules;
    void* dll = nullptr;
    Api api = {};
};

} // namespace tqvtest

#endif

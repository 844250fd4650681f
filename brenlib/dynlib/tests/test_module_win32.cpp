// The registry tests' module on Windows: the test set's base module, by full path.
#include "brenlib/dynlib/tests/test_module.h"
#include "tests/support/program_directory.h"

namespace dyntest {

// A module of the test set, by full path; its base name is tqvbas32.dll.
std::string ModulePath() {
    const std::wstring dir = bltest::ProgramDirectory();
    return std::string(dir.begin(), dir.end()) + "modules\\full\\tqvbas32.dll";
}

bool Loaded() {
    return GetModuleHandleW(L"tqvbas32.dll") != nullptr;
}

} // namespace dyntest

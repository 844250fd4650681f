// The registry tests' module on Windows: the test set's base module, by full path.
#include "brenlib/dynlib/tests/test_module.h"

#include <windows.h>

namespace dyntest {
namespace {

std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

} // namespace

// A module of the test set, by full path; its base name is tqvbas32.dll.
std::string ModulePath() {
    return ProgramDirectory() + "modules\\full\\tqvbas32.dll";
}
bool Loaded() {
    return GetModuleHandleW(L"tqvbas32.dll") != nullptr;
}

} // namespace dyntest

// The directory of the running test program, with a trailing backslash: where the build puts the
// DLLs and module sets a Windows test loads.
#ifndef TESTS_SUPPORT_PROGRAM_DIRECTORY_H
#define TESTS_SUPPORT_PROGRAM_DIRECTORY_H

#include <windows.h>

#include <string>

namespace bltest {

inline std::wstring ProgramDirectory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

} // namespace bltest

#endif

// The exported-call frame's cost over the reference modules: one ZYRHostInfoEx through
// tqvexa32.dll against the same call made straight into the base module (goal: at most 2x).
#include "apilibrary/tqvexa/tqvexa.h"
#include "tests/support/bench_compare.h"
#include "tests/support/program_directory.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using DirectHostInfoEx = uint16_t(__cdecl*)(uint8_t*, uint16_t*, uint32_t*);

// tqvexa32.dll is built in the program's directory, with no module beside it.
using bltest::ProgramDirectory;

std::wstring ToolDirectory() {
    return ProgramDirectory() + L"..\\tool\\";
}

// A copy of a sample machine in the temporary directory, so that its state files land there.
std::wstring MachineCopy(const std::wstring& tool) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"tqvexa-frame-bench-" +
                              std::to_wstring(GetCurrentProcessId()) + L".machine";
    if (!CopyFileW((tool + L"machines\\base-only.machine").c_str(), copy.c_str(), FALSE)) {
        return L"";
    }
    return copy;
}

template <class F> F Entry(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

int main() {
    const std::wstring tool = ToolDirectory();
    const std::wstring machine = MachineCopy(tool);
    SetEnvironmentVariableW(L"TQVEXA_MACHINE", machine.c_str());
    SetEnvironmentVariableW(L"TQVEXA_STATE", nullptr);
    SetDllDirectoryW(tool.c_str()); // the reference modules
    HMODULE dll = LoadLibraryW((ProgramDirectory() + L"tqvexa32.dll").c_str());
    const auto open = Entry<decltype(&ZYROpen)>(dll, "ZYROpen");
    const auto close = Entry<decltype(&ZYRClose)>(dll, "ZYRClose");
    const auto exported = Entry<decltype(&ZYRHostInfoEx)>(dll, "ZYRHostInfoEx");
    const uint32_t handle = machine.empty() || open == nullptr ? TQVEXA_INVALID_HANDLE : open(1, 1);
    const auto direct =
        Entry<DirectHostInfoEx>(GetModuleHandleW(L"tqvbas32.dll"), "TQVBASHostInfoEx");
    uint8_t systemId = 0;
    uint16_t extendedId = 0;
    uint32_t hostValue = 0;
    if (handle == TQVEXA_INVALID_HANDLE || direct == nullptr ||
        exported(handle, &systemId, &extendedId, &hostValue) == 0) {
        std::puts("could not open the library over the reference modules");
        return 1;
    }
    bltest::Comparisons table;
    table.PrintHeader();
    table.Run(
        "ZYRHostInfoEx vs TQVBASHostInfoEx called directly",
        [&] { bltest::KeepValue(exported(handle, &systemId, &extendedId, &hostValue)); },
        [&] { bltest::KeepValue(direct(&systemId, &extendedId, &hostValue)); }, 2.0);
    close(handle);
    FreeLibrary(dll);
    DeleteFileW(machine.c_str());
    return table.ExitCode();
}

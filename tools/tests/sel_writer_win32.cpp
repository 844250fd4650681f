// A second process for the SEL tests: adds COUNT system events through tqvexa32.dll, sensor type
// SENSOR_TYPE and sensor numbers 0 to COUNT - 1, to the machine its environment names.
#include "apilibrary/tqvexa/tqvexa.h"
#include "refmodules/tqvmodules.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// The target type comes from decltype of the header's own declaration, so parameters and calling
// convention match it without a second list. The step through void* avoids a direct cast between
// unlike function pointer types.
template <class F> F Entry(HMODULE dll, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

int main(int argc, char** argv) {
    // Each kind of failure has its own exit status: 2 for a wrong argument count, 3 when the
    // library does not load, 4 when no handle opens, 1 when at least one event was not added.
    if (argc != 3) {
        return 2;
    }
    const int count = std::atoi(argv[1]);
    // Base 0 takes "0x10" and "16" alike.
    const auto sensorType = static_cast<uint8_t>(std::strtoul(argv[2], nullptr, 0));
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path, length);
    directory = directory.substr(0, directory.find_last_of(L'\\') + 1) + L"..\\tool";
    // The interface loads its modules by name: from the tool's directory.
    SetDllDirectoryW(directory.c_str());
    HMODULE dll = LoadLibraryW((directory + L"\\tqvexa32.dll").c_str());
    if (dll == nullptr) {
        return 3;
    }
    auto open = Entry<decltype(&ZYROpen)>(dll, "ZYROpen");
    auto close = Entry<decltype(&ZYRClose)>(dll, "ZYRClose");
    auto ipmi = Entry<decltype(&ZYRIPMICommand)>(dll, "ZYRIPMICommand");
    const uint32_t handle = open(1, 1);
    if (handle == TQVEXA_INVALID_HANDLE) {
        return 4;
    }
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        TQVIpmiRequest request = {};
        request.size = sizeof request;
        request.netFn = 0x0A;
        request.command = 0x44; // Add SEL Entry
        request.dataLength = 16;
        request.data[2] = 0x02;
        request.data[7] = 0x41;
        request.data[9] = 0x04;
        request.data[10] = sensorType;
        request.data[11] = static_cast<uint8_t>(i);
        request.data[12] = 0x6F;
        TQVIpmiResponse response = {};
        response.size = sizeof response;
        // The addresses travel as 32-bit numbers, which hold a whole pointer in a 32-bit process.
        // An event counts as added when the call returns 1 and the completion code is 0; a failure
        // is counted and the loop goes on.
        if (ipmi(handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&request)),
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&response))) != 1 ||
            response.completionCode != 0) {
            ++failures;
        }
    }
    close(handle);
    FreeLibrary(dll);
    return failures == 0 ? 0 : 1;
}

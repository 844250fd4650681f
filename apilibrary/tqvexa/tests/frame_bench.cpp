// The exported-call frame's cost: one ZYRHostInfo through the DLL against a direct call of the
// same module entry point, and against one acquire and release of a MutexObject.
#include "apilibrary/tqvexa/tests/dll_fixture.h"
#include "brenlib/sync/blmutex.h"
#include "tests/support/timing.h"

#include <cstdio>

int main() {
    auto machine = std::make_unique<TestMachine>();
    tqvtest::MakeMachine(machine.get(), 0x10);
    char address[32];
    std::snprintf(address, sizeof address, "%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(machine.get())));
    SetEnvironmentVariableA(TQVTEST_MACHINE_VARIABLE, address);
    tqvtest::ModuleSet modules;
    HMODULE dll = LoadLibraryW(L"tqvexa32.dll");
    auto open = reinterpret_cast<decltype(&ZYROpen)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "ZYROpen")));
    auto hostInfo = reinterpret_cast<decltype(&ZYRHostInfo)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "ZYRHostInfo")));
    const uint32_t handle = open(1, 1);
    HMODULE base = GetModuleHandleW(L"tqvbas32.dll");
    auto direct = reinterpret_cast<uint16_t(__cdecl*)(uint32_t)>(
        reinterpret_cast<void*>(GetProcAddress(base, "TQVBASHostInfo")));
    if (handle == TQVEXA_INVALID_HANDLE || direct == nullptr) {
        std::puts("could not open the library over the test modules");
        return 1;
    }
    MutexObject* mutex = BLMutexCreate(nullptr);
    // The module logs each call; keep its log from filling.
    const auto exported = bltest::Measure([&] {
        hostInfo(handle, 1);
        machine->callCount = 0;
    });
    const auto plain = bltest::Measure([&] {
        direct(1);
        machine->callCount = 0;
    });
    const auto lock = bltest::Measure([&] {
        BLMutexAcquire(mutex, BL_WAIT_FOREVER);
        BLMutexRelease(mutex);
    });
    bltest::Report("ZYRHostInfo through the frame", exported);
    bltest::Report("TQVBASHostInfo called directly", plain);
    bltest::Report("MutexObject acquire+release", lock);
    const bltest::Timing lockPlusCall = {lock.nsPerIteration + plain.nsPerIteration, 0};
    bltest::ReportRatio("frame / (lock + direct call)", exported, lockPlusCall);
    BLMutexDestroy(mutex);
    FreeLibrary(dll);
    return 0;
}

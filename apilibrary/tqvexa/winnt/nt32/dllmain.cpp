// The library entry point of tqvexa32.dll.
#include "apilibrary/tqvexa/dispatch.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return static_cast<BOOL>(tqvexa::Attach());
    case DLL_PROCESS_DETACH:
        return static_cast<BOOL>(tqvexa::Detach());
    default:
        return TRUE; // thread attach and detach do nothing
    }
}

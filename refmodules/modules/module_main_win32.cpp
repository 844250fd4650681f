// The modules' entry point: closes a network controller's session and gives the loaded machine
// back when the module is unloaded.
#include "refmodules/modules/machine_runtime.h"
#include "refmodules/modules/network_controller.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // At process exit (reserved non-null) the system takes the memory back itself.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        tqvemu::NetworkControllerRelease(); // closes a network session before its machine goes
        tqvemu::ReleaseThisMachine();
    }
    return TRUE;
}

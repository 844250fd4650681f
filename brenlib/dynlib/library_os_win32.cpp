// The loaded-library operations' calls into the Windows loader.
#include "brenlib/dynlib/dynlib_os.h"

#include <windows.h>

namespace {

void* Load(const BLWChar* name) {
    // Windows wide characters are 16-bit UTF-16 units, so the cast changes only the type.
    return LoadLibraryW(reinterpret_cast<const wchar_t*>(name));
}

int32_t Unload(void* module) {
    // Drops one reference; the module stays mapped while others remain.
    return FreeLibrary(static_cast<HMODULE>(module));
}

BLSymbol Resolve(void* module, const char* name) {
    // GetProcAddress matches names with letter case.
    return reinterpret_cast<BLSymbol>(GetProcAddress(static_cast<HMODULE>(module), name));
}

BLDynlibOsCalls g_os = {Load, Unload, Resolve};

} // namespace

extern "C" BLDynlibOsCalls* BLDynlibOs(void) {
    return &g_os;
}

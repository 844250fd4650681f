// The native build's loader: the fake modules of fake_modules.h.
#include "brenlib/dynlib/dynlib_os.h"
#include "brenlib/dynlib/fake_modules.h"

#include <cstring>

namespace {

// Constant-initialised: the test sets the table before anything loads.
BLFakeModule* g_modules = nullptr;
size_t g_moduleCount = 0;

// Narrows to one byte, so units above 0x7F must be ruled out first: 0x0161 would be cut to 0x61
// and pass for 'a'.
char AsciiLower(BLWChar c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The Windows loader ignores letter case in file names.
bool SameFile(const BLWChar* name, const char* file) {
    size_t i = 0;
    for (; name[i] != 0 && file[i] != '\0'; ++i) {
        if (name[i] > 0x7F || AsciiLower(name[i]) != AsciiLower(static_cast<uint8_t>(file[i]))) {
            return false;
        }
    }
    // Both must end together, otherwise "tqv" would match "tqvbas32.dll".
    return name[i] == 0 && file[i] == '\0';
}

// The handle is the address of the table entry itself, so the table must stay in place while any
// module is loaded.
void* Load(const BLWChar* name) {
    for (size_t i = 0; i < g_moduleCount; ++i) {
        if (SameFile(name, g_modules[i].file)) {
            ++g_modules[i].loads;
            return &g_modules[i];
        }
    }
    return nullptr;
}

int32_t Unload(void* module) {
    --static_cast<BLFakeModule*>(module)->loads;
    return 1;
}

BLSymbol Resolve(void* module, const char* name) {
    const auto* fake = static_cast<const BLFakeModule*>(module);
    for (size_t i = 0; i < fake->entryCount; ++i) {
        // Letter case counts here, unlike in file names.
        if (std::strcmp(fake->entries[i].name, name) == 0) {
            return fake->entries[i].address;
        }
    }
    return nullptr;
}

BLDynlibOsCalls g_os = {Load, Unload, Resolve};

} // namespace

extern "C" {

BLDynlibOsCalls* BLDynlibOs(void) {
    return &g_os;
}

void BLFakeModulesSet(BLFakeModule* modules, size_t count) {
    g_modules = modules;
    // A null table gets a count of 0 whatever was passed, so Load's loop never touches it.
    g_moduleCount = modules != nullptr ? count : 0;
}

} // extern "C"

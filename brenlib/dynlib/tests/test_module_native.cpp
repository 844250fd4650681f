// The registry tests' module natively: a fake "tqvbas32.dll" whose entry points are here.
#include "brenlib/dynlib/fake_modules.h"
#include "brenlib/dynlib/tests/test_module.h"

namespace dyntest {
namespace {

extern "C" uint16_t TQVBASDriverVersion(uint32_t) {
    return 1;
}
extern "C" uint16_t TQVBASHostInfo(uint32_t) {
    return 2;
}

const BLFakeEntryPoint kEntries[] = {
    {"TQVBASDriverVersion", reinterpret_cast<BLSymbol>(&TQVBASDriverVersion)},
    {"TQVBASHostInfo", reinterpret_cast<BLSymbol>(&TQVBASHostInfo)},
};
BLFakeModule g_module = {"tqvbas32.dll", kEntries, 2, 0};

} // namespace

std::string ModulePath() {
    BLFakeModulesSet(&g_module, 1);
    return g_module.file;
}

bool Loaded() {
    return g_module.loads > 0;
}

} // namespace dyntest

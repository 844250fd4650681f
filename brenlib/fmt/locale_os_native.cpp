// The native build has no Windows system language: it answers US English, the table's fallback
// and what a C locale gives under Wine.
#include "brenlib/fmt/locale_os.h"

namespace {

uint16_t NoSystemLanguage() {
    return 0x0409;
}

BLLocaleOsCalls g_os = {NoSystemLanguage};

} // namespace

extern "C" BLLocaleOsCalls* BLLocaleOs(void) {
    return &g_os;
}

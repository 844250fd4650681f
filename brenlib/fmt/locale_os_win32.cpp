// The system's default language on Windows.
#include "brenlib/fmt/locale_os.h"

#include <windows.h>

namespace {

uint16_t OsSystemDefaultLangId() {
    return GetSystemDefaultLangID();
}

BLLocaleOsCalls g_os = {OsSystemDefaultLangId};

} // namespace

extern "C" BLLocaleOsCalls* BLLocaleOs(void) {
    return &g_os;
}

// BLFormatV for native builds, which have no operating-system lock: the engine runs directly.
#include "brenlib/fmt/blformat.h"
#include "brenlib/fmt/format_engine.h"

extern "C" int32_t BLFormatV(char* buffer, uint32_t size, uint32_t* truncated, const char* format,
                             va_list args) {
    return blfmt::FormatUnlocked(buffer, size, truncated, format, args);
}

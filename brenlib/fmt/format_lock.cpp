// BLFormatV: the engine under the formatted-output lock, bracketed on the global mask.
#include "brenlib/fmt/blformat.h"
#include "brenlib/fmt/format_engine.h"

extern "C" int32_t BLFormatV(char* buffer, uint32_t size, uint32_t* truncated, const char* format,
                             va_list args) {
    // Before the start (or after the stop) there is no lock and the engine runs without it.
    MutexObject* lock = BLFormatLock();
    const bool held = BLMutexAcquire(lock, BL_WAIT_FOREVER) == BLS_OK;
    BLMaskRecord mask;
    BLMaskPush(&mask, BLCoreGlobalMask());
    const int32_t stored = blfmt::FormatUnlocked(buffer, size, truncated, format, args);
    BLMaskPop(&mask);
    if (held) {
        (void)BLMutexRelease(lock);
    }
    return stored;
}

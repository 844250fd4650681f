/* The formatted-output engine without its lock, and the lock it runs under. Internal to the
 * support library. */
#ifndef BRENLIB_FMT_FORMAT_ENGINE_H
#define BRENLIB_FMT_FORMAT_ENGINE_H

#include "brenlib/sync/blmutex.h"

#include <stdarg.h>
#include <stdint.h>

namespace blfmt {

// Everything BLFormatV does except taking the lock.
int32_t FormatUnlocked(char* buffer, uint32_t size, uint32_t* truncated, const char* format,
                       va_list args);

} // namespace blfmt

extern "C" {
/* The formatted-output lock; null before BLFormatStart, after BLFormatStop or when its creation
 * failed. */
MutexObject* BLFormatLock(void);
}

#endif

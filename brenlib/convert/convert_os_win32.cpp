// Local time from the Windows runtime, which follows TZ when it is set and the system's zone
// otherwise, as its ctime does.
#include "brenlib/convert/convert_os.h"

#include <time.h>

namespace {

int32_t RuntimeLocalTime(int64_t seconds, BLCivilTime* local) {
    const __time64_t moment = seconds;
    // The runtime keeps the result in per-thread storage; it is copied out at once.
    const struct tm* fields = _localtime64(&moment);
    if (fields == nullptr) {
        return 0;
    }
    *local = {fields->tm_year + 1900, fields->tm_mon, fields->tm_mday, fields->tm_hour,
              fields->tm_min,         fields->tm_sec, fields->tm_wday};
    return 1;
}

BLConvertOsCalls g_os = {RuntimeLocalTime};

} // namespace

extern "C" BLConvertOsCalls* BLConvertOs(void) {
    return &g_os;
}

// Local time from the C library, which follows TZ and the system's zone files.
#include "brenlib/convert/convert_os.h"

#include <time.h>

namespace {

int32_t RuntimeLocalTime(int64_t seconds, BLCivilTime* local) {
    const time_t moment = static_cast<time_t>(seconds);
    struct tm fields;
    if (static_cast<int64_t>(moment) != seconds || localtime_r(&moment, &fields) == nullptr) {
        return 0;
    }
    *local = {fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, fields.tm_hour,
              fields.tm_min,         fields.tm_sec, fields.tm_wday};
    return 1;
}

BLConvertOsCalls g_os = {RuntimeLocalTime};

} // namespace

extern "C" BLConvertOsCalls* BLConvertOs(void) {
    return &g_os;
}

// Times as text: the ctime layout of the local time, the conversion the runtime gives both
// targets, over the range the Windows runtime covers.
#include "brenlib/convert/blconvert.h"
#include "brenlib/convert/convert_os.h"
#include "brenlib/fmt/blformat.h"

#include <string.h>

namespace {

// The Windows runtime converts 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC; the same range
// holds on every target, and so does the local date's, so both give the same answers.
constexpr int64_t kLastConvertible = 32535215999;
constexpr int32_t kFirstYear = 1970;
constexpr int32_t kLastYear = 3000;

constexpr char kWeekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsRenderable(const BLCivilTime& local) {
    return local.year >= kFirstYear && local.year <= kLastYear && local.month >= 0 &&
           local.month < 12 && local.weekday >= 0 && local.weekday < 7 && local.day >= 1 &&
           local.day <= 31 && local.hour >= 0 && local.hour < 24 && local.minute >= 0 &&
           local.minute < 60 && local.second >= 0 && local.second <= 60;
}

// The 24 characters and the newline ctime gives, in a 32-byte scratch.
constexpr uint32_t kScratch = 32;

bool RenderCtime(int64_t seconds, char (&scratch)[kScratch]) {
    BLCivilTime local;
    if (seconds < 0 || seconds > kLastConvertible ||
        BLConvertOs()->localTime(seconds, &local) == 0 || !IsRenderable(local)) {
        return false;
    }
    BLFormat(scratch, kScratch, "%s %s %02d %02d:%02d:%02d %d\n", kWeekdays[local.weekday],
             kMonths[local.month], local.day, local.hour, local.minute, local.second, local.year);
    return true;
}

} // namespace

extern "C" {

BLStatus BLTimeToText(const int64_t* time, char* out, uint32_t capacity) {
    char scratch[kScratch];
    if (time == nullptr || out == nullptr || capacity == 0 || !RenderCtime(*time, scratch)) {
        return BLS_FAILED;
    }
    size_t length = strlen(scratch) - 1; // without the newline
    if (capacity <= length) {
        length = capacity - 1;
    }
    memcpy(out, scratch, length);
    out[length] = '\0';
    return BLS_OK;
}

} // extern "C"

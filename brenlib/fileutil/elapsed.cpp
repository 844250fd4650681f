// Elapsed-time checks on 64-bit time values in any unit.
#include "brenlib/fileutil/blfileutil.h"

extern "C" {

uint16_t BLTimeIsSet(int64_t time) {
    return time == BL_TIME_UNSET ? 0 : 1;
}

int64_t BLElapsed(int64_t start, int64_t end) {
    if (end <= start) {
        return 0;
    }
    // Far-apart values would overflow a signed difference; the unsigned one is exact.
    const uint64_t difference = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    return difference > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                         : static_cast<int64_t>(difference);
}

uint16_t BLCheckElapsed(int64_t start, int64_t now, int64_t limit, int64_t* elapsed, uint16_t* due,
                        uint16_t* exceeded) {
    if (!BLTimeIsSet(start) || !BLTimeIsSet(now)) {
        return 0;
    }
    const int64_t span = BLElapsed(start, now);
    const bool limitSet = BLTimeIsSet(limit) != 0;
    const uint16_t isDue = limitSet ? (span > limit) : (span > 0);
    const uint16_t isExceeded = limitSet && span > limit;
    if (elapsed != nullptr) {
        *elapsed = span;
    }
    if (due != nullptr) {
        *due = isDue;
    }
    if (exceeded != nullptr) {
        *exceeded = isExceeded;
    }
    return 1;
}

} // extern "C"

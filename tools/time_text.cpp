/*
 * Turns a 32-bit count of seconds into UTC date and time text. Whole days go through DateOfDays
 * and the rest through TimeOfDayOf; the two public functions differ only in layout.
 */
#include "tools/time_text.h"

#include <cstdio>

namespace tqvtool {
namespace {

struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
CivilDate DateOfDays(int64_t days) {
    // Moves day 0 to 0000-03-01. With years starting in March, the leap day comes last and does
    // not shift the other months.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Months count from March as 0, so 10 and 11 are January and February of the next calendar
    // year. Day 0 gives era 4, year 369 and month 10, hence 1970-01-01.
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

struct TimeOfDay {
    unsigned hour;
    unsigned minute;
    unsigned second;
};

TimeOfDay TimeOfDayOf(uint32_t seconds) {
    const uint32_t inDay = seconds % 86400;
    return {static_cast<unsigned>(inDay / 3600), static_cast<unsigned>(inDay / 60 % 60),
            static_cast<unsigned>(inDay % 60)};
}

} // namespace

void FormatTimestamp(uint32_t seconds, char* date, char* time) {
    const CivilDate civil = DateOfDays(seconds / 86400);
    const TimeOfDay t = TimeOfDayOf(seconds);
    // Ten characters and the terminator fit in 11 bytes, as 32-bit seconds end in 2106.
    std::snprintf(date, 11, "%02u/%02u/%04u", civil.month, civil.day,
                  static_cast<unsigned>(civil.year));
    std::snprintf(time, 11, "%02u:%02u:%02u", t.hour, t.minute, t.second);
}

void FormatIsoTimestamp(uint32_t seconds, char* text) {
    const CivilDate civil = DateOfDays(seconds / 86400);
    const TimeOfDay t = TimeOfDayOf(seconds);
    std::snprintf(text, 21, "%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(civil.year),
                  civil.month, civil.day, t.hour, t.minute, t.second);
}

} // namespace tqvtool

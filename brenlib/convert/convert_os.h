/* The conversions' call table: the runtime's local time of a moment. Internal; both builds fill
 * it with their runtime's conversion. Tests override entries only through bltest::Seams
 * (tests/support/seams.h). */
#ifndef BRENLIB_CONVERT_CONVERT_OS_H
#define BRENLIB_CONVERT_CONVERT_OS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A moment as local calendar time. */
typedef struct BLCivilTime {
    int32_t year;    /* e.g. 1980 */
    int32_t month;   /* 0 = January */
    int32_t day;     /* 1 to 31 */
    int32_t hour;    /* 0 to 23 */
    int32_t minute;  /* 0 to 59 */
    int32_t second;  /* 0 to 60 */
    int32_t weekday; /* 0 = Sunday */
} BLCivilTime;

typedef struct BLConvertOsCalls {
    /* 1 with *local filled, 0 when the runtime cannot convert the seconds since 1970 UTC. */
    int32_t (*localTime)(int64_t seconds, BLCivilTime* local);
} BLConvertOsCalls;

/* The table every call of the service goes through. */
BLConvertOsCalls* BLConvertOs(void);

#ifdef __cplusplus
}
#endif

#endif

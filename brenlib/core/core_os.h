/* The core's call table: the system's version query. Internal; Windows only. Tests override
 * entries only through bltest::Seams (tests/support/seams.h). */
#ifndef BRENLIB_CORE_CORE_OS_H
#define BRENLIB_CORE_CORE_OS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLCoreOsCalls {
    uint32_t (*getVersion)(void); /* the version word: major in the low byte */
} BLCoreOsCalls;

/* The table every call of the service goes through. */
BLCoreOsCalls* BLCoreOs(void);

#ifdef __cplusplus
}
#endif

#endif

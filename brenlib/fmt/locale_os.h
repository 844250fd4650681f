/* The locale service's call table: the system's default language. Internal; the native build
 * answers US English. Tests override entries only through bltest::Seams
 * (tests/support/seams.h). */
#ifndef BRENLIB_FMT_LOCALE_OS_H
#define BRENLIB_FMT_LOCALE_OS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLLocaleOsCalls {
    uint16_t (*systemDefaultLangId)(void);
} BLLocaleOsCalls;

/* The table every call of the service goes through. */
BLLocaleOsCalls* BLLocaleOs(void);

#ifdef __cplusplus
}
#endif

#endif

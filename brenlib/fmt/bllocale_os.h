/* The locale service's replaceable operating-system call. Internal; tests swap the entry to show
 * behaviour under a system language this machine does not have, and must restore it. */
#ifndef BRENLIB_FMT_BLLOCALE_OS_H
#define BRENLIB_FMT_BLLOCALE_OS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLLocaleOsCalls {
    uint16_t (*systemDefaultLangId)(void);
} BLLocaleOsCalls;

BLLocaleOsCalls* BLLocaleOs(void);

#ifdef __cplusplus
}
#endif

#endif

/* The core's replaceable operating-system calls. Internal; tests swap entries to show behaviour
 * this machine cannot produce (an older Windows version) and must restore them. */
#ifndef BRENLIB_CORE_BLCORE_OS_H
#define BRENLIB_CORE_BLCORE_OS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLCoreOsCalls {
    uint32_t (*getVersion)(void); /* the version word: major in the low byte */
} BLCoreOsCalls;

BLCoreOsCalls* BLCoreOs(void);

#ifdef __cplusplus
}
#endif

#endif

/* Operating-system shutdown: closes the screen saver, enables the shutdown privilege and shuts
 * the local machine down or restarts it.
 *
 * Thread safety: any thread may call it; it keeps no state. While it closes the screen saver the
 * whole process's window station is "WinSta0", which other threads of the process see if they
 * touch window stations or create windows meanwhile. Windows only. */
#ifndef BRENLIB_OS_BLOS_H
#define BRENLIB_OS_BLOS_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* force non-zero makes applications close; reboot 1 restarts after the shutdown (any other value
 * powers off where the older systems' path is taken). 1 when the shutdown was started, else 0. */
uint16_t BLShutdownSystem(uint16_t force, uint16_t reboot);

#ifdef __cplusplus
}
#endif

#endif

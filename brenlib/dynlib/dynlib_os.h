/* The loaded-library operations' call table: the loader's load, unload and symbol look-up.
 * Internal; the cross build fills it with the Windows loader, the native build with the fake
 * modules of fake_modules.h. Tests override entries only through bltest::Seams
 * (tests/support/seams.h). */
#ifndef BRENLIB_DYNLIB_DYNLIB_OS_H
#define BRENLIB_DYNLIB_DYNLIB_OS_H

#include "brenlib/dynlib/bldynlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLDynlibOsCalls {
    void* (*load)(const BLWChar* name);                  /* module handle, or null */
    int32_t (*unload)(void* module);                     /* 1 when the system confirms */
    BLSymbol (*resolve)(void* module, const char* name); /* entry point, or null */
} BLDynlibOsCalls;

/* The table every call of the service goes through. */
BLDynlibOsCalls* BLDynlibOs(void);

#ifdef __cplusplus
}
#endif

#endif

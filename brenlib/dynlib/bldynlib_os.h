/* The loaded-library operations' operating-system calls: the Windows loader in the cross build
 * (library_os_win32.cpp), the fake modules of fake_modules.h in the native one. */
#ifndef BRENLIB_DYNLIB_BLDYNLIB_OS_H
#define BRENLIB_DYNLIB_BLDYNLIB_OS_H

#include "brenlib/dynlib/bldynlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLDynlibOsCalls {
    void* (*load)(const BLWChar* name);                  /* module handle, or null */
    int32_t (*unload)(void* module);                     /* 1 when the system confirms */
    BLSymbol (*resolve)(void* module, const char* name); /* entry point, or null */
} BLDynlibOsCalls;

BLDynlibOsCalls* BLDynlibOs(void);

#ifdef __cplusplus
}
#endif

#endif

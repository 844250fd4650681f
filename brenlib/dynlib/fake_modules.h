/* The native build's stand-in for the operating system's loader: a table of fake modules whose
 * entry points are functions of the test program. BLLibraryLoad finds a module by its file name
 * (letter case ignored, as the Windows loader does) and counts its loads, so that a test sees
 * what is loaded; each unload (BLLibraryFree, or BLDynlibOs()->unload of a handle taken with
 * BLLibraryTakeModule) counts one load back. */
#ifndef BRENLIB_DYNLIB_FAKE_MODULES_H
#define BRENLIB_DYNLIB_FAKE_MODULES_H

#include "brenlib/dynlib/bldynlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLFakeEntryPoint {
    const char* name;
    BLSymbol address;
} BLFakeEntryPoint;

typedef struct BLFakeModule {
    const char* file;                /* "tqvbas32.dll" */
    const BLFakeEntryPoint* entries; /* the module's exports */
    size_t entryCount;
    int32_t loads; /* loads not yet unloaded */
} BLFakeModule;

/* The modules the loader can find from now on (the caller keeps the table); null for none. */
void BLFakeModulesSet(BLFakeModule* modules, size_t count);

#ifdef __cplusplus
}
#endif

#endif

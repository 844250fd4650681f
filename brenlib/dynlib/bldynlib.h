/* Dynamic libraries: load by name, resolve and release entry points by name, unload; and the
 * library registry that shares one loaded copy among named clients.
 *
 * The loaded-library operations take no lock (the operating system's loader serialises itself).
 * Registry operations hold the registry lock throughout and must not be called from code that
 * runs under it, such as a library's own initialisation. */
#ifndef BRENLIB_DYNLIB_BLDYNLIB_H
#define BRENLIB_DYNLIB_BLDYNLIB_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BLLibrary {
    uint32_t kind; /* BL_KIND_LIBRARY */
    char* name;    /* the name the library was loaded by, behind the record */
    void* module;  /* the operating system's module handle */
} BLLibrary;

/* An entry point as the operating system returns it. */
typedef void (*BLSymbol)(void);

/* Loads by a UTF-8 name; a name without a directory follows the system's search order. */
BLLibrary* BLLibraryLoad(const char* name);
BLStatus BLLibraryFree(BLLibrary* library);
BLSymbol BLLibraryGetSymbol(BLLibrary* library, const char* name);
BLStatus BLLibraryReleaseSymbol(BLLibrary* library, const char* name);

#ifdef __cplusplus
}
#endif

#endif

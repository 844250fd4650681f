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
/* The operating-system module handle behind the record, for a caller that must keep a handle on
 * the module apart from the record (see BLLibraryTakeModule). Null for a null or invalid record. */
void* BLLibraryModule(const BLLibrary* library);
/* Frees the record but leaves the module loaded, and hands its loader reference to the caller:
 * for a caller that must unload the module later without this library's code. Null for a null
 * or invalid record. */
void* BLLibraryTakeModule(BLLibrary* library);

/* The registry: clients share one loaded copy of a library by path. With a symbol name the
 * result is the entry point's address, without one the library (which stays the registry's:
 * never free it); null on any failure. */
void* BLLibRegistryGet(const char* client, const char* path, const char* symbol);
/* BLS_OK when released or not registered; BLS_FAILED when the client holds no claim on the
 * library (nothing changes then); BLS_INVALID_PARAM for a null argument. */
BLStatus BLLibRegistryRelease(const char* client, const char* path);

#ifdef __cplusplus
}
#endif

#endif

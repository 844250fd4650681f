/* The install-path service's call table: environment, registry, file existence, the code-page
 * conversion and the table lock. Internal; the native build has no such machine: its table
 * answers as an empty one (no variables, no keys, no files) with a lock that only records that
 * it is held. Tests override entries only through bltest::Seams (tests/support/seams.h). */
#ifndef BRENLIB_PATHS_PATHS_OS_H
#define BRENLIB_PATHS_PATHS_OS_H

#include "brenlib/core/blcore.h"
#include "brenlib/sync/blmutex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registry value types the service tells apart. */
#define BL_PATHS_REG_SZ 1u
#define BL_PATHS_REG_EXPAND_SZ 2u

typedef struct BLPathsOsCalls {
    /* The variable's value into value (size bytes). Answers the value's length, or -1 when the
     * variable is not set; a length of size or more means the value did not fit and value holds
     * nothing useful. */
    int32_t (*getEnvironment)(const char* name, char* value, uint32_t size);
    /* A subkey of HKEY_LOCAL_MACHINE opened for querying values, or null. */
    void* (*openKey)(const char* subkey);
    /* Reads the value (an ASCII name) into data: BLS_OK with its type and *size the bytes read;
     * any other status when it is missing or larger than *size. */
    BLStatus (*queryValue)(void* key, const char* valueName, uint32_t* type, void* data,
                           uint32_t* size);
    void (*closeKey)(void* key);
    /* Expands %name% references into out (count units): the units the expansion needs including
     * its terminator, 0 on failure; out holds the whole result only when that is at most count. */
    uint32_t (*expandEnvironment)(const BLWChar* text, BLWChar* out, uint32_t count);
    /* UTF-16 to the ANSI code page into out (*size bytes): BLS_OK with *size the bytes written
     * including the terminator; any other status when it does not fit or cannot be converted. */
    BLStatus (*wideToAnsi)(char* out, uint32_t* size, const BLWChar* text);
    /* Nonzero when a file or directory of that name exists. */
    int32_t (*pathExists)(const char* path);
    MutexObject* (*createLock)(void);
    BLStatus (*acquireLock)(MutexObject* lock, uint32_t timeoutMs);
    BLStatus (*releaseLock)(MutexObject* lock);
    void (*destroyLock)(MutexObject* lock);
} BLPathsOsCalls;

/* The table every call of the service goes through. */
BLPathsOsCalls* BLPathsOs(void);

#ifdef __cplusplus
}
#endif

#endif

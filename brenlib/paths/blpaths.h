/* Product install paths: where each product of the suite is installed, from a table loaded at
 * start-up from environment variables and the registry and reloaded when a lookup misses; the
 * "@nvinstallpath@" marker in a text; product keys and ids; language-specific files below a
 * directory tree.
 *
 * Sizes are in/out byte counts that include the terminating zero. Paths are narrow strings in
 * the system's ANSI code page. Strings returned on the heap come from BLMemAlloc and are freed by
 * the caller with BLMemFree.
 *
 * Thread safety: lookups and reloads hold the table's lock for their whole work, so any thread
 * may call them while the service runs. BLInstallPathStart and BLInstallPathStop run only on the
 * thread that starts or stops the support library, with no lookup in flight. */
#ifndef BRENLIB_PATHS_BLPATHS_H
#define BRENLIB_PATHS_BLPATHS_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Path kinds. 32 is a second spelling of BL_PATH_INSTALL. */
#define BL_PATH_INSTALL 2u
#define BL_PATH_DIR4 4u
#define BL_PATH_LOGROOT 8u
#define BL_PATH_DIR16 16u
#define BL_PATH_INIROOT 64u

/* Product ids, one per product key. */
#define BL_PRODUCT_ULMO (-1)    /* "ulmo" */
#define BL_PRODUCT_PEKU 33      /* "peku" */
#define BL_PRODUCT_CORVEX 34    /* "NvCorvex" */
#define BL_PRODUCT_SONDARIUM 35 /* "Sondarium" */
#define BL_PRODUCT_VEXA 44      /* "vexa" */
#define BL_PRODUCT_BRENLIB 45   /* "brenlib" */
#define BL_PRODUCT_KIVO 88      /* "kivo" */

#define BL_PRODUCT_COUNT 7
#define BL_PATH_SLOT_COUNT 5

/* One product's paths. Slot 0 is the install path (environment first, then the registry);
 * slots 1 to 4 (kinds 64, 4, 8, 16) hold the registry path, or a copy of slot 0 when the
 * registry has none. An empty slot has a null path and size 0. */
typedef struct InstallPathEntry {
    char* paths[BL_PATH_SLOT_COUNT];    /* owned, or null */
    uint32_t sizes[BL_PATH_SLOT_COUNT]; /* bytes including the terminating zero; 0 when empty */
    int32_t productId;
} InstallPathEntry;

/* Copies the product's path of the kind into buffer. BLS_OK with *size the path's size;
 * BLS_NOT_FOUND (no table: *size 0; unknown product: *size untouched; empty slot: *size 0);
 * BLS_INVALID_PARAM for another kind or a buffer without a size; BLS_BAD_STATE (*size 0) when
 * the path no longer exists; BLS_BUFFER_TOO_SMALL with the path's size. A null buffer with a
 * size measures; a given buffer is emptied first when it has room for a byte. */
BLStatus BLInstallPathGet(int32_t productId, uint32_t kind, char* buffer, uint32_t* size);
/* As BLInstallPathGet, but a BLS_NOT_FOUND reloads the table once and asks again with the
 * caller's original size. */
BLStatus BLInstallPathQuery(int32_t productId, uint32_t kind, char* buffer, uint32_t* size);
/* Reads the environment and the registry again: 1 when the table was reloaded, 0 when loading
 * failed (the table is then empty) or the service is not started. */
uint16_t BLInstallPathReload(void);
/* Writes text into out with its first "@nvinstallpath@" (any letter case) replaced by the
 * install path of product -1. BLS_OK with *size the result's size; BLS_BUFFER_TOO_SMALL with the
 * size needed; BLS_INVALID_PARAM (*size 0) for a null text or out; BLS_FAILED (*size 0) for a
 * text of 255 bytes or more; the lookup's status (*size 0) when the install path is unknown. */
BLStatus BLInstallPathExpand(const char* text, char* out, uint32_t* size);

/* The id of the product key, ignoring letter case; 0 for a null or unknown key. */
int32_t BLProductIdByKey(const char* productKey);
/* A heap copy of the product's key; null for an unknown id or when memory is short. */
char* BLProductKeyById(int32_t productId);

/* A 256-byte heap string holding the first existing path of base\directory\lang\sub\file
 * (a language "ll_CC" is tried as ll\CC, then ll) and base\directory\sub\file; null when none
 * exists or fits. base null means "."; language null means the system locale name; a language
 * of more than 8 characters, a null directory or a null file gives null. A null subdirectory is
 * the empty one. */
char* BLLocalizedFilePath(const char* baseDirectory, const char* directory, const char* language,
                          const char* subdirectory, const char* fileName);

#ifdef __cplusplus
}
#endif

#endif

/* brenlib core: start-up and shutdown, status codes, object kinds, the allocator, OS checks.
 *
 * Thread safety: BLStartup and BLShutdown run on the loader's thread with nothing else running;
 * every other operation here may be called from any thread. */
#ifndef BRENLIB_CORE_BLCORE_H
#define BRENLIB_CORE_BLCORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One UTF-16 code unit; the same 16-bit type on both targets (wchar_t is 32-bit on Linux). */
typedef uint16_t BLWChar;

/* Signed 32-bit result of every operation that can fail. */
typedef int32_t BLStatus;

#define BLS_OK 0
#define BLS_FAILED (-1)
#define BLS_NOT_APPLICABLE 1
#define BLS_BAD_ARGUMENT 2
#define BLS_TIMEOUT 3
#define BLS_CREATE_FAILED 7
#define BLS_CWD_RESTORE_FAILED 9
#define BLS_BUFFER_TOO_SMALL 16
#define BLS_NOT_STARTED 17
#define BLS_WRITE_ERROR 19
#define BLS_NOT_FOUND 256
#define BLS_BAD_STATE 257
#define BLS_EXISTS 258
#define BLS_OPEN_FAILED 260
#define BLS_BAD_FORMAT 261
#define BLS_NO_SECTION 262
#define BLS_NO_KEY 263
#define BLS_BAD_VALUE 264
#define BLS_REMOVE_FAILED 270
#define BLS_INVALID_PARAM 271
#define BLS_NO_RESOURCE 272
#define BLS_OVERFLOW 290
#define BLS_UNDERFLOW 291

/* Kind tag: the first 32-bit field of every record for an operating-system object. */
#define BL_KIND_LIBRARY 0u
#define BL_KIND_MUTEX 1u
#define BL_KIND_SEMAPHORE 2u
#define BL_KIND_SHMEM 3u
#define BL_KIND_EVENT 4u
#define BL_KIND_RWLOCK 5u

/* Waits without limit. */
#define BL_WAIT_FOREVER 0xFFFFFFFFu

/* The status code's name ("BLS_NOT_FOUND"), or null for a value that is no status code. */
const char* BLStatusName(BLStatus status);
/* The kind tag's name ("BL_KIND_MUTEX"), or null for a value that is no kind tag. */
const char* BLKindName(uint32_t kind);

/* The SIDs of the three built-in groups from which access-control lists are built. */
typedef struct BuiltinSidSet {
    void* administrators; /* S-1-5-32-544 */
    void* powerUsers;     /* S-1-5-32-547 */
    void* users;          /* S-1-5-32-545 */
    uint32_t totalLength; /* sum of the three SIDs' lengths in bytes */
} BuiltinSidSet;

/* Starts every service in order; 1 when all started, 0 when one failed (the earlier ones are
 * stopped again in reverse order). */
uint16_t BLStartup(void);
/* Stops every service in reverse order; always 1. */
uint16_t BLShutdown(void);

/* The core service's own start and stop; called only from BLStartup and BLShutdown. */
uint16_t BLCoreStart(void);
void BLCoreStop(void);

/* Process-wide state computed by the core start. */
uint16_t BLCoreGlobalNamespace(void);         /* 1: shared object names get "Global\" */
const BuiltinSidSet* BLCoreBuiltinSids(void); /* null before start-up and after shutdown */
uint32_t* BLCoreGlobalMask(void);             /* the mask word the services bracket with */

/* Operating-system checks; each fails to 0. */
uint16_t BLIsTerminalServices(void);
uint16_t BLProductSuiteContains(const char* suiteName);
int32_t BLIsRemoteSession(void);
int32_t BLPlatformId(void); /* always 1 */

/* The support library's allocator: every record comes from it and goes back to it. */
void* BLMemAlloc(size_t size);
void* BLMemRealloc(void* block, size_t size);
void BLMemFree(void* block); /* null is ignored */

/* Masked regions: brackets that do nothing on this platform. */
typedef struct BLMaskRecord {
    uint32_t* mask;
    uint32_t saved;
} BLMaskRecord;
void BLMaskClear(uint32_t* mask);
void BLMaskPush(BLMaskRecord* record, uint32_t* mask);
void BLMaskPop(BLMaskRecord* record);

int32_t BLKeyPressed(void); /* nonzero when a keystroke waits in the console input */
int32_t BLReservedA(void);  /* always 0 */
int32_t BLReservedB(void);  /* always 0 */
int64_t BLClockMs(void);    /* milliseconds of elapsed time since the process started */

#ifdef __cplusplus
}
#endif

#endif

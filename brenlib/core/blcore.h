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

/* The status codes, written once: X(name, value, meaning). BLStatusName and the list in
 * docs/core.md come from this table (a test compares the list with it). */
#define BL_STATUS_CODES(X)                                                                         \
    X(BLS_OK, 0, "Success.")                                                                       \
    X(BLS_FAILED, -1, "Generic failure: a system call failed, or no finer reason applies.")        \
    X(BLS_NOT_APPLICABLE, 1, "The operation does not apply to the target asked for.")              \
    X(BLS_BAD_ARGUMENT, 2, "An argument is missing, empty or out of range.")                       \
    X(BLS_TIMEOUT, 3, "A wait ended because its time-out passed.")                                 \
    X(BLS_CREATE_FAILED, 7, "A file could not be opened for writing.")                             \
    X(BLS_CWD_RESTORE_FAILED, 9, "The previous working directory could not be made current.")      \
    X(BLS_BUFFER_TOO_SMALL, 16, "The buffer is too small; the size needed is written back.")       \
    X(BLS_NOT_STARTED, 17, "The service has not been started.")                                    \
    X(BLS_WRITE_ERROR, 19, "A file write wrote fewer bytes than asked.")                           \
    X(BLS_NOT_FOUND, 256, "The item, file or directory does not exist.")                           \
    X(BLS_BAD_STATE, 257, "The object is of another kind, lacks its handle, or refuses the call.") \
    X(BLS_EXISTS, 258, "An item with the same key is already present.")                            \
    X(BLS_OPEN_FAILED, 260, "A file could not be opened for reading.")                             \
    X(BLS_BAD_FORMAT, 261, "A file is malformed or could not be read.")                            \
    X(BLS_NO_SECTION, 262, "The INI section is not in the file.")                                  \
    X(BLS_NO_KEY, 263, "The INI key is not in its section.")                                       \
    X(BLS_BAD_VALUE, 264, "A value is missing, too long, of the wrong size or not convertible.")   \
    X(BLS_REMOVE_FAILED, 270, "The backup file could not be removed after a replacement.")         \
    X(BLS_INVALID_PARAM, 271, "A required pointer, object or name is null or empty.")              \
    X(BLS_NO_RESOURCE, 272, "Memory or an operating-system object could not be obtained.")         \
    X(BLS_OVERFLOW, 290, "A converted number is above the target type's maximum.")                 \
    X(BLS_UNDERFLOW, 291, "A converted number is below the target type's minimum.")

/* Typed constants in C++ (so that they mix with BLStatus values in any expression), integer
 * constants in C. */
#ifdef __cplusplus
#define BL_STATUS_CONSTANT(name, value, meaning) constexpr BLStatus name = value;
#else
#define BL_STATUS_CONSTANT(name, value, meaning) enum { name = value };
#endif
BL_STATUS_CODES(BL_STATUS_CONSTANT)
#undef BL_STATUS_CONSTANT

/* Kind tag: the first 32-bit field of every record for an operating-system object, written
 * once: X(name, value). BLKindName comes from this table. */
#define BL_KIND_TAGS(X)                                                                            \
    X(BL_KIND_LIBRARY, 0)                                                                          \
    X(BL_KIND_MUTEX, 1)                                                                            \
    X(BL_KIND_SEMAPHORE, 2)                                                                        \
    X(BL_KIND_SHMEM, 3)                                                                            \
    X(BL_KIND_EVENT, 4)                                                                            \
    X(BL_KIND_RWLOCK, 5)

/* As the status codes: typed (uint32_t) in C++, integer constants in C. */
#ifdef __cplusplus
#define BL_KIND_CONSTANT(name, value) constexpr uint32_t name = value;
#else
#define BL_KIND_CONSTANT(name, value) enum { name = value };
#endif
BL_KIND_TAGS(BL_KIND_CONSTANT)
#undef BL_KIND_CONSTANT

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

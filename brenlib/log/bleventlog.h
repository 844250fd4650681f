/* Event log: one call records a management event in any of the operating system's event log,
 * the text log "tqsys32.log" and the XML log "tqsys32.xml" (both in "<log root>\log"). Each file
 * has a size limit; a full file is moved to its backup name and started again.
 *
 * Thread safety: any thread of any process may call any operation. Every operation on a log file
 * holds the file lock named after the file's full path, so writers of the same path in other
 * processes are serialised too; a writer's size check, rotation and append are one hold. The
 * size-limit registry is guarded by its own lock. */
#ifndef BRENLIB_LOG_BLEVENTLOG_H
#define BRENLIB_LOG_BLEVENTLOG_H

#include "brenlib/core/blcore.h"
#include "brenlib/sync/blmutex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Targets: an 8-bit mask; other bits are ignored. */
#define BL_LOG_OS 0x02u
#define BL_LOG_TEXT 0x04u
#define BL_LOG_XML 0x08u

/* Event types (the operating system's values). */
#define BL_EVENT_SUCCESS 0u
#define BL_EVENT_ERROR 1u
#define BL_EVENT_WARNING 2u
#define BL_EVENT_INFORMATION 4u
#define BL_EVENT_AUDIT_SUCCESS 8u
#define BL_EVENT_AUDIT_FAILURE 16u

#define BL_LOG_DEFAULT_LIMIT 1048576u
#define BL_LOG_MAX_LIMIT 4194304u
#define BL_LOG_MAX_DATA 32768u
#define BL_LOG_PATH_SIZE 256u   /* every log path fits this buffer, terminator included */
#define BL_LOG_TEXT_UNITS 1023u /* longest source or description in UTF-16 units */

#define BL_LOG_PRODUCT_ID 35u /* the product whose log root holds the logs */

/* One registered size limit. */
typedef struct LogLimitEntry {
    char path[256]; /* full path, compared byte by byte; case matters */
    uint32_t limit;
} LogLimitEntry;

/* Public operations. */
BLStatus BLLogEvent(uint8_t targets, uint16_t type, uint16_t category, uint32_t eventId,
                    const char* source, const char* description, const uint8_t* data,
                    uint32_t dataSize);
BLStatus BLClearLog(uint8_t targets, uint16_t category, const char* source);
BLStatus BLReportEvent(uint16_t type, uint16_t category, uint32_t eventId, const char* source,
                       const char* description, const uint8_t* data, uint32_t dataSize);
BLStatus BLGetLogBackupPath(uint8_t targets, char* buffer, uint32_t* size);
/* Both answer BLS_NOT_STARTED outside the registry's start and stop; the getter still gives the
 * default limit then. */
BLStatus BLSetLogSizeLimit(const char* path, uint32_t limit, uint16_t takeLock);
BLStatus BLGetLogSizeLimit(const char* path, uint32_t* limit);

/* Helpers shared by the text and XML writers. */

/* The category's display name ("Corvex Hub" ...), or null outside 1 to 6. */
const char* BLLogCategoryName(uint16_t category);
/* The log path of BL_LOG_TEXT or BL_LOG_XML (XML wins when both are set); buffer of at least
 * 256 bytes; on success *size is the path length plus 1. */
BLStatus BLGetLogPath(uint8_t targets, char* buffer, uint32_t* size);
/* Creates the directory part of the path (one level). */
BLStatus BLEnsureLogDirectory(const char* path);
/* Moves the file to its backup name when size + estimate reaches the limit, checked under the
 * file lock; *rotated 1 then. BLS_FAILED (no rotation) when the file does not exist. The writers
 * rotate inside their own hold of the lock instead, so that the "Log backup created" entry is
 * the first of the fresh file. */
BLStatus BLRotateLogIfFull(const char* path, uint32_t limit, uint32_t estimate, uint16_t* rotated);
/* Replaces the backup with the log file, under the file lock. */
BLStatus BLBackUpLog(const char* path);
/* Deletes the log file under the file lock; BLS_FAILED when it cannot be deleted. */
BLStatus BLDeleteLog(const char* path);
/* The path with its last character replaced by '_'; *size in/out in bytes. */
BLStatus BLMakeBackupName(const char* path, char* buffer, uint32_t* size);

/* The file lock of a path: the named operating-system mutex shared by every thread and process
 * that uses the same path string, taken without time limit. Each process opens it once per path
 * and keeps it (up to 16 paths) until BLLogRegistryStop; kept 0 marks a handle closed at the
 * give. BLS_NO_RESOURCE when it cannot be created or opened (for example when it was created by
 * a user whose lock this user may not use), BLS_FAILED when the wait fails. */
typedef struct BLLogFileLock {
    void* handle;
    uint16_t kept;
} BLLogFileLock;
BLStatus BLLogFileLockTake(const char* path, BLLogFileLock* lock);
void BLLogFileLockGive(BLLogFileLock* lock); /* an empty lock is ignored */
void BLLogFileLocksClose(void); /* closes the kept handles; only while no writer runs */

/* Writability: the file's read and write permission bits (0x180 when it cannot be examined),
 * noted before a backup and given to the file started after it. */
uint32_t BLLogNoteWritability(const char* path);
BLStatus BLLogApplyWritability(const char* path, uint32_t mode);

/* The text log writer and its clearing. */
BLStatus BLWriteTextLogEntry(const char* path, uint16_t type, uint16_t category, uint32_t eventId,
                             const char* source, const char* description, const uint8_t* data,
                             uint32_t dataSize, uint32_t limit);
BLStatus BLClearTextLog(const char* path, uint16_t category, const char* source);

#ifdef __cplusplus
}
#endif

#endif

/* File and path utilities: directories, file sizes and permission bits, backup names and the
 * safe replacement of a file by a newly written one, unique temporary names, a watch on a file's
 * modification time, elapsed-time checks, paths inside a product's installation, separated and
 * zero-separated lists, the device-name table file and key=value key files.
 *
 * Paths are narrow strings in the system's ANSI code page. Sizes are in/out byte counts that
 * include the terminating zero unless an operation says otherwise. Strings returned on the heap
 * come from BLMemAlloc and are freed by the caller with BLMemFree.
 *
 * Thread safety: no operation keeps shared state, so any thread may call any of them. None of
 * them changes the process's working directory. */
#ifndef BRENLIB_FILEUTIL_BLFILEUTIL_H
#define BRENLIB_FILEUTIL_BLFILEUTIL_H

#include <stdio.h>

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

struct stat;

/* Owner permission bits as the runtime library reports them. */
#define BL_FILE_MODE_READ 0x100u
#define BL_FILE_MODE_WRITE 0x080u
#define BL_FILE_MODE_MASK 0x180u

/* The time value that means "unset": all 64 bits set. */
#define BL_TIME_UNSET ((int64_t)-1)

/* Capacity BLTempName needs: the longest name plus its terminator. */
#define BL_TEMP_NAME_SIZE 14u

/* A watch on one file's modification time. */
typedef struct FileWatch {
    char* path;       /* owned copy */
    int64_t modified; /* seconds since 1970, as the file system reports them */
} FileWatch;

/* ---- Directories, sizes, permission bits ---- */

/* Creates one directory level (the parent must exist). BLS_OK when it is a directory afterwards,
 * BLS_FAILED otherwise (also when a file of that name is in the way). */
BLStatus BLEnsureDirectory(const char* path);
/* Removes an empty directory: BLS_OK, BLS_BAD_STATE when not empty, BLS_NOT_FOUND when missing,
 * else BLS_FAILED. */
BLStatus BLRemoveDirectory(const char* path);
/* The size of an open stream in bytes, its position kept; -1 on failure or a null stream. */
int32_t BLStreamSize(FILE* stream);
/* BLS_OK with *size the file's size, or BLS_FAILED with *size 0. */
BLStatus BLFileSize(const char* path, uint32_t* size);
/* The file's owner read and write bits (BL_FILE_MODE_MASK), or defaultBits when the file cannot
 * be examined. */
uint32_t BLFileMode(const char* path, uint32_t defaultBits);
BLStatus BLDeleteFile(const char* path);

/* ---- Backup names and replacement ---- */

/* The path with everything after its last "." replaced by "bak" (a path without a "." gets
 * ".bak" appended), at any length: a long path is never cut short. Null for a null path or when
 * memory is short. */
char* BLBackupName(const char* path);
/* Replaces the file at path by the file at newPath, keeping path's permission bits:
 * BLS_OK; BLS_NO_RESOURCE (nothing changed); BLS_FAILED when path cannot be moved to its backup
 * name, for example because a stale backup exists (nothing changed); BLS_EXISTS when newPath
 * cannot take path's place (path is missing and the backup holds the old content);
 * BLS_REMOVE_FAILED when the new file is in place but the backup could not be deleted. */
BLStatus BLReplaceFile(const char* path, const char* newPath);
/* Writes into out a file name (no directory) not in use in directory, with *size its length + 1.
 * The working directory is left alone. BLS_BUFFER_TOO_SMALL with *size BL_TEMP_NAME_SIZE when
 * the capacity is below it; BLS_NOT_FOUND when directory is not a directory; BLS_EXISTS when no
 * free name was found; BLS_NO_RESOURCE; BLS_INVALID_PARAM for a null argument. */
BLStatus BLTempName(const char* directory, char* out, uint32_t* size);

/* ---- Elapsed time; values are in any unit the caller chooses ---- */

uint16_t BLTimeIsSet(int64_t time); /* 0 for BL_TIME_UNSET, else 1 */
/* end - start when positive (at most INT64_MAX), else 0. */
int64_t BLElapsed(int64_t start, int64_t end);
/* 0 when start or now is unset (nothing written). Else 1 with elapsed = BLElapsed(start, now);
 * an unset limit gives due = (elapsed > 0) and exceeded 0, a set limit gives
 * due = exceeded = (elapsed > limit). Null out pointers are skipped. */
uint16_t BLCheckElapsed(int64_t start, int64_t now, int64_t limit, int64_t* elapsed, uint16_t* due,
                        uint16_t* exceeded);

/* ---- File watch ---- */

/* Null for a null path, a file that cannot be examined, or when memory is short. */
FileWatch* BLFileWatchOpen(const char* path);
/* 1 when the modification time differs from the one seen last (and remembers the new one); 0
 * otherwise, for a null watch, or when the file cannot be examined. */
uint16_t BLFileWatchChanged(FileWatch* watch);
void BLFileWatchClose(FileWatch* watch); /* null is ignored */

/* ---- Paths and lists ---- */

/* install path\subdirectory\fileName for the product's path of the kind (see blpaths.h); a null
 * or empty subdirectory is left out. Null for a null file name, an unknown path, or when memory
 * is short. */
char* BLProductFilePath(int32_t productId, uint32_t kind, const char* subdirectory,
                        const char* fileName);
/* Joins a zero-separated list with separator: "a\0bc\0\0" and ',' give "a,bc", *count 1 (items
 * minus one) and *length 5 (text length + 1). Null with *count and *length 0 for a null or empty
 * list or when memory is short. Null out pointers are skipped. */
char* BLJoinList(const char* list, char separator, uint32_t* count, uint32_t* length);
/* Splits text at splitSeparator (runs count as one), trims each piece and writes every non-empty
 * one followed by joinSeparator, then a zero: with joinSeparator 0 a zero-separated list.
 * *count is the pieces written, *length the bytes written + 1. A splitSeparator of 0 treats text
 * as a zero-separated list and answers BLJoinList(text, joinSeparator). Null with *count and
 * *length 0 for a null text or when memory is short. */
char* BLConvertList(const char* text, char splitSeparator, char joinSeparator, uint32_t* count,
                    uint32_t* length);

/* ---- Outside text files ---- */

/* Looks up the vendor and device names in a device-name table file (TAB-separated records
 * "V", "D", "O", "S"; the most specific device record wins). The ids are 16-bit. On entry the
 * sizes are the buffers' capacities; on return the name lengths without terminator (0 when not
 * found). BLS_OK when both were found; BLS_CREATE_FAILED when the file cannot be read or one of
 * them was not found; BLS_BUFFER_TOO_SMALL when both were found but a name did not fit: that
 * buffer is left empty and its size is the bytes it needs (length + 1); BLS_INVALID_PARAM for a
 * null or empty path or a null buffer or size; BLS_NO_RESOURCE. */
BLStatus BLLookupDeviceNames(uint32_t vendorId, uint32_t deviceId, uint32_t subsystemVendorId,
                             uint32_t subsystemId, const char* tablePath, char* vendorName,
                             uint32_t* vendorSize, char* deviceName, uint32_t* deviceSize);
/* The value of the first line "key=value" of a key file whose key (after leading blanks, up to
 * the first "=", compared exactly) equals key, trimmed; else a copy of defaultValue, or null when
 * it is null. Lines starting with ";" or "#" are comments. Null when memory is short. */
char* BLKeyFileValue(const char* path, const char* key, const char* defaultValue);

/* The runtime library's file-status call on path: 0 or -1, status filled as it fills it. The
 * reserved argument is not used. */
int32_t BLFileStatus(struct stat* status, uint32_t reserved, const char* path);

#ifdef __cplusplus
}
#endif

#endif

/* The file utilities' call table: the runtime's streams, file status, rename, delete,
 * permission bits, directories and unique names. Internal; the native build has no file system
 * behind it: its streams never open and every other call fails, so native tests install their
 * own entries. Tests override entries only through bltest::Seams (tests/support/seams.h). */
#ifndef BRENLIB_FILEUTIL_FILEUTIL_OS_H
#define BRENLIB_FILEUTIL_FILEUTIL_OS_H

#include <stdio.h>

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

struct stat;

typedef struct BLFileUtilOsCalls {
    /* The runtime library's fopen and fclose. */
    FILE* (*openStream)(const char* path, const char* mode);
    int32_t (*closeStream)(FILE* stream);
    /* The runtime library's stat: 0, or -1 when the path cannot be examined. */
    int32_t (*fileStatus)(const char* path, struct stat* status);
    /* Sets the owner read and write bits (a file without the write bit becomes read-only):
     * 0 or -1. */
    int32_t (*setMode)(const char* path, uint32_t mode);
    /* Renames a file; fails (nonzero) when to already exists. */
    int32_t (*renameFile)(const char* from, const char* to);
    int32_t (*deleteFile)(const char* path); /* 0 or nonzero */
    /* Creates one directory level: 0 or nonzero. */
    int32_t (*createDirectory)(const char* path);
    /* Nonzero when path names an existing directory. */
    int32_t (*isDirectory)(const char* path);
    /* BLS_OK, BLS_BAD_STATE when not empty, BLS_NOT_FOUND when missing, else BLS_FAILED. */
    BLStatus (*removeDirectory)(const char* path);
    /* The runtime library's tmpnam_s: 0, ENOMEM, or another error number. */
    int32_t (*uniqueName)(char* out, uint32_t capacity);
    /* Stream contents at the stream's position: writeStream 0, or -1 when not all count bytes
     * were written; readStream the bytes read. */
    int32_t (*writeStream)(FILE* stream, const void* bytes, uint32_t count);
    uint32_t (*readStream)(FILE* stream, void* bytes, uint32_t count);
    /* Flushes the stream and forces its data to the disk: 0 or -1. */
    int32_t (*commitStream)(FILE* stream);
    /* Cuts the open file to size bytes (or extends it): 0 or -1. */
    int32_t (*resizeStream)(FILE* stream, uint32_t size);
} BLFileUtilOsCalls;

/* The table every call of the service goes through. */
BLFileUtilOsCalls* BLFileUtilOs(void);

#ifdef __cplusplus
}
#endif

#endif

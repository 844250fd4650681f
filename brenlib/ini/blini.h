/* INI configuration files: named sections of key=value lines in plain-text INI files.
 *
 * Every call opens the file, does its work and closes it again; nothing is cached. A file is
 * guarded by a named lock made from its full path (upper-cased), so readers and writers of one
 * file run one at a time across threads and processes however its path is spelt. A write never
 * edits the file in place: the whole new content goes to "<file>~new" beside it, which then
 * takes the file's place through "<file>~old"; the next call of any kind finishes or undoes what
 * a write stopped at any moment left. Files are read and written as bytes; new lines end in CR
 * LF.
 *
 * Names and values are byte strings without quoting: a section name or key of at most 255
 * characters, a string value of at most 8192, a full path of at most 255. What would not read
 * back as written is refused: line ends anywhere, "]" in a section name, "=" in a key, a key
 * starting with "[", ";", "#" or a blank. A read-only file is refused (BLS_CREATE_FAILED).
 * Section names and keys compare exactly. Sizes are in/out byte counts. The wait flag 1 waits for
 * the file lock without limit; any other value tries once (BLS_TIMEOUT when another holder has
 * the file).
 *
 * Thread safety: any thread may call any operation; nothing changes the working directory. */
#ifndef BRENLIB_INI_BLINI_H
#define BRENLIB_INI_BLINI_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t IniValueType;
#define BLINI_STRING 1u  /* narrow string, stored as it is */
#define BLINI_WSTRING 2u /* UTF-16 string: its bytes, terminator included, as a hex list */
#define BLINI_BINARY 3u  /* byte array as a hex list "0x01,0xFF" */
#define BLINI_BOOL 4u    /* uint16_t: "TRUE" for 1, else "FALSE" */
#define BLINI_UINT32 5u
#define BLINI_INT32 6u
#define BLINI_UINT64 7u
#define BLINI_INT64 8u
#define BLINI_DOUBLE 9u /* "%.8f" */

/* One row of a name table for BLIniGetChoice. Row 0 holds the result for a text that matches
 * no name; rows 1 and up are the names. */
typedef struct IniChoice {
    const char* name;
    uint32_t value;
    uint32_t reserved; /* not read */
} IniChoice;

/* The result of BLIniGetChoice when it cannot look anything up. */
#define BLINI_CHOICE_FAILED 0x80000000u

/* ---- Text layer ---- */

/* With no section: the section names as a zero-separated list ended by an empty name. With a
 * section and no key: that section's keys, likewise. With both: the value. BLS_BUFFER_TOO_SMALL
 * gives the size needed. When a key is given and its search answers anything else than BLS_OK or
 * BLS_BUFFER_TOO_SMALL, the default (its first min(*size, defaultSize) bytes, the last one set to
 * zero) is delivered and the search's status is returned. */
BLStatus BLIniRead(const char* section, const char* key, char* out, uint32_t* size,
                   const char* defaultValue, uint32_t defaultSize, const char* path, uint16_t wait);
/* Sets a key (key and value), deletes a key (key, null value, size 0) or deletes a section (null
 * key). valueSize is the value's length + 1. A missing file is created; a missing section is
 * appended after a blank line. */
BLStatus BLIniWrite(const char* section, const char* key, const char* value, uint32_t valueSize,
                    const char* path, uint16_t wait);

/* ---- Typed layer ---- */

/* Reads a typed value into out (capacity *size, at least the type's width). The fixed-width
 * types leave *size as it was on success; on failure a default of at least the width is
 * delivered (*size the width), else *size becomes 0, and the failure is returned. */
BLStatus BLIniGet(const char* section, const char* key, IniValueType type, void* out,
                  uint32_t* size, const void* defaultValue, uint32_t defaultSize, const char* path,
                  uint16_t wait);
/* Writes a typed value; null data with size 0 deletes the key. */
BLStatus BLIniSet(const char* section, const char* key, IniValueType type, const void* data,
                  uint32_t size, const char* path, uint16_t wait);

BLStatus BLIniGetBool(const char* section, const char* key, void* out, uint32_t* size,
                      const void* defaultValue, uint32_t defaultSize, const char* path,
                      uint16_t wait);
BLStatus BLIniGetUInt32(const char* section, const char* key, void* out, uint32_t* size,
                        const void* defaultValue, uint32_t defaultSize, const char* path,
                        uint16_t wait);
BLStatus BLIniGetInt32(const char* section, const char* key, void* out, uint32_t* size,
                       const void* defaultValue, uint32_t defaultSize, const char* path,
                       uint16_t wait);
BLStatus BLIniGetUInt64(const char* section, const char* key, void* out, uint32_t* size,
                        const void* defaultValue, uint32_t defaultSize, const char* path,
                        uint16_t wait);
BLStatus BLIniGetInt64(const char* section, const char* key, void* out, uint32_t* size,
                       const void* defaultValue, uint32_t defaultSize, const char* path,
                       uint16_t wait);
BLStatus BLIniGetDouble(const char* section, const char* key, void* out, uint32_t* size,
                        const void* defaultValue, uint32_t defaultSize, const char* path,
                        uint16_t wait);
/* The decoded bytes; *size becomes their count (BLS_BUFFER_TOO_SMALL: the count needed). */
BLStatus BLIniGetBinary(const char* section, const char* key, void* out, uint32_t* size,
                        const void* defaultValue, uint32_t defaultSize, const char* path,
                        uint16_t wait);
/* As BLIniGetBinary; a default must be a UTF-16 string whose size is its length * 2 + 2. */
BLStatus BLIniGetWide(const char* section, const char* key, void* out, uint32_t* size,
                      const void* defaultValue, uint32_t defaultSize, const char* path,
                      uint16_t wait);

BLStatus BLIniSetBool(const char* section, const char* key, const void* data, uint32_t size,
                      const char* path, uint16_t wait);
BLStatus BLIniSetUInt32(const char* section, const char* key, const void* data, uint32_t size,
                        const char* path, uint16_t wait);
BLStatus BLIniSetInt32(const char* section, const char* key, const void* data, uint32_t size,
                       const char* path, uint16_t wait);
BLStatus BLIniSetUInt64(const char* section, const char* key, const void* data, uint32_t size,
                        const char* path, uint16_t wait);
BLStatus BLIniSetInt64(const char* section, const char* key, const void* data, uint32_t size,
                       const char* path, uint16_t wait);
/* A value whose "%.8f" text does not fit 95 characters (magnitudes from about 1e86) is refused
 * with BLS_BAD_VALUE. */
BLStatus BLIniSetDouble(const char* section, const char* key, const void* data, uint32_t size,
                        const char* path, uint16_t wait);
/* 1 to 2048 bytes (the stored text must still fit 8192 characters: 1638 bytes). */
BLStatus BLIniSetBinary(const char* section, const char* key, const void* data, uint32_t size,
                        const char* path, uint16_t wait);
/* A UTF-16 string with size its length * 2 + 2, at most 2048. */
BLStatus BLIniSetWide(const char* section, const char* key, const void* data, uint32_t size,
                      const char* path, uint16_t wait);

/* ---- Convenience layer ---- */

/* As BLIniGet and BLIniSet on the file "<product's ini root>\ini\<fileName>". BLS_FAILED when
 * the product has no such path, BLS_BUFFER_TOO_SMALL when the whole path would not fit 256
 * bytes. */
BLStatus BLIniGetInstalled(const char* section, const char* key, IniValueType type, void* out,
                           uint32_t* size, const void* defaultValue, uint32_t defaultSize,
                           int32_t productId, const char* fileName, uint16_t wait);
BLStatus BLIniSetInstalled(const char* section, const char* key, IniValueType type,
                           const void* data, uint32_t size, int32_t productId, const char* fileName,
                           uint16_t wait);
/* The value (or the default when it was used) in a new buffer freed with BLMemFree, with
 * *outSize its size; null with *outSize 0 otherwise. Values above 32768 bytes are not had. */
char* BLIniGetStringAlloc(const char* section, const char* key, const char* defaultValue,
                          uint32_t* outSize, const char* path, uint16_t wait);
/* Maps the value to a number through the table (names compared without regard to A-Z case).
 * flagsMode 1: the value is a ","-separated list whose matching rows' values are OR-ed. A
 * missing value gives row 1's value; BLINI_CHOICE_FAILED on bad arguments. */
uint32_t BLIniGetChoice(const char* section, const char* key, const IniChoice* table,
                        uint32_t rowCount, uint16_t flagsMode, const char* path, uint16_t wait);

#ifdef __cplusplus
}
#endif

#endif

/* Named objects: the name digest and the object-record builder shared by every named kind.
 *
 * A caller's name never reaches the operating system: it is digested with MD5 into 32 upper-case
 * hexadecimal digits behind a kind prefix ("tqsupmtx", "tqsupsmp", "tqsupshm", "tqsupevt",
 * "tqsuprwl") and, with Terminal Services, "Global\". Letter case and every byte matter. */
#ifndef BRENLIB_SYNC_BLNAMED_H
#define BRENLIB_SYNC_BLNAMED_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The fields every object record starts with; the name text lives in the same block. */
typedef struct BLObjectHeader {
    uint32_t kind;
    char* name; /* the operating-system object name, or null for an unnamed object */
} BLObjectHeader;

#define BL_NAME_DIGEST_BYTES 33u /* 32 digits and the terminating zero */

/* The MD5 of name's bytes and its terminating zero as 32 digits ("%02X" each) and a zero, into
 * out. BLS_INVALID_PARAM for a null argument; BLS_BUFFER_TOO_SMALL when *size is below 33; *size
 * is set to 33 in both other cases. */
BLStatus BLNameDigest(const char* name, char* out, uint32_t* size);

/* Builds a zeroed record of headerSize bytes tagged kind, with the object name behind it, and
 * writes the UTF-16 object name into wideName (wideSize bytes; may be null when not needed). A
 * null name gives a record without a name and an empty wideName. Null for an empty name, a kind
 * outside 1..5, a header smaller than BLObjectHeader, a wideName too small, or no memory; nothing
 * is then left allocated. The record is freed with BLMemFree. */
void* BLObjectRecordCreate(const char* name, BLWChar* wideName, uint32_t wideSize,
                           uint32_t headerSize, uint32_t kind);

#ifdef __cplusplus
}
#endif

#endif

/* Named objects: the object-record builder shared by every named kind, and the name digest. */
#ifndef BRENLIB_SYNC_BLNAMED_H
#define BRENLIB_SYNC_BLNAMED_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Builds a record of headerSize bytes tagged kind, with the object name behind it, and writes
 * the UTF-16 object name into wideName (wideSize bytes). A null name gives a record without a
 * name. Null on failure, with nothing left allocated. */
void* BLObjectRecordCreate(const char* name, BLWChar* wideName, uint32_t wideSize,
                           uint32_t headerSize, uint32_t kind);

#ifdef __cplusplus
}
#endif

#endif

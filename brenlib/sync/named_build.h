/* The object-record builder with the global-namespace decision passed in, so that both name
 * forms can be built on any machine. Internal: BLObjectRecordCreate passes the core's flag. */
#ifndef BRENLIB_SYNC_NAMED_BUILD_H
#define BRENLIB_SYNC_NAMED_BUILD_H

#include "brenlib/sync/blnamed.h"

#ifdef __cplusplus
extern "C" {
#endif

/* As BLObjectRecordCreate; globalNamespace 1 puts "Global\" in front of the name. */
void* BLObjectRecordBuild(const char* name, BLWChar* wideName, uint32_t wideSize,
                          uint32_t headerSize, uint32_t kind, uint16_t globalNamespace);

#ifdef __cplusplus
}
#endif

#endif

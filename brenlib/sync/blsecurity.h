/* Security attributes for the operating-system objects the support library creates, built from
 * an access specification and the built-in group SIDs. */
#ifndef BRENLIB_SYNC_BLSECURITY_H
#define BRENLIB_SYNC_BLSECURITY_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A SECURITY_ATTRIBUTES for the creation call, or null (the object then gets the operating
 * system's default security); null also when sids is null. */
void* BLSecurityAttributesCreate(const BuiltinSidSet* sids, uint32_t access);
/* Frees what BLSecurityAttributesCreate made; does nothing when either argument is null. */
void BLSecurityAttributesFree(const BuiltinSidSet* sids, void* attributes);

#ifdef __cplusplus
}
#endif

#endif

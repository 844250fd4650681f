/* Security attributes for the operating-system objects the support library creates, built from
 * a 32-bit access mask and the built-in group SIDs.
 *
 * Access mask: 0 gives the calling user and the first of Administrators, Power Users,
 * Users the caller belongs to full access; 0xFFFFFFFF gives the three groups full access; any
 * other value holds a rights byte per group (bits 24-31 Administrators, 16-23 Power Users, 8-15
 * Users) and, in bit 1, full access for the calling user. Rights byte: bit 0 full access, else
 * bit 1 read, bit 2 write, bit 3 execute (each with read control); nothing set, no entry.
 *
 * The calling user is the calling thread's token's user: impersonation counts. Any thread may
 * build attributes; each set is freed right after the creation call that used it. */
#ifndef BRENLIB_SYNC_BLSECURITY_H
#define BRENLIB_SYNC_BLSECURITY_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BL_ACCESS_DEFAULT 0u
#define BL_ACCESS_BUILTIN_GROUPS 0xFFFFFFFFu

/* A SECURITY_ATTRIBUTES for the creation call, or null (the object then gets the operating
 * system's default security); null also when sids is null. */
void* BLSecurityAttributesCreate(const BuiltinSidSet* sids, uint32_t access);
/* Frees what BLSecurityAttributesCreate made; does nothing when either argument is null. */
void BLSecurityAttributesFree(const BuiltinSidSet* sids, void* attributes);

#ifdef __cplusplus
}
#endif

#endif

// Security attributes: every object gets the operating system's default security until the
// access-control lists are built here.
#include "brenlib/sync/blsecurity.h"

extern "C" {

void* BLSecurityAttributesCreate(const BuiltinSidSet* sids, uint32_t access) {
    (void)sids;
    (void)access;
    return nullptr;
}

void BLSecurityAttributesFree(const BuiltinSidSet* sids, void* attributes) {
    (void)sids;
    (void)attributes;
}

} // extern "C"

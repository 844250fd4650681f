// Creating an operating-system object under the security attributes built for it, and the
// UTF-16 object name buffer every named create and open fills. Internal, Windows only.
#ifndef BRENLIB_SYNC_SECURED_WIN32_H
#define BRENLIB_SYNC_SECURED_WIN32_H

#include "brenlib/sync/blnamed.h"
#include "brenlib/sync/blsecurity.h"

#include <windows.h>

namespace blsync {

constexpr uint32_t kObjectNameBytes = 512;

struct WideName {
    BLWChar text[kObjectNameBytes / sizeof(BLWChar)];
    // The name for the system call: none for an unnamed object.
    LPCWSTR For(const char* callerName) const {
        return callerName != nullptr ? reinterpret_cast<LPCWSTR>(text) : nullptr;
    }
};

// A record for name (or an unnamed one) with the UTF-16 object name in wide.
template <class Record> Record* BuildRecord(const char* name, WideName& wide, uint32_t kind) {
    return static_cast<Record*>(
        BLObjectRecordCreate(name, wide.text, kObjectNameBytes, sizeof(Record), kind));
}

// Runs create with attributes from the access mask (none before start-up or when they
// cannot be built: the system's default security), and frees them whatever the outcome.
template <class Create> HANDLE CreateSecured(uint32_t access, Create create) {
    const BuiltinSidSet* sids = BLCoreBuiltinSids();
    void* attributes = BLSecurityAttributesCreate(sids, access);
    HANDLE handle = create(static_cast<SECURITY_ATTRIBUTES*>(attributes));
    BLSecurityAttributesFree(sids, attributes);
    return handle;
}

} // namespace blsync

#endif

// The object-record builder. Records without a name only, until the name digest is in place.
#include "brenlib/sync/blnamed.h"

#include <cstring>

extern "C" void* BLObjectRecordCreate(const char* name, BLWChar* wideName, uint32_t wideSize,
                                      uint32_t headerSize, uint32_t kind) {
    (void)wideName;
    (void)wideSize;
    if (name != nullptr || headerSize < sizeof(uint32_t) + sizeof(char*)) {
        return nullptr;
    }
    void* record = BLMemAlloc(headerSize);
    if (record != nullptr) {
        std::memset(record, 0, headerSize);
        std::memcpy(record, &kind, sizeof kind);
    }
    return record;
}

// Names of the status codes and kind tags, for messages and tests.
#include "brenlib/core/blcore.h"

namespace {

struct StatusName {
    BLStatus value;
    const char* name;
};

#define BL_STATUS_NAME(name, value, meaning) {name, #name},
constexpr StatusName kStatusNames[] = {BL_STATUS_CODES(BL_STATUS_NAME)};
#undef BL_STATUS_NAME

constexpr const char* kKindNames[] = {"BL_KIND_LIBRARY", "BL_KIND_MUTEX", "BL_KIND_SEMAPHORE",
                                      "BL_KIND_SHMEM",   "BL_KIND_EVENT", "BL_KIND_RWLOCK"};

} // namespace

extern "C" const char* BLStatusName(BLStatus status) {
    for (const StatusName& entry : kStatusNames) {
        if (entry.value == status) {
            return entry.name;
        }
    }
    return nullptr;
}

extern "C" const char* BLKindName(uint32_t kind) {
    return kind < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[kind] : nullptr;
}

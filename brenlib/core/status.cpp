// Names of the status codes and kind tags, for messages and tests.
#include "brenlib/core/blcore.h"

namespace {

struct StatusName {
    BLStatus value;
    const char* name;
};

#define BL_NAME(code)                                                                              \
    { code, #code }
constexpr StatusName kStatusNames[] = {
    BL_NAME(BLS_OK),
    BL_NAME(BLS_FAILED),
    BL_NAME(BLS_NOT_APPLICABLE),
    BL_NAME(BLS_BAD_ARGUMENT),
    BL_NAME(BLS_TIMEOUT),
    BL_NAME(BLS_CREATE_FAILED),
    BL_NAME(BLS_CWD_RESTORE_FAILED),
    BL_NAME(BLS_BUFFER_TOO_SMALL),
    BL_NAME(BLS_NOT_STARTED),
    BL_NAME(BLS_WRITE_ERROR),
    BL_NAME(BLS_NOT_FOUND),
    BL_NAME(BLS_BAD_STATE),
    BL_NAME(BLS_EXISTS),
    BL_NAME(BLS_OPEN_FAILED),
    BL_NAME(BLS_BAD_FORMAT),
    BL_NAME(BLS_NO_SECTION),
    BL_NAME(BLS_NO_KEY),
    BL_NAME(BLS_BAD_VALUE),
    BL_NAME(BLS_REMOVE_FAILED),
    BL_NAME(BLS_INVALID_PARAM),
    BL_NAME(BLS_NO_RESOURCE),
    BL_NAME(BLS_OVERFLOW),
    BL_NAME(BLS_UNDERFLOW),
};

constexpr const char* kKindNames[] = {"BL_KIND_LIBRARY", "BL_KIND_MUTEX", "BL_KIND_SEMAPHORE",
                                      "BL_KIND_SHMEM",   "BL_KIND_EVENT", "BL_KIND_RWLOCK"};
#undef BL_NAME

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

// Names of the status codes and kind tags, for messages and tests.
#include "brenlib/core/blcore.h"

namespace {

// Turns status codes and kind tags into their identifier text by scanning two constant tables.
// Both are generated from the lists in blcore.h, so a code added there gets its name here without
// an edit.
struct StatusName {
    BLStatus value;
    const char* name;
};

// Stringising yields pairs such as {BLS_OK, "BLS_OK"}.
#define BL_STATUS_NAME(name, value, meaning) {name, #name},
constexpr StatusName kStatusNames[] = {BL_STATUS_CODES(BL_STATUS_NAME)};
#undef BL_STATUS_NAME

struct KindName {
    uint32_t value;
    const char* name;
};

#define BL_KIND_NAME(name, value) {name, #name},
constexpr KindName kKindNames[] = {BL_KIND_TAGS(BL_KIND_NAME)};
#undef BL_KIND_NAME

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
    for (const KindName& entry : kKindNames) {
        if (entry.value == kind) {
            return entry.name;
        }
    }
    return nullptr;
}

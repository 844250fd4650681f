// The native build has no socket library, so it offers no IPv4 conversion.
#include "brenlib/convert/convert_internal.h"

namespace blconvert {

BLStatus TextToIPv4(const char*, uint32_t*) {
    return BLS_NOT_APPLICABLE;
}

BLStatus IPv4ToText(uint32_t, char*, uint32_t*) {
    return BLS_NOT_APPLICABLE;
}

} // namespace blconvert

// IPv4 addresses through the network helpers, which own the socket library.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/net/blnet.h"

namespace blconvert {

BLStatus TextToIPv4(const char* text, uint32_t* address) {
    return BLNetTextToIPv4(text, address);
}

BLStatus IPv4ToText(uint32_t address, char* out, uint32_t* size) {
    return BLNetIPv4ToText(address, out, size);
}

} // namespace blconvert

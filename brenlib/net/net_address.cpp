// The IPv6 address-range tests and the counted arrays every address listing fills.
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_internal.h"

namespace {

// The top ten bits of fe80::/10 and fec0::/10 differ only in the second byte's top two bits.
uint16_t InRangeOfTen(const uint8_t* address, uint8_t secondTopBits) {
    if (address == nullptr) {
        return 0;
    }
    return (address[0] == 0xFE && (address[1] & 0xC0) == secondTopBits) ? 1 : 0;
}

} // namespace

extern "C" {

uint16_t BLNetIsIPv6LinkLocal(const uint8_t* address) {
    return InRangeOfTen(address, 0x80);
}

uint16_t BLNetIsIPv6SiteLocal(const uint8_t* address) {
    return InRangeOfTen(address, 0xC0);
}

} // extern "C"

namespace blnet {

IPv6Group GroupOf(const uint8_t* address) {
    if (BLNetIsIPv6SiteLocal(address)) {
        return IPv6Group::SiteLocal;
    }
    if (BLNetIsIPv6LinkLocal(address)) {
        return IPv6Group::LinkLocal;
    }
    return IPv6Group::Global;
}

bool ClaimSlot(CountedArray* array, uint32_t* index) {
    const uint32_t at = array->number++;
    if (!array->hasArray) {
        return false;
    }
    if (at >= array->capacity) {
        array->overflowed = true;
        return false;
    }
    *index = at;
    return true;
}

void CountWithoutWriting(CountedArray* array, uint32_t n) {
    array->number += n;
    if (array->hasArray && array->number > array->capacity) {
        array->overflowed = true;
    }
}

BLStatus ArrayStatus(const CountedArray& array) {
    return array.overflowed ? BLS_BUFFER_TOO_SMALL : BLS_OK;
}

} // namespace blnet

static_assert(sizeof(BLNetIPv4Slot) == 16, "slots lie back to back, 16 bytes each");
static_assert(sizeof(BLNetAddressEntry) == 260, "entries lie back to back, 260 bytes each");

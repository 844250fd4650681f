// Conversions between address text and address bytes through the socket library.
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_win32.h"
#include "brenlib/text/bltext.h"

#include <ws2tcpip.h>

#include <string.h>

namespace {

// Address family and byte length of a kind; false for a kind that is neither.
bool KindShape(uint32_t kind, int* family, uint32_t* length) {
    if (kind == BL_NET_IPV4) {
        *family = AF_INET;
        *length = 4;
        return true;
    }
    if (kind == BL_NET_IPV6) {
        *family = AF_INET6;
        *length = 16;
        return true;
    }
    return false;
}

BLStatus TextToIPv4(const char* text, uint32_t* address) {
    char* copy = BLStrDup(text);
    if (copy == nullptr) {
        return BLS_NO_RESOURCE;
    }
    blnet::RewriteOctets(copy);
    const uint32_t value = inet_addr(copy);
    BLMemFree(copy);
    if (value == INADDR_NONE) {
        // The failure value is also the all-ones address, which only its spellings can tell.
        if (!blnet::IsAllOnesSpelling(text)) {
            return BLS_FAILED;
        }
    }
    *address = value;
    return BLS_OK;
}

BLStatus IPv4ToText(uint32_t address, char* buffer, uint32_t* size) {
    in_addr value;
    value.s_addr = address;
    const char* text = inet_ntoa(value);
    return text != nullptr ? blnet::PutText(text, buffer, size) : BLS_FAILED;
}

const uint8_t* AddressBytes(const sockaddr_storage& storage, int family) {
    if (family == AF_INET) {
        return reinterpret_cast<const uint8_t*>(
            &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr);
    }
    return reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr.s6_addr;
}

// A parse failure as a status; the all-ones IPv4 text is an address even where the system
// refuses it.
BLStatus ParseFailure(uint32_t kind, const char* text, sockaddr_storage* storage) {
    const uint32_t error = WSAGetLastError();
    if (error == blnet::kErrorInvalid && kind == BL_NET_IPV4 &&
        blnet::EqualsFolded(text, blnet::kAllOnesDotted)) {
        reinterpret_cast<sockaddr_in*>(storage)->sin_addr.s_addr = INADDR_NONE;
        return BLS_OK;
    }
    return blnet::StatusForError(error);
}

BLStatus TextToAddress(uint32_t kind, const char* text, uint8_t* address, uint32_t* size) {
    int family = 0;
    uint32_t length = 0;
    if (!KindShape(kind, &family, &length)) {
        return BLS_INVALID_PARAM;
    }
    sockaddr_storage storage;
    memset(&storage, 0, sizeof storage);
    INT storageLength = sizeof storage;
    // The socket library takes the text as writable but does not write it.
    if (WSAStringToAddressA(const_cast<char*>(text), family, nullptr,
                            reinterpret_cast<sockaddr*>(&storage), &storageLength) != 0) {
        const BLStatus status = ParseFailure(kind, text, &storage);
        if (status != BLS_OK) {
            return status;
        }
    }
    if (*size < length) {
        return BLS_BUFFER_TOO_SMALL;
    }
    memcpy(address, AddressBytes(storage, family), length);
    *size = length;
    return BLS_OK;
}

// The socket address of the bytes, port, flow information and scope 0; its length in bytes.
int BuildSocketAddress(int family, const uint8_t* address, sockaddr_storage* storage) {
    memset(storage, 0, sizeof *storage);
    if (family == AF_INET) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(storage);
        ipv4->sin_family = AF_INET;
        memcpy(&ipv4->sin_addr, address, 4);
        return sizeof *ipv4;
    }
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(storage);
    ipv6->sin6_family = AF_INET6;
    memcpy(ipv6->sin6_addr.s6_addr, address, 16);
    return sizeof *ipv6;
}

BLStatus AddressToText(uint32_t kind, const uint8_t* address, uint32_t length, char* buffer,
                       uint32_t* size) {
    int family = 0;
    uint32_t kindLength = 0;
    if (!KindShape(kind, &family, &kindLength) || length != kindLength) {
        return BLS_INVALID_PARAM;
    }
    sockaddr_storage storage;
    const int storageLength = BuildSocketAddress(family, address, &storage);
    DWORD textLength = *size;
    if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&storage), storageLength, nullptr, buffer,
                            &textLength) == 0) {
        *size = textLength;
        return BLS_OK;
    }
    const uint32_t error = WSAGetLastError();
    if (error == blnet::kErrorFault) {
        // Only a buffer that was too small makes the system report the length it needs.
        return textLength != *size ? BLS_BUFFER_TOO_SMALL : BLS_INVALID_PARAM;
    }
    return blnet::StatusForError(error);
}

} // namespace

extern "C" {

BLStatus BLNetTextToIPv4(const char* text, uint32_t* address) {
    if (text == nullptr || address == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return TextToIPv4(text, address); });
}

BLStatus BLNetIPv4ToText(uint32_t address, char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return IPv4ToText(address, buffer, size); });
}

BLStatus BLNetTextToAddress(uint32_t kind, const char* text, uint8_t* address, uint32_t* size) {
    if (text == nullptr || address == nullptr || size == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return TextToAddress(kind, text, address, size); });
}

BLStatus BLNetAddressToText(uint32_t kind, const uint8_t* address, uint32_t length, char* buffer,
                            uint32_t* size) {
    if (address == nullptr || buffer == nullptr || size == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets(
        [&] { return AddressToText(kind, address, length, buffer, size); });
}

} // extern "C"

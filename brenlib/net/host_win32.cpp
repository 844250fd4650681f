// The machine's names and name resolution: host name, its UTF-16 form, the domain, and the IPv4
// addresses a name resolves to.
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_win32.h"
#include "brenlib/text/bltext.h"

#include <string.h>

namespace {

constexpr uint32_t kHostNameScratch = 64;

// The computer name is the fall-back for a host name the socket library cannot give (one too
// long for the buffer, or no network name at all). Its too-small answer reports the size needed.
BLStatus ComputerNameInto(char* buffer, uint32_t* size) {
    DWORD length = *size;
    if (blnet::Os().getComputerName(buffer, &length)) {
        return BLS_OK;
    }
    const BLStatus status = blnet::StatusForError(GetLastError());
    if (status == BLS_BUFFER_TOO_SMALL) {
        *size = length;
        return status;
    }
    return BLS_FAILED;
}

BLStatus HostNameInto(char* buffer, uint32_t* size) {
    const uint32_t capacity = *size;
    if (capacity > 0) {
        buffer[0] = '\0';
    }
    if (blnet::Os().getHostName(buffer, blnet::ClampToInt(capacity)) != 0) {
        const BLStatus status = ComputerNameInto(buffer, size);
        if (status != BLS_OK) {
            return status;
        }
    }
    if (capacity == 0) {
        return BLS_BUFFER_TOO_SMALL; // no system gives a name without room for its terminator
    }
    // Terminated at the capacity the caller gave, not at a length a system call wrote back.
    buffer[capacity - 1] = '\0';
    *size = static_cast<uint32_t>(strnlen(buffer, capacity) + 1);
    return BLS_OK;
}

void PutDotted(in_addr address, BLNetIPv4Slot* slot) {
    const char* text = inet_ntoa(address);
    strncpy(slot->text, text != nullptr ? text : "", sizeof slot->text - 1);
    slot->text[sizeof slot->text - 1] = '\0';
}

void AppendAddress(blnet::CountedArray* array, BLNetIPv4Slot* slots, in_addr address) {
    uint32_t index = 0;
    if (blnet::ClaimSlot(array, &index)) {
        PutDotted(address, &slots[index]);
    }
}

void AppendResolved(const hostent* host, blnet::CountedArray* array, BLNetIPv4Slot* slots) {
    if (host->h_addrtype != AF_INET || host->h_length != 4) {
        return;
    }
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        in_addr address;
        memcpy(&address, *entry, sizeof address);
        AppendAddress(array, slots, address);
    }
}

BLStatus ResolveInto(const char* name, uint32_t* count, BLNetIPv4Slot* slots) {
    blnet::CountedArray array = {*count, 0, slots != nullptr, false};
    const hostent* host = blnet::Os().getHostByName(name);
    if (host != nullptr) {
        AppendResolved(host, &array, slots);
    } else {
        // A null name means the local host to the resolver; there is no text to read then.
        in_addr address;
        address.s_addr = name != nullptr ? inet_addr(name) : INADDR_NONE;
        if (address.s_addr == INADDR_NONE) {
            return BLS_FAILED;
        }
        AppendAddress(&array, slots, address);
    }
    *count = array.number;
    return blnet::ArrayStatus(array);
}

BLStatus DomainInto(char* buffer, uint32_t* size) {
    char* host = static_cast<char*>(BLMemAlloc(kHostNameScratch));
    if (host == nullptr) {
        return BLS_NO_RESOURCE;
    }
    uint32_t hostSize = kHostNameScratch;
    BLStatus status = BLNetGetHostName(host, &hostSize);
    if (status == BLS_OK) {
        const hostent* resolved = blnet::Os().getHostByName(host);
        status = resolved != nullptr
                     ? blnet::PutText(blnet::DomainOf(resolved->h_name), buffer, size)
                     : BLS_FAILED;
    }
    BLMemFree(host);
    return status;
}

} // namespace

extern "C" {

BLStatus BLNetGetHostName(char* buffer, uint32_t* size) {
    if (buffer == nullptr || size == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return HostNameInto(buffer, size); });
}

BLStatus BLNetGetHostNameW(BLWChar* buffer, uint32_t* size) {
    if (size == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    char name[kHostNameScratch];
    uint32_t nameSize = sizeof name;
    const BLStatus status = BLNetGetHostName(name, &nameSize);
    if (status != BLS_OK) {
        return status;
    }
    return BLUtf8ToWide(buffer, size, name);
}

BLStatus BLNetGetDomainName(char* buffer, uint32_t* size) {
    if (size == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return DomainInto(buffer, size); });
}

BLStatus BLNetResolveIPv4(const char* name, uint32_t* count, BLNetIPv4Slot* slots) {
    if (count == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return ResolveInto(name, count, slots); });
}

} // extern "C"

// The machine's own addresses: the IPv4 addresses of its host name and the IPv6 addresses of its
// adapters, from the IP helper library loaded at run time.
#include "brenlib/net/blnet.h"
#include "brenlib/net/net_win32.h"

#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <atomic>
#include <string.h>

namespace {

using GetAdaptersAddressesFn = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);

// Skip anycast, multicast and DNS-server addresses and friendly names; include prefixes.
constexpr ULONG kAdapterFlags = 0x3E;
// These match the IfType field of the adapter records, where Windows names them
// IF_TYPE_ETHERNET_CSMACD and IF_TYPE_IEEE80211.
constexpr DWORD kTypeEthernet = 6;
constexpr DWORD kTypeWireless = 71;
constexpr uint32_t kHostNameScratch = 64;

// Grows only; concurrent queries may each raise it.
std::atomic<uint32_t> g_adapterBufferSize{4096};

// A failed exchange reloads current, so the loop ends either with asked stored or with a value at
// least as large stored by another thread. With 4096 remembered and 9000 asked, 9000 is stored
// unless someone has meanwhile stored, say, 12000. Relaxed order is enough because the number
// guards no other data.
void RememberAdapterBufferSize(uint32_t asked) {
    uint32_t current = g_adapterBufferSize.load(std::memory_order_relaxed);
    while (asked > current &&
           !g_adapterBufferSize.compare_exchange_weak(current, asked, std::memory_order_relaxed)) {
    }
}

// One IPv6 address found on an adapter, as a resolver record with the socket address behind it.
struct AdapterNode {
    // Must stay the first member: ai_next points at the info of the next node, and NextNode casts
    // that pointer straight back to the whole node.
    ADDRINFOA info;
    SOCKADDR_IN6 address;
};

AdapterNode* NextNode(const AdapterNode* node) {
    return reinterpret_cast<AdapterNode*>(node->info.ai_next);
}

// The link is read before the node is freed, since it lives inside the node. An empty list is
// accepted.
void FreeNodes(AdapterNode* node) {
    while (node != nullptr) {
        AdapterNode* next = NextNode(node);
        BLMemFree(node);
        node = next;
    }
}

// The node's ai_addr points into the node itself, so a node must be linked by pointer and never
// copied by value.
AdapterNode* NewNode(const IN6_ADDR& bytes) {
    auto* node = static_cast<AdapterNode*>(BLMemAlloc(sizeof(AdapterNode)));
    if (node == nullptr) {
        return nullptr;
    }
    // Clearing also leaves ai_next null, which is what ends the list when this node is the last.
    memset(node, 0, sizeof *node);
    node->address.sin6_family = AF_INET6;
    node->address.sin6_addr = bytes;
    node->info.ai_family = AF_INET6;
    node->info.ai_addrlen = sizeof node->address;
    node->info.ai_addr = reinterpret_cast<sockaddr*>(&node->address);
    return node;
}

// Appends in the order found; a node that cannot be allocated is left out.
struct NodeList {
    AdapterNode* head;
    AdapterNode* tail;
};

// A null tail means an empty list, and only then is head set. When the allocation fails both ends
// stay as they were, so the list is still well formed and later addresses can be appended.
void AppendNode(NodeList* list, const IN6_ADDR& bytes) {
    AdapterNode* node = NewNode(bytes);
    if (node == nullptr) {
        return;
    }
    if (list->tail != nullptr) {
        list->tail->info.ai_next = &node->info;
    } else {
        list->head = node;
    }
    list->tail = node;
}

bool IsListedAdapter(const IP_ADAPTER_ADDRESSES* adapter) {
    return (adapter->IfType == kTypeEthernet || adapter->IfType == kTypeWireless) &&
           adapter->OperStatus == IfOperStatusUp;
}

// Each address is copied by value into its node, so the list stays valid after ListWith frees the
// adapter buffer. One adapter can contribute several nodes.
void CollectNodes(const IP_ADAPTER_ADDRESSES* adapters, NodeList* list) {
    for (const IP_ADAPTER_ADDRESSES* adapter = adapters; adapter != nullptr;
         adapter = adapter->Next) {
        if (!IsListedAdapter(adapter)) {
            continue;
        }
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
             unicast != nullptr; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address != nullptr && address->sa_family == AF_INET6) {
                AppendNode(list, reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
            }
        }
    }
}

// The size goes in as the bytes offered and, on an overflow answer, comes back as the bytes
// needed; QueryAdapters relies on this for its second try.
ULONG QueryInto(GetAdaptersAddressesFn query, IP_ADAPTER_ADDRESSES* buffer, ULONG* size) {
    return query(AF_INET6, kAdapterFlags, nullptr, buffer, size);
}

// The adapters' records in a buffer of ours (null with BLS_OK when there are none); a buffer too
// small for the first query is replaced once by one of the size the system asks for.
BLStatus QueryAdapters(GetAdaptersAddressesFn query, IP_ADAPTER_ADDRESSES** adapters) {
    *adapters = nullptr;
    ULONG size = g_adapterBufferSize.load(std::memory_order_relaxed);
    auto* buffer = static_cast<IP_ADAPTER_ADDRESSES*>(BLMemAlloc(size));
    if (buffer == nullptr) {
        return BLS_NO_RESOURCE;
    }
    ULONG result = QueryInto(query, buffer, &size);
    // If 4096 bytes are offered and the system asks for 9000, 9000 is remembered for later queries
    // and used for one retry here. Should the adapters grow again in between, the second overflow
    // is not retried and ends as BLS_FAILED.
    if (result == blnet::kErrorBufferOverflow) {
        BLMemFree(buffer);
        RememberAdapterBufferSize(size);
        buffer = static_cast<IP_ADAPTER_ADDRESSES*>(BLMemAlloc(size));
        if (buffer == nullptr) {
            return BLS_NO_RESOURCE;
        }
        result = QueryInto(query, buffer, &size);
    }
    // On success the buffer passes to the caller, who releases it with BLMemFree; on every other
    // path it is freed here and *adapters stays null.
    if (result == ERROR_SUCCESS) {
        *adapters = buffer;
        return BLS_OK;
    }
    BLMemFree(buffer);
    return result == blnet::kErrorNoData ? BLS_OK : BLS_FAILED;
}

// Writes *nodes only when there are records to walk, so the null set by ListAdapterAddresses
// stands for both a failure and an empty answer.
BLStatus ListWith(GetAdaptersAddressesFn query, AdapterNode** nodes) {
    IP_ADAPTER_ADDRESSES* adapters = nullptr;
    const BLStatus status = QueryAdapters(query, &adapters);
    if (status == BLS_OK && adapters != nullptr) {
        NodeList list = {nullptr, nullptr};
        CollectNodes(adapters, &list);
        *nodes = list.head;
    }
    BLMemFree(adapters);
    return status;
}

// The unicast IPv6 addresses of the Ethernet and wireless adapters that are up, in the order
// the system lists them. A system without the query has none.
BLStatus ListAdapterAddresses(AdapterNode** nodes) {
    *nodes = nullptr;
    HMODULE library = blnet::Os().loadLibrary("iphlpapi.dll");
    if (library == nullptr) {
        return BLS_FAILED;
    }
    auto query = reinterpret_cast<GetAdaptersAddressesFn>(
        reinterpret_cast<void*>(blnet::Os().getProcAddress(library, "GetAdaptersAddresses")));
    // A library that loads but lacks the function gives BLS_OK with an empty list, while a library
    // that does not load is a failure.
    const BLStatus status = query != nullptr ? ListWith(query, nodes) : BLS_OK;
    // Only after ListWith has returned, because query points into the library's code. The nodes
    // are our own allocations and outlive it.
    blnet::Os().freeLibrary(library);
    return status;
}

void WriteEntry(BLNetAddressEntry* entry, uint16_t kind, const char* text) {
    entry->kind = kind;
    entry->reserved = 0;
    // strncpy fills the rest of the field with zeros after a short text, so no earlier bytes of
    // the caller's array remain behind it. A longer text is cut and terminated by the next line.
    strncpy(entry->text, text, sizeof entry->text - 1);
    entry->text[sizeof entry->text - 1] = '\0';
}

void AppendIPv4Texts(blnet::CountedArray* array, BLNetAddressEntry* entries,
                     const BLNetIPv4Slot* slots, uint32_t found) {
    for (uint32_t i = 0; i < found; ++i) {
        uint32_t index = 0;
        if (blnet::ClaimSlot(array, &index)) {
            WriteEntry(&entries[index], BL_NET_IPV4, slots[i].text);
        }
    }
}

// Scratch slots for as many addresses as the caller has entries; at least one, so that a
// zero-capacity array still resolves and counts.
BLNetIPv4Slot* NewSlots(uint32_t capacity) {
    const size_t slots = capacity > 0 ? capacity : 1;
    // Keeps the multiplication from wrapping where size_t has 32 bits: at 16 bytes a slot,
    // 0x10000000 slots would come to 0 bytes.
    if (slots > SIZE_MAX / sizeof(BLNetIPv4Slot)) {
        return nullptr;
    }
    return static_cast<BLNetIPv4Slot*>(BLMemAlloc(slots * sizeof(BLNetIPv4Slot)));
}

// Runs inside the socket bracket of BLNetGetLocalAddresses, and the two public calls below open
// their own. That nests correctly because Winsock counts starts and wants one cleanup for each.
BLStatus AppendIPv4Phase(blnet::CountedArray* array, BLNetAddressEntry* entries) {
    char host[kHostNameScratch];
    uint32_t hostSize = sizeof host;
    BLStatus status = BLNetGetHostName(host, &hostSize);
    if (status != BLS_OK) {
        return status;
    }
    BLNetIPv4Slot* slots = nullptr;
    if (entries != nullptr) {
        slots = NewSlots(array->capacity);
        if (slots == nullptr) {
            return BLS_NO_RESOURCE;
        }
    }
    // Goes in as the capacity and comes back as the total number of addresses, also when they did
    // not all fit.
    uint32_t found = array->capacity;
    status = BLNetResolveIPv4(host, &found, slots);
    // With room for 2 entries and 3 addresses, the resolver answers BLS_BUFFER_TOO_SMALL and found
    // is 3. No IPv4 entry is written then, but all 3 are counted and the array is marked
    // overflowed. The status turns back to BLS_OK so that the IPv6 phase still adds its count;
    // ArrayStatus reports the overflow at the end.
    if (status == BLS_OK && entries != nullptr) {
        AppendIPv4Texts(array, entries, slots, found);
    } else if (status == BLS_OK || status == BLS_BUFFER_TOO_SMALL) {
        blnet::CountWithoutWriting(array, found);
        status = BLS_OK;
    }
    BLMemFree(slots);
    return status;
}

void AppendIPv6Entry(blnet::CountedArray* array, BLNetAddressEntry* entries,
                     const AdapterNode* node) {
    uint32_t index = 0;
    if (!blnet::ClaimSlot(array, &index)) {
        return;
    }
    BLNetAddressEntry* entry = &entries[index];
    // Sets the kind and clears the text before the conversion writes into it. If the conversion
    // fails, the entry stays counted, with an empty text.
    WriteEntry(entry, BL_NET_IPV6, "");
    uint32_t size = sizeof entry->text;
    if (BLNetAddressToText(BL_NET_IPV6, node->address.sin6_addr.s6_addr, 16, entry->text, &size) !=
        BLS_OK) {
        entry->text[0] = '\0';
    }
}

BLStatus AppendIPv6Phase(blnet::CountedArray* array, BLNetAddressEntry* entries) {
    AdapterNode* nodes = nullptr;
    const BLStatus status = ListAdapterAddresses(&nodes);
    if (status != BLS_OK) {
        return status;
    }
    // One pass over the list per group gives the order global, site-local, link-local while
    // keeping the system's order within each. For example fe80::1, 2001:db8::1, fec0::5 are listed
    // as 2001:db8::1, fec0::5, fe80::1.
    for (int group = 0; group < blnet::kIPv6GroupCount; ++group) {
        for (const AdapterNode* node = nodes; node != nullptr; node = NextNode(node)) {
            if (static_cast<int>(blnet::GroupOf(node->address.sin6_addr.s6_addr)) == group) {
                AppendIPv6Entry(array, entries, node);
            }
        }
    }
    FreeNodes(nodes);
    return BLS_OK;
}

BLStatus LocalAddresses(uint32_t kind, uint32_t* count, BLNetAddressEntry* entries) {
    if (kind != BL_NET_ANY && kind != BL_NET_IPV4 && kind != BL_NET_IPV6) {
        return BLS_INVALID_PARAM;
    }
    // Both phases append to this one array, so IPv6 entries follow the IPv4 ones. With 2 IPv4 and
    // 3 IPv6 addresses and room for 4, four entries are written, *count becomes 5 and the answer
    // is BLS_BUFFER_TOO_SMALL. If a phase fails, *count keeps the caller's value, though entries
    // may already have been written.
    blnet::CountedArray array = {*count, 0, entries != nullptr, false};
    if (kind != BL_NET_IPV6) {
        const BLStatus status = AppendIPv4Phase(&array, entries);
        if (status != BLS_OK) {
            return status;
        }
    }
    if (kind != BL_NET_IPV4) {
        const BLStatus status = AppendIPv6Phase(&array, entries);
        if (status != BLS_OK) {
            return status;
        }
    }
    *count = array.number;
    return blnet::ArrayStatus(array);
}

} // namespace

extern "C" {

uint32_t BLNetAdapterBufferSize(void) {
    return g_adapterBufferSize.load(std::memory_order_relaxed);
}

// Null entries ask for the count alone, and the value passed in *count then limits nothing.
BLStatus BLNetGetLocalAddresses(uint32_t kind, uint32_t* count, BLNetAddressEntry* entries) {
    if (count == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    return blnet::RunWithSockets([&] { return LocalAddresses(kind, count, entries); });
}

} // extern "C"

// The machine's address lists: against the real socket and IP helper libraries, and against a
// fixed adapter list where the order, the filters and the buffer handling must show.
#include "brenlib/net/tests/net_fakes.h"
#include "tests/support/fault_injection.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::NetTest;

// An entry copied out of the library's fixed-size record, so that whole lists can be compared with
// one EXPECT_EQ, order included.
struct Listed {
    uint16_t kind;
    std::string text;
    bool operator==(const Listed&) const = default;
};

// Lets gtest print a differing list readably, such as 2:fe80::1 for an IPv6 entry.
std::ostream& operator<<(std::ostream& out, const Listed& entry) {
    return out << entry.kind << ":" << entry.text;
}

// Takes only entries the library has written: the reserved field is checked to be zero, and the
// text is read up to its terminator, so an entry still holding a fill pattern fails here.
std::vector<Listed> Entries(const BLNetAddressEntry* entries, uint32_t count) {
    std::vector<Listed> listed;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(0, entries[i].reserved);
        listed.push_back({entries[i].kind, entries[i].text});
    }
    return listed;
}

// The whole list of a kind: counted first, then fetched into an array of exactly that size.
std::vector<Listed> ListAll(uint32_t kind) {
    uint32_t count = 0;
    EXPECT_EQ(BLS_OK, BLNetGetLocalAddresses(kind, &count, nullptr));
    // The extra element keeps data() from being null when the list is empty, since a null array
    // would turn the second call into another count. It is not offered to the library: the
    // capacity passed is the exact count.
    std::vector<BLNetAddressEntry> entries(count + 1);
    uint32_t filled = count;
    EXPECT_EQ(BLS_OK, BLNetGetLocalAddresses(kind, &filled, entries.data()));
    EXPECT_EQ(count, filled);
    return Entries(entries.data(), filled);
}

// ---- A fixed adapter list in place of the system's ----

struct FakeAdapter {
    DWORD type;
    IF_OPER_STATUS status;
    std::vector<std::string> addresses; // IPv6 text, or dotted IPv4
};

// The records link to each other by pointer: adapters to unicast entries, and those to socket
// addresses. None of the three vectors may reallocate once UseAdapters has begun linking, and the
// store must stay unchanged while a helper walks the list.
struct AdapterStore {
    std::vector<IP_ADAPTER_ADDRESSES> adapters;
    std::vector<IP_ADAPTER_UNICAST_ADDRESS> unicast;
    std::vector<SOCKADDR_STORAGE> sockets;
};

inline AdapterStore g_store;
inline ULONG g_required = 0;         // bytes the fake query asks for
inline std::vector<ULONG> g_results; // answers after the size check, in turn; empty: success
// The buffer size of each query in turn, including those refused as too small.
inline std::vector<ULONG> g_sizesOffered;
inline int g_loads = 0;
inline int g_frees = 0;
inline bool g_loadFails = false;
inline bool g_queryMissing = false;

// A colon in the text selects IPv6. The conversion needs the socket library started, which
// UseAdapters does around its calls.
SOCKADDR_STORAGE SocketAddress(const std::string& text) {
    SOCKADDR_STORAGE storage = {};
    INT length = sizeof storage;
    const int family = text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    EXPECT_EQ(0, WSAStringToAddressA(const_cast<char*>(text.c_str()), family, nullptr,
                                     reinterpret_cast<sockaddr*>(&storage), &length));
    if (family == AF_INET6) {
        // Formatted together with its scope, fe80::1 would come out as fe80::1%4. The expected
        // lists hold the bare text, so the helper has to leave the scope out.
        reinterpret_cast<sockaddr_in6*>(&storage)->sin6_scope_id = 4; // as the system gives
    }
    return storage;
}

// Builds the linked list the system would return. It starts the socket library directly and not
// through the call table, so the fixture's count of starts and cleanups is unaffected.
void UseAdapters(const std::vector<FakeAdapter>& adapters) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    size_t addressCount = 0;
    for (const FakeAdapter& adapter : adapters) {
        addressCount += adapter.addresses.size();
    }
    g_store.adapters.assign(adapters.size(), IP_ADAPTER_ADDRESSES{});
    g_store.unicast.assign(addressCount, IP_ADAPTER_UNICAST_ADDRESS{});
    g_store.sockets.clear();
    // Pointers to the elements are taken while the loop still appends, so the room for all of them
    // must be there first; a reallocation would leave earlier entries pointing at freed memory.
    g_store.sockets.reserve(addressCount);
    size_t next = 0;
    for (size_t i = 0; i < adapters.size(); ++i) {
        IP_ADAPTER_ADDRESSES& record = g_store.adapters[i];
        record.Length = sizeof record;
        record.IfType = adapters[i].type;
        record.OperStatus = adapters[i].status;
        record.Next = i + 1 < adapters.size() ? &g_store.adapters[i + 1] : nullptr;
        IP_ADAPTER_UNICAST_ADDRESS* previous = nullptr;
        for (const std::string& text : adapters[i].addresses) {
            g_store.sockets.push_back(SocketAddress(text));
            // The index runs on across adapters, so each gets a consecutive stretch. With the
            // fixture's 4, 1, 1, 3 and 1 addresses, the first adapter takes entries 0 to 3 and the
            // fourth takes 6 to 8.
            IP_ADAPTER_UNICAST_ADDRESS& unicast = g_store.unicast[next++];
            unicast.Address.lpSockaddr = reinterpret_cast<sockaddr*>(&g_store.sockets.back());
            unicast.Address.iSockaddrLength = sizeof(SOCKADDR_STORAGE);
            (previous != nullptr ? previous->Next : record.FirstUnicastAddress) = &unicast;
            previous = &unicast;
        }
    }
    WSACleanup();
}

ULONG WINAPI FakeGetAdaptersAddresses(ULONG family, ULONG flags, PVOID,
                                      PIP_ADAPTER_ADDRESSES buffer, PULONG size) {
    // The query is for IPv6 alone, as the IPv4 part of the list comes from resolving the host
    // name.
    EXPECT_EQ(static_cast<ULONG>(AF_INET6), family);
    EXPECT_EQ(0x3Eu, flags);
    g_sizesOffered.push_back(*size);
    // Never less than one record, because one is copied into the buffer below; a g_required of 0
    // or 100 therefore still demands a full record.
    const ULONG required =
        g_required > sizeof(IP_ADAPTER_ADDRESSES) ? g_required : sizeof(IP_ADAPTER_ADDRESSES);
    if (*size < required) {
        *size = required;
        return ERROR_BUFFER_OVERFLOW;
    }
    // Scripted answers are used up only by queries that passed the size check. A scripted
    // ERROR_SUCCESS goes on to the normal answer.
    if (!g_results.empty()) {
        const ULONG result = g_results.front();
        g_results.erase(g_results.begin());
        if (result != ERROR_SUCCESS) {
            return result;
        }
    }
    if (g_store.adapters.empty()) {
        return ERROR_NO_DATA;
    }
    // Only this record is copied; its Next and unicast pointers still lead into g_store, where the
    // rest of the list is read.
    std::memcpy(buffer, &g_store.adapters[0], sizeof *buffer); // the first record heads the buffer
    return ERROR_SUCCESS;
}

HMODULE WINAPI FakeLoadLibrary(const char* name) {
    EXPECT_STREQ("iphlpapi.dll", name);
    if (g_loadFails) {
        return nullptr;
    }
    // Counted after the failure exit, since a load that failed has nothing to free and would upset
    // the balance in TearDown.
    ++g_loads;
    // Any value that is not null will do: the fakes that receive the handle ignore it.
    return reinterpret_cast<HMODULE>(0x1000);
}

FARPROC WINAPI FakeGetProcAddress(HMODULE, const char* name) {
    EXPECT_STREQ("GetAdaptersAddresses", name);
    return g_queryMissing
               ? nullptr
               : reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeGetAdaptersAddresses));
}

BOOL WINAPI FakeFreeLibrary(HMODULE) {
    ++g_frees;
    return TRUE;
}

class FakeAdaptersTest : public NetTest {
protected:
    // The base class goes first, since it starts the service and the socket counters. The fake
    // state is global and outlives a test, so it is reset here before each one.
    void SetUp() override {
        NetTest::SetUp();
        g_required = 0;
        g_results.clear();
        g_sizesOffered.clear();
        g_loads = g_frees = 0;
        g_loadFails = g_queryMissing = false;
        seams_.Override(BLNetOs(), &BLNetOsCalls::loadLibrary, FakeLoadLibrary);
        seams_.Override(BLNetOs(), &BLNetOsCalls::getProcAddress, FakeGetProcAddress);
        seams_.Override(BLNetOs(), &BLNetOsCalls::freeLibrary, FakeFreeLibrary);
        nettest::UseFakeHost(seams_, {true, "fixed", {"192.0.2.10", "198.51.100.20"}});
        UseAdapters({
            {6, IfOperStatusUp, {"fe80::1", "2001:db8::1", "192.0.2.10", "fec0::1"}},
            {24, IfOperStatusUp, {"::1"}},             // loopback
            {6, IfOperStatusDown, {"2001:db8::dead"}}, // down
            {71, IfOperStatusUp, {"fe80::2", "fd00::2", "fec0::2"}},
            {23, IfOperStatusUp, {"2001:db8::77"}}, // a tunnel
        });
    }
    void TearDown() override {
        NetTest::TearDown();
        // Compared after the base class has stopped the service, so the balance covers the stop as
        // well.
        EXPECT_EQ(g_loads, g_frees) << "every load of the library is undone";
    }
};

const std::vector<Listed> kFixedIPv4 = {{1, "192.0.2.10"}, {1, "198.51.100.20"}};
// Grouped first, then in adapter order within each group. fd00::2 counts with the global
// addresses, so it comes ahead of fec0::1 although its adapter is later in the list.
const std::vector<Listed> kFixedIPv6 = {{2, "2001:db8::1"}, {2, "fd00::2"}, {2, "fec0::1"},
                                        {2, "fec0::2"},     {2, "fe80::1"}, {2, "fe80::2"}};

std::vector<Listed> Joined(const std::vector<Listed>& a, const std::vector<Listed>& b) {
    std::vector<Listed> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

TEST_F(FakeAdaptersTest, ListsIPv4ThenGlobalSiteLocalAndLinkLocalIPv6) {
    EXPECT_EQ(kFixedIPv4, ListAll(BL_NET_IPV4));
    EXPECT_EQ(kFixedIPv6, ListAll(BL_NET_IPV6));
    EXPECT_EQ(Joined(kFixedIPv4, kFixedIPv6), ListAll(BL_NET_ANY));
}

TEST_F(FakeAdaptersTest, ArraysRoomyExactAndShort) {
    const std::vector<Listed> all = Joined(kFixedIPv4, kFixedIPv6);
    struct Case {
        uint32_t capacity;
        BLStatus status;
        uint32_t written; // leading entries written
    };
    // The total is 2 IPv4 entries plus 6 IPv6 ones. The IPv4 part is written whole or not at all,
    // while the IPv6 part is filled as far as it goes: with 7 places both IPv4 entries and the
    // first five IPv6 ones are written.
    const Case cases[] = {
        {10, BLS_OK, 8},
        {8, BLS_OK, 8},
        {7, BLS_BUFFER_TOO_SMALL, 7},
        {2, BLS_BUFFER_TOO_SMALL, 2},
        {1, BLS_BUFFER_TOO_SMALL, 0}, // the addresses of the host name did not fit: none written
        {0, BLS_BUFFER_TOO_SMALL, 0},
    };
    for (const Case& c : cases) {
        BLNetAddressEntry entries[10];
        // Makes an untouched kind read 0x5A5A, which the last check of the loop looks for just
        // past the written entries.
        std::memset(entries, 0x5A, sizeof entries);
        uint32_t count = c.capacity;
        EXPECT_EQ(c.status, BLNetGetLocalAddresses(BL_NET_ANY, &count, entries)) << c.capacity;
        EXPECT_EQ(8u, count) << "always the total";
        const std::vector<Listed> expected(all.begin(), all.begin() + c.written);
        EXPECT_EQ(expected, Entries(entries, c.written)) << c.capacity;
        EXPECT_EQ(0x5A5A, entries[c.written].kind) << "nothing past what fits";
    }
}

TEST_F(FakeAdaptersTest, OneShortWithoutIPv6GivesTheFullCount) {
    // With no adapters the fake answers ERROR_NO_DATA. The IPv6 part then finds nothing and
    // succeeds, which must not cover up that the IPv4 part was one place short.
    UseAdapters({});
    BLNetAddressEntry entries[2];
    uint32_t count = 1;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLNetGetLocalAddresses(BL_NET_ANY, &count, entries));
    EXPECT_EQ(2u, count);
}

// A process starts with 4096 bytes; tests in the same process may have raised it since.
TEST_F(FakeAdaptersTest, QueryBufferGrowsToWhatTheSystemAsks) {
    const uint32_t first = BLNetAdapterBufferSize();
    EXPECT_LE(4096u, first);
    // If the size starts at 4096, this asks for 6000. The first query offers 4096 and is refused,
    // the second offers 6000, and the fetching call of ListAll goes straight in with 6000.
    g_required = first + 1904;
    EXPECT_EQ(kFixedIPv6, ListAll(BL_NET_IPV6));
    EXPECT_EQ(g_required, BLNetAdapterBufferSize());
    ASSERT_GE(g_sizesOffered.size(), 2u);
    EXPECT_EQ(first, g_sizesOffered[0]);
    EXPECT_EQ(g_required, g_sizesOffered[1]);

    g_sizesOffered.clear();
    const ULONG grown = g_required;
    // A smaller need must not shrink the remembered size, so a single query with the grown size is
    // expected.
    g_required = 100;
    uint32_t count = 0;
    EXPECT_EQ(BLS_OK, BLNetGetLocalAddresses(BL_NET_IPV6, &count, nullptr));
    EXPECT_EQ((std::vector<ULONG>{grown}), g_sizesOffered) << "the size only grows";
}

TEST_F(FakeAdaptersTest, QueryAndLibraryFailures) {
    struct Case {
        const char* what;
        bool loadFails;
        bool queryMissing;
        std::vector<ULONG> results;
        ULONG required;
        BLStatus status;
        uint32_t count;
    };
    // A value no case produces, so a count the helper left alone differs from one it set to 0.
    const uint32_t kLeft = 77;
    // A system without the query function counts as having no IPv6 addresses, which is a success
    // with 0 entries; a library that does not load is a failure and leaves the count.
    const Case cases[] = {
        {"no data", false, false, {ERROR_NO_DATA}, 0, BLS_OK, 0},
        {"other error", false, false, {ERROR_INVALID_PARAMETER}, 0, BLS_FAILED, kLeft},
        {"library missing", true, false, {}, 0, BLS_FAILED, kLeft},
        {"query missing", false, true, {}, 0, BLS_OK, 0},
    };
    for (const Case& c : cases) {
        g_loadFails = c.loadFails;
        g_queryMissing = c.queryMissing;
        g_results = c.results;
        g_required = c.required;
        uint32_t count = kLeft;
        EXPECT_EQ(c.status, BLNetGetLocalAddresses(BL_NET_IPV6, &count, nullptr)) << c.what;
        EXPECT_EQ(c.count, count) << c.what;
    }
}

TEST_F(FakeAdaptersTest, LargerBufferThatCannotBeHadIsNoResource) {
    g_required = BLNetAdapterBufferSize() + 1;
    uint32_t count = 3;
    // The number ties the test to the helper's order of allocations: a new one ahead of the query
    // buffer would move the failure elsewhere.
    BLMemFailOnce(2); // the first buffer is had, the one of the size asked for is not
    EXPECT_EQ(BLS_NO_RESOURCE, BLNetGetLocalAddresses(BL_NET_IPV6, &count, nullptr));
    BLMemFailOnce(0);
    EXPECT_EQ(3u, count);
    // Without the larger buffer there must be no second query.
    EXPECT_EQ(1u, g_sizesOffered.size());
}

TEST_F(FakeAdaptersTest, SecondTooSmallAnswerIsFailure) {
    g_required = BLNetAdapterBufferSize() + 1;
    // The first query is refused by the size check and does not use this answer. The second has
    // the room asked for and receives it, so the helper must give up there and not keep growing.
    g_results = {ERROR_BUFFER_OVERFLOW};
    uint32_t count = 3;
    EXPECT_EQ(BLS_FAILED, BLNetGetLocalAddresses(BL_NET_IPV6, &count, nullptr));
    EXPECT_EQ(3u, count);
}

TEST_F(FakeAdaptersTest, HostNameThatDoesNotResolveFailsTheIPv4Phase) {
    nettest::UseFakeHost(seams_, {false, "", {}});
    uint32_t count = 5;
    EXPECT_EQ(BLS_FAILED, BLNetGetLocalAddresses(BL_NET_ANY, &count, nullptr));
    EXPECT_EQ(5u, count);
    count = 5;
    // An IPv6 request does not depend on the host name, so the same unresolved host does no harm
    // here.
    EXPECT_EQ(BLS_OK, BLNetGetLocalAddresses(BL_NET_IPV6, &count, nullptr)) << "IPv6 alone";
    EXPECT_EQ(6u, count);
}

TEST_F(FakeAdaptersTest, KindOutsideTheThreeIsRefused) {
    // 3 is the IPv4 and IPv6 kinds, 1 and 2, combined as bits. It is refused too: the kinds are
    // single values, not flags.
    for (uint32_t kind : {3u, 4u, 0xFFFFFFFFu}) {
        uint32_t count = 2;
        EXPECT_EQ(BLS_INVALID_PARAM, BLNetGetLocalAddresses(kind, &count, nullptr)) << kind;
        EXPECT_EQ(2u, count);
    }
}

// The leak checks are the balances in TearDown, which add up the socket starts and library loads
// of all rounds, including those cut short by a failed allocation.
TEST_F(FakeAdaptersTest, AllocationFailuresLeakNothing) {
    BLNetAddressEntry entries[8];
    bltest::ForEachAllocationFailure(
        [&] {
            uint32_t count = 8;
            const BLStatus status = BLNetGetLocalAddresses(BL_NET_ANY, &count, entries);
            EXPECT_TRUE(status == BLS_OK || status == BLS_NO_RESOURCE) << status;
            return status == BLS_OK;
        },
        [] {});
}

// ---- The machine's own lists ----

uint32_t KindOf(const std::string& text) {
    return text.find(':') != std::string::npos ? BL_NET_IPV6 : BL_NET_IPV4;
}

TEST_F(NetTest, MachineListIsIPv4ThenIPv6InGroupOrder) {
    const std::vector<Listed> all = ListAll(BL_NET_ANY);
    const std::vector<Listed> ipv4 = ListAll(BL_NET_IPV4);
    const std::vector<Listed> ipv6 = ListAll(BL_NET_IPV6);
    EXPECT_EQ(Joined(ipv4, ipv6), all);
    EXPECT_FALSE(ipv4.empty()) << "the host name resolves";

    // Groups are 0 for global, 1 for site-local and 2 for link-local, and may never fall along the
    // list: 0, 0, 1, 2 passes, while a global address after a link-local one compares 2 with 0 and
    // fails.
    int lastGroup = 0;
    for (const Listed& entry : ipv6) {
        EXPECT_EQ(BL_NET_IPV6, entry.kind);
        EXPECT_EQ(std::string::npos, entry.text.find('%')) << entry.text << ": no scope suffix";
        EXPECT_NE("::1", entry.text) << "loopback adapters are not listed";
        uint8_t bytes[16];
        uint32_t size = sizeof bytes;
        ASSERT_EQ(BLS_OK, BLNetTextToAddress(BL_NET_IPV6, entry.text.c_str(), bytes, &size));
        const int group = static_cast<int>(BLNetIsIPv6SiteLocal(bytes)   ? 1
                                           : BLNetIsIPv6LinkLocal(bytes) ? 2
                                                                         : 0);
        EXPECT_LE(lastGroup, group) << entry.text;
        lastGroup = group;
    }
    for (const Listed& entry : ipv4) {
        EXPECT_EQ(BL_NET_IPV4, entry.kind);
        EXPECT_EQ(BL_NET_IPV4, KindOf(entry.text)) << entry.text;
    }
}

TEST_F(NetTest, MachineIPv4ListIsWhatTheHostNameResolvesTo) {
    char host[64];
    uint32_t size = sizeof host;
    ASSERT_EQ(BLS_OK, BLNetGetHostName(host, &size));
    BLNetIPv4Slot slots[32];
    uint32_t found = 32;
    ASSERT_EQ(BLS_OK, BLNetResolveIPv4(host, &found, slots));
    std::vector<Listed> resolved;
    for (uint32_t i = 0; i < found; ++i) {
        resolved.push_back({BL_NET_IPV4, slots[i].text});
    }
    // The comparison includes order, so the list has to keep the addresses as the resolver gave
    // them.
    EXPECT_EQ(resolved, ListAll(BL_NET_IPV4));
}

TEST_F(NetTest, MachineListOneShortCountsEverything) {
    uint32_t total = 0;
    ASSERT_EQ(BLS_OK, BLNetGetLocalAddresses(BL_NET_ANY, &total, nullptr));
    // Keeps total - 1 below from wrapping round to a huge capacity when the list is empty.
    ASSERT_GT(total, 0u);
    std::vector<BLNetAddressEntry> entries(total);
    uint32_t count = total - 1;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLNetGetLocalAddresses(BL_NET_ANY, &count, entries.data()));
    EXPECT_EQ(total, count);
}

} // namespace

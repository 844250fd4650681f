// Host name, domain and name resolution against the real socket library, and through fakes for
// what this machine cannot show; the service frame every helper shares.
#include "brenlib/net/tests/net_fakes.h"
#include "tests/support/fault_injection.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using nettest::NetTest;

// Asks the system directly, past the helpers' call table, so this start and cleanup leave g_starts
// and g_cleanups alone. The checks are EXPECT ones because a fatal gtest assertion can stand only
// in a function that returns void.
std::string SystemHostName() {
    WSADATA data;
    EXPECT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    char name[256] = {};
    EXPECT_EQ(0, gethostname(name, sizeof name));
    WSACleanup();
    return name;
}

// The size goes in as the room, terminator included, and comes back as the length without it. It
// is not needed afterwards, since the string is read up to its terminator.
std::string SystemComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    EXPECT_TRUE(GetComputerNameA(name, &size));
    return name;
}

// ---- The frame ----

TEST_F(NetTest, EveryHelperAnswersNotStartedBeforeTouchingTheNetwork) {
    // SetUp has already started the service, so it is stopped again here; TearDown then stops it a
    // second time.
    BLNetStop();
    for (const nettest::Helper& helper : nettest::kEveryHelper) {
        EXPECT_EQ(BLS_NOT_STARTED, helper.call()) << helper.name;
    }
    // The counting start is in the call table before SetUp calls BLNetStart, so zero also shows
    // that starting the service starts no sockets by itself.
    EXPECT_EQ(0, nettest::g_starts);
}

// The number of starts may grow by more than one, which leaves a helper free to call another that
// has its own bracket. What must hold is that each start has its cleanup by the time the helper
// returns.
TEST_F(NetTest, EveryHelperBracketsItsOwnSocketStart) {
    for (const nettest::Helper& helper : nettest::kEveryHelper) {
        const int before = nettest::g_starts;
        EXPECT_EQ(BLS_OK, helper.call()) << helper.name;
        EXPECT_GT(nettest::g_starts, before) << helper.name;
        EXPECT_EQ(nettest::g_starts, nettest::g_cleanups) << helper.name;
    }
}

// With the service stopped, a call with complete arguments would answer BLS_NOT_STARTED. Getting
// BLS_BAD_ARGUMENT instead proves that the pointers are checked before the service state.
TEST_F(NetTest, MissingArgumentsComeFirstEvenWhenStopped) {
    BLNetStop();
    char text[64];
    uint32_t size = sizeof text;
    uint32_t address = 0;
    uint8_t bytes[16];
    // Lists just those nulls that are errors. A null wide, domain or slot buffer with its size
    // present is a request to measure, and a null name given to BLNetResolveIPv4 means the local
    // host, so none of these belong here. The calls run in the order written, and the index in a
    // failure message is the position in this list, from 0.
    const BLStatus answers[] = {
        BLNetGetHostName(nullptr, &size),
        BLNetGetHostName(text, nullptr),
        BLNetGetHostNameW(nullptr, nullptr),
        BLNetGetDomainName(text, nullptr),
        BLNetResolveIPv4("localhost", nullptr, nullptr),
        BLNetTextToIPv4(nullptr, &address),
        BLNetTextToIPv4("1.2.3.4", nullptr),
        BLNetIPv4ToText(0, nullptr, &size),
        BLNetIPv4ToText(0, text, nullptr),
        BLNetTextToAddress(BL_NET_IPV4, nullptr, bytes, &size),
        BLNetTextToAddress(BL_NET_IPV4, "1.2.3.4", nullptr, &size),
        BLNetTextToAddress(BL_NET_IPV4, "1.2.3.4", bytes, nullptr),
        BLNetAddressToText(BL_NET_IPV4, nullptr, 4, text, &size),
        BLNetAddressToText(BL_NET_IPV4, bytes, 4, nullptr, &size),
        BLNetAddressToText(BL_NET_IPV4, bytes, 4, text, nullptr),
        BLNetGetLocalAddresses(BL_NET_ANY, nullptr, nullptr),
    };
    for (size_t i = 0; i < sizeof answers / sizeof answers[0]; ++i) {
        EXPECT_EQ(BLS_BAD_ARGUMENT, answers[i]) << "call " << i;
    }
}

TEST_F(NetTest, SocketLibraryThatFailsOrIsOlderThan22IsRefused) {
    struct Case {
        bool startFails;
        WORD granted;
        BLStatus status;
    };
    // MAKEWORD puts the major version in the low byte, so 3.0 is 0x0003 and 2.2 is 0x0202.
    // Comparing the raw words would refuse 3.0; the major version has to be compared first, then
    // the minor one.
    const Case cases[] = {
        {true, 0, BLS_FAILED},
        {false, MAKEWORD(1, 1), BLS_FAILED},
        {false, MAKEWORD(2, 0), BLS_FAILED},
        {false, MAKEWORD(2, 1), BLS_FAILED},
        {false, MAKEWORD(2, 2), BLS_OK},
        {false, MAKEWORD(3, 0), BLS_OK},
    };
    for (const Case& c : cases) {
        nettest::g_startFails = c.startFails;
        nettest::g_granted = c.granted;
        // Each case counts from zero, so the check below sees the cleanups of this one call.
        nettest::g_starts = nettest::g_cleanups = 0;
        char text[16];
        uint32_t size = sizeof text;
        EXPECT_EQ(c.status, BLNetIPv4ToText(0x0100007F, text, &size)) << std::hex << c.granted;
        // A version that is too old still comes from a start that succeeded, so the refusal must
        // be followed by one cleanup. A start that failed must have none.
        EXPECT_EQ(c.startFails ? 0 : 1, nettest::g_cleanups) << "a granted start is undone";
    }
    // SetUp does not clear this flag. Left set, it would make the socket start fail in the tests
    // that follow and change the balance TearDown expects.
    nettest::g_startFails = false;
    nettest::g_starts = nettest::g_cleanups = 0;
}

// ---- Host name ----

TEST_F(NetTest, HostNameRoomyExactAndOneShort) {
    const std::string name = SystemHostName();
    const std::string computer = SystemComputerName();
    // Sizes count the terminator: a name of 7 characters needs 8 bytes, and 8 is also what comes
    // back when 256 bytes were offered.
    const uint32_t exact = static_cast<uint32_t>(name.size() + 1);
    for (uint32_t capacity : {uint32_t{256}, exact}) {
        char buffer[256];
        std::memset(buffer, '#', sizeof buffer);
        uint32_t size = capacity;
        ASSERT_EQ(BLS_OK, BLNetGetHostName(buffer, &size)) << capacity;
        EXPECT_EQ(name, buffer);
        EXPECT_EQ(exact, size);
    }
    // One short, the socket library refuses and the computer name is tried in the same room.
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    uint32_t size = exact - 1;
    const BLStatus status = BLNetGetHostName(buffer, &size);
    // Which branch runs depends on the machine. If both names have 7 characters, the capacity is
    // 7, the computer name needs 8, and the answer is too small with size 8. If the host name has
    // 19 characters and the computer name 15, the capacity is 19, the 16 bytes needed fit, and the
    // call succeeds.
    if (computer.size() + 1 <= exact - 1) {
        EXPECT_EQ(BLS_OK, status);
        EXPECT_EQ(computer, buffer);
    } else {
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, status);
        EXPECT_EQ(computer.size() + 1, size) << "the size the computer name needs";
        EXPECT_EQ('#', buffer[exact - 1]) << "nothing past the capacity";
    }
}

// Neither Windows nor Wine refuses a host name that fits, so the refusal comes from the call
// table; the computer name then behaves as the system's does.
TEST_F(NetTest, ComputerNameFallBackKeepsTheWholeName) {
    nettest::FallBackToFakeComputerName(seams_);
    nettest::g_computerName = "MANAGEDSERVER07"; // the longest computer name, 15 characters
    struct Case {
        uint32_t capacity;
        BLStatus status;
        uint32_t size;
    };
    // The system call counts differently on its two paths: on success it gives the length without
    // the terminator, 15 here, and when the room is too small it gives the 16 bytes needed. The
    // helper must answer 16 on both, so the terminator is added on the success path alone.
    const Case cases[] = {{64, BLS_OK, 16},
                          {16, BLS_OK, 16},
                          {15, BLS_BUFFER_TOO_SMALL, 16},
                          {0, BLS_BUFFER_TOO_SMALL, 16}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        uint32_t size = c.capacity;
        ASSERT_EQ(c.status, BLNetGetHostName(buffer, &size)) << c.capacity;
        EXPECT_EQ(c.size, size) << c.capacity;
        if (c.status == BLS_OK) {
            EXPECT_STREQ("MANAGEDSERVER07", buffer) << "last character included";
        }
        // At capacity 64 the index would lie outside the array, hence the guard. At capacity 0 the
        // byte looked at is the first one, so with no room not even an empty string may be
        // written.
        if (c.capacity < sizeof buffer) {
            EXPECT_EQ('#', buffer[c.capacity]) << "nothing past the capacity";
        }
    }
}

TEST_F(NetTest, ComputerNameFailureOtherThanTooSmallIsFailure) {
    nettest::FallBackToFakeComputerName(seams_);
    nettest::g_computerNameError = ERROR_ACCESS_DENIED;
    char buffer[64];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(BLS_FAILED, BLNetGetHostName(buffer, &size));
    // Only a too-small answer carries a needed size, so with any other error the caller's size
    // stays as it was.
    EXPECT_EQ(sizeof buffer, size);
    EXPECT_EQ('\0', buffer[0]) << "the first byte is cleared before any system call";
}

TEST_F(NetTest, WideHostNameMeasuresAndFits) {
    const std::string name = SystemHostName();
    // The wide variant counts bytes, not characters: a 7-character name needs (7 + 1) * 2 = 16.
    const uint32_t needed = static_cast<uint32_t>((name.size() + 1) * 2);
    uint32_t size = 0;
    ASSERT_EQ(BLS_OK, BLNetGetHostNameW(nullptr, &size));
    EXPECT_EQ(needed, size);

    BLWChar wide[128];
    size = sizeof wide;
    ASSERT_EQ(BLS_OK, BLNetGetHostNameW(wide, &size));
    EXPECT_EQ(needed, size);
    // Runs up to and including the terminator. Each narrow byte is widened as unsigned, so 0xE9
    // must become 0x00E9 and not the sign-extended 0xFFE9.
    for (size_t i = 0; i <= name.size(); ++i) {
        EXPECT_EQ(static_cast<BLWChar>(static_cast<unsigned char>(name.c_str()[i])), wide[i]);
    }
    // One wide character short. The array itself is large enough, so the refusal can come only
    // from the size passed in.
    size = needed - 2;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLNetGetHostNameW(wide, &size));
    EXPECT_EQ(needed, size);
}

TEST_F(NetTest, WideHostNamePassesTheNarrowFailureOn) {
    nettest::FallBackToFakeComputerName(seams_);
    nettest::g_computerNameError = ERROR_ACCESS_DENIED;
    BLWChar wide[64];
    uint32_t size = sizeof wide;
    EXPECT_EQ(BLS_FAILED, BLNetGetHostNameW(wide, &size));
}

// ---- Domain ----

TEST_F(NetTest, DomainIsTheResolvedNameAfterItsFirstDot) {
    nettest::UseFakeHost(seams_, {true, "node1.lab.example.org", {"192.0.2.7"}});
    struct Case {
        bool withBuffer;
        uint32_t capacity;
        BLStatus status;
    };
    // "lab.example.org" has 15 characters, so 16 bytes is the exact fit and 15 is one short. The
    // size needed comes back in each case, also when a null buffer asks for the measurement.
    const Case cases[] = {{true, 64, BLS_OK},
                          {true, 16, BLS_OK},
                          {true, 15, BLS_BUFFER_TOO_SMALL},
                          {false, 0, BLS_OK}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        uint32_t size = c.capacity;
        EXPECT_EQ(c.status, BLNetGetDomainName(c.withBuffer ? buffer : nullptr, &size))
            << c.capacity;
        EXPECT_EQ(16u, size) << c.capacity;
        if (c.withBuffer && c.status == BLS_OK) {
            EXPECT_STREQ("lab.example.org", buffer);
        } else {
            // A short buffer is left wholly untouched, unlike with the host name helper, which
            // clears the first byte before it tries anything.
            EXPECT_EQ('#', buffer[0]);
        }
    }
    // Guards back(), which must not be called on an empty vector. The list of names asked grows
    // across calls, so the last one belongs to the latest query.
    ASSERT_FALSE(nettest::g_namesAsked.empty());
    EXPECT_EQ(SystemHostName(), nettest::g_namesAsked.back()) << "the host name is resolved";
}

// Having no domain is a success with an empty string. The size is 1, for the terminator.
TEST_F(NetTest, DomainOfADotlessNameIsEmpty) {
    nettest::UseFakeHost(seams_, {true, "standalone", {"192.0.2.7"}});
    char buffer[8];
    uint32_t size = sizeof buffer;
    ASSERT_EQ(BLS_OK, BLNetGetDomainName(buffer, &size));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(1u, size);
}

TEST_F(NetTest, DomainOfAnUnresolvedHostIsFailure) {
    nettest::UseFakeHost(seams_, {false, "", {}});
    uint32_t size = 0;
    EXPECT_EQ(BLS_FAILED, BLNetGetDomainName(nullptr, &size));
}

TEST_F(NetTest, DomainOnTheRealResolverIsConsistent) {
    char buffer[256];
    uint32_t size = sizeof buffer;
    ASSERT_EQ(BLS_OK, BLNetGetDomainName(buffer, &size));
    // The machine may or may not have a domain, so only the relation between text and size is
    // checked; an empty domain gives 0 + 1.
    EXPECT_EQ(std::strlen(buffer) + 1, size);
}

TEST_F(NetTest, DomainScratchFailureIsNoResource) {
    nettest::UseFakeHost(seams_, {true, "node1.example.org", {}});
    char buffer[64];
    bltest::ForEachAllocationFailure(
        [&] {
            // Set anew in each round because the call overwrites it. The round returns true once
            // the call gets through; until then a failed allocation may show as BLS_NO_RESOURCE
            // and as nothing else.
            uint32_t size = sizeof buffer;
            const BLStatus status = BLNetGetDomainName(buffer, &size);
            EXPECT_TRUE(status == BLS_OK || status == BLS_NO_RESOURCE) << status;
            return status == BLS_OK;
        },
        [] {});
}

// ---- Resolution ----

TEST_F(NetTest, ResolvedAddressesFillRoomyExactAndOneShortArrays) {
    // The last address has all bits set, the same value inet_addr gives for text it cannot read.
    // Coming from the resolver it is a proper result and must be listed. At 15 characters it also
    // takes the longest text a slot has to hold.
    nettest::UseFakeHost(seams_,
                         {true, "multi", {"10.0.0.1", "192.168.100.200", "255.255.255.255"}});
    const char* const expected[] = {"10.0.0.1", "192.168.100.200", "255.255.255.255"};
    struct Case {
        bool withSlots;
        uint32_t capacity;
        BLStatus status;
        uint32_t written;
    };
    // Unlike the local address list's IPv4 part, a short array is filled as far as it goes: with
    // room for 2 of the 3 addresses, two are written and the count still says 3. A null array asks
    // for the count and succeeds.
    const Case cases[] = {{true, 5, BLS_OK, 3},
                          {true, 3, BLS_OK, 3},
                          {true, 2, BLS_BUFFER_TOO_SMALL, 2},
                          {true, 0, BLS_BUFFER_TOO_SMALL, 0},
                          {false, 0, BLS_OK, 0}};
    for (const Case& c : cases) {
        BLNetIPv4Slot slots[5];
        std::memset(slots, '#', sizeof slots);
        uint32_t count = c.capacity;
        EXPECT_EQ(c.status, BLNetResolveIPv4("multi", &count, c.withSlots ? slots : nullptr))
            << c.capacity;
        EXPECT_EQ(3u, count) << "always the number of addresses";
        for (uint32_t i = 0; i < c.written; ++i) {
            EXPECT_STREQ(expected[i], slots[i].text);
        }
        EXPECT_EQ('#', slots[c.written].text[0]) << "nothing written past what fits";
    }
}

TEST_F(NetTest, UnresolvedNameIsReadAsDottedText) {
    nettest::UseFakeHost(seams_, {false, "", {}});
    struct Case {
        const char* name;
        BLStatus status;
        const char* text;
    };
    const Case cases[] = {
        {"10.1.2.3", BLS_OK, "10.1.2.3"},
        {"no-such-host", BLS_FAILED, nullptr},
        {"255.255.255.255", BLS_FAILED, nullptr}, // the resolver's failure value
        {nullptr, BLS_FAILED, nullptr},           // the local host, unresolved: no text to read
    };
    for (const Case& c : cases) {
        BLNetIPv4Slot slots[2];
        std::memset(slots, '#', sizeof slots);
        // Starts at 2 so that a count of 1 after success and an untouched count after failure can
        // be told apart.
        uint32_t count = 2;
        EXPECT_EQ(c.status, BLNetResolveIPv4(c.name, &count, slots)) << (c.name ? c.name : "null");
        if (c.text != nullptr) {
            EXPECT_EQ(1u, count);
            EXPECT_STREQ(c.text, slots[0].text);
        } else {
            EXPECT_EQ(2u, count) << "a failure leaves the count";
        }
    }
}

TEST_F(NetTest, RealResolverGivesLoopbackAndDottedTexts) {
    struct Case {
        const char* name;
        const char* contains;
    };
    const Case cases[] = {{"localhost", "127.0.0.1"}, {"192.0.2.44", "192.0.2.44"}};
    for (const Case& c : cases) {
        BLNetIPv4Slot slots[16];
        uint32_t count = 16;
        ASSERT_EQ(BLS_OK, BLNetResolveIPv4(c.name, &count, slots)) << c.name;
        // A name may resolve to several addresses in an order the test cannot fix, so the expected
        // one is searched for among them.
        bool found = false;
        for (uint32_t i = 0; i < count && i < 16; ++i) {
            found = found || std::strcmp(slots[i].text, c.contains) == 0;
        }
        EXPECT_TRUE(found) << c.name;
    }
}

} // namespace

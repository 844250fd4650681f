// Address text to bytes and back through the real socket library.
#include "brenlib/net/tests/net_fakes.h"
#include "tests/support/fault_injection.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using nettest::NetTest;

// Put in the output before each call, so a failing conversion that writes anything shows up. No
// expected address in the table has this value.
constexpr uint32_t kUntouched = 0xA5A5A5A5;

// Keeps the octets in memory order, which is network order. On little-endian Windows Dotted(192,
// 168, 1, 10) is therefore the number 0x0A01A8C0.
uint32_t Dotted(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

TEST_F(NetTest, TextToIPv4ReadsNoOctalAndIgnoresLowerCaseX) {
    struct Case {
        const char* text;
        BLStatus status;
        uint32_t address;
    };
    // RewriteOctets explains most rows. "010" loses its first zero and keeps the last, giving
    // "10"; "0x10" loses the zero and the x, also giving "10"; "1x2" becomes "12"; "0x" becomes
    // empty. In "0X10" only the zero goes, because the upper-case X is kept, and "X10" is no
    // octet. The all-ones spellings are matched in any letter case, which is why 0XFF is accepted
    // there.
    const Case cases[] = {
        {"192.168.001.010", BLS_OK, Dotted(192, 168, 1, 10)},
        {"010.000.001.002", BLS_OK, Dotted(10, 0, 1, 2)},
        {"008.009.1.1", BLS_OK, Dotted(8, 9, 1, 1)}, // not even an octal number
        {"0.0.0.0", BLS_OK, Dotted(0, 0, 0, 0)},
        {"0x10.0.0.1", BLS_OK, Dotted(10, 0, 0, 1)},
        {"1x2.3.4.5", BLS_OK, Dotted(12, 3, 4, 5)},
        {"255.255.255.255", BLS_OK, 0xFFFFFFFF},
        {"0XFF.0XFF.0XFF.0XFF", BLS_OK, 0xFFFFFFFF},
        {"0xff.0xFF.0Xff.0xff", BLS_OK, 0xFFFFFFFF},
        {"0x1A.0.0.1", BLS_FAILED, kUntouched}, // hexadecimal loses its prefix, "1A" is no octet
        {"0X10.0.0.1", BLS_FAILED, kUntouched},
        {"abc", BLS_FAILED, kUntouched},
        {"", BLS_FAILED, kUntouched},
        {"0x", BLS_FAILED, kUntouched},
        {"1.2.3.256", BLS_FAILED, kUntouched},
        {"1.2.3.4.5", BLS_FAILED, kUntouched},
        {"4294967295", BLS_FAILED, kUntouched}, // all ones, but not one of its two spellings
    };
    for (const Case& c : cases) {
        // Set again for every case, so a result left by the previous row cannot pass for this one.
        uint32_t address = kUntouched;
        EXPECT_EQ(c.status, BLNetTextToIPv4(c.text, &address)) << c.text;
        EXPECT_EQ(c.address, address) << c.text;
    }
}

// The text has leading zeros to remove, and RewriteOctets works in place, so a constant text needs
// a copy before it can be rewritten. The body returns whether the conversion succeeded, and a
// status other than the two listed fails the test.
TEST_F(NetTest, TextToIPv4CopyFailureIsNoResource) {
    bltest::ForEachAllocationFailure(
        [] {
            uint32_t address = 0;
            const BLStatus status = BLNetTextToIPv4("010.000.001.002", &address);
            EXPECT_TRUE(status == BLS_OK || status == BLS_NO_RESOURCE) << status;
            return status == BLS_OK;
        },
        [] {});
}

TEST_F(NetTest, IPv4ToTextRoomyExactAndOneShort) {
    struct Case {
        uint32_t address;
        const char* text;
    };
    const Case cases[] = {{Dotted(192, 168, 100, 200), "192.168.100.200"},
                          {Dotted(0, 0, 0, 0), "0.0.0.0"},
                          {0xFFFFFFFF, "255.255.255.255"}};
    for (const Case& c : cases) {
        const uint32_t needed = static_cast<uint32_t>(std::strlen(c.text) + 1);
        for (uint32_t capacity : {uint32_t{64}, needed, needed - 1}) {
            char buffer[64];
            std::memset(buffer, '#', sizeof buffer);
            uint32_t size = capacity;
            const BLStatus status = BLNetIPv4ToText(c.address, buffer, &size);
            EXPECT_EQ(capacity >= needed ? BLS_OK : BLS_BUFFER_TOO_SMALL, status) << capacity;
            // The needed size is reported on success and on failure alike, as PutText does.
            // BLNetAddressToText differs: it leaves the size alone when the buffer is too small.
            EXPECT_EQ(needed, size);
            if (status == BLS_OK) {
                EXPECT_STREQ(c.text, buffer);
            } else {
                // The fill character is still there, so not even a truncated text or an early
                // terminator was written.
                EXPECT_EQ('#', buffer[0]);
            }
        }
    }
}

// The kind decides which notation is accepted: a valid text of the other family is refused, and
// BL_NET_ANY does not make the call guess. Unlike BLNetTextToIPv4, a bad text here gives
// BLS_INVALID_PARAM, not BLS_FAILED.
TEST_F(NetTest, TextToAddressParsesEachKind) {
    struct Case {
        uint32_t kind;
        const char* text;
        BLStatus status;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> loopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<uint8_t> linkLocal = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The system refuses the all-ones text on Windows (it is its own failure value) and accepts
    // it under Wine; the answer is the four 0xFF bytes either way.
    const Case cases[] = {
        {BL_NET_IPV4, "192.168.1.10", BLS_OK, {192, 168, 1, 10}},
        {BL_NET_IPV4, "255.255.255.255", BLS_OK, {0xFF, 0xFF, 0xFF, 0xFF}},
        {BL_NET_IPV4, "abc", BLS_INVALID_PARAM, {}},
        {BL_NET_IPV4, "", BLS_INVALID_PARAM, {}},
        {BL_NET_IPV4, "::1", BLS_INVALID_PARAM, {}},
        {BL_NET_IPV6, "::1", BLS_OK, loopback6},
        {BL_NET_IPV6, "fe80::1", BLS_OK, linkLocal},
        {BL_NET_IPV6, "fe80::1%3", BLS_OK, linkLocal}, // the scope is not part of the bytes
        {BL_NET_IPV6, "1.2.3.4", BLS_INVALID_PARAM, {}},
        {BL_NET_IPV6, ":::", BLS_INVALID_PARAM, {}},
        {BL_NET_ANY, "1.2.3.4", BLS_INVALID_PARAM, {}},
        {3, "1.2.3.4", BLS_INVALID_PARAM, {}},
    };
    for (const Case& c : cases) {
        // Larger than the 16 bytes of the longest address, so there is always a byte after the
        // result for the overrun check below.
        uint8_t bytes[32];
        std::memset(bytes, 0xA5, sizeof bytes);
        uint32_t size = sizeof bytes;
        EXPECT_EQ(c.status, BLNetTextToAddress(c.kind, c.text, bytes, &size)) << c.text;
        if (c.status == BLS_OK) {
            EXPECT_EQ(c.bytes.size(), size) << c.text;
            EXPECT_EQ(c.bytes, std::vector<uint8_t>(bytes, bytes + c.bytes.size())) << c.text;
            // The first byte past the address, index 4 for IPv4 and 16 for IPv6, must still hold
            // the fill.
            EXPECT_EQ(0xA5, bytes[c.bytes.size()]) << c.text;
        } else {
            // A refused text leaves the size as the caller set it.
            EXPECT_EQ(sizeof bytes, size) << c.text;
        }
    }
}

TEST_F(NetTest, TextToAddressTooSmallLeavesTheSize) {
    struct Case {
        uint32_t kind;
        const char* text;
        uint32_t capacity;
        BLStatus status;
        uint32_t size;
    };
    // Each address is tried with exactly its length and with less: 4 against 3 and 0 bytes for
    // IPv4, 16 against 15 and 4 for IPv6. On failure the expected size equals the capacity passed
    // in, so a caller cannot learn the needed size from it.
    const Case cases[] = {
        {BL_NET_IPV4, "255.255.255.255", 4, BLS_OK, 4},
        {BL_NET_IPV4, "10.0.0.1", 3, BLS_BUFFER_TOO_SMALL, 3},
        {BL_NET_IPV4, "10.0.0.1", 0, BLS_BUFFER_TOO_SMALL, 0},
        {BL_NET_IPV6, "2001:db8::1", 16, BLS_OK, 16},
        {BL_NET_IPV6, "2001:db8::1", 15, BLS_BUFFER_TOO_SMALL, 15},
        {BL_NET_IPV6, "2001:db8::1", 4, BLS_BUFFER_TOO_SMALL, 4},
        {BL_NET_IPV4, "abc", 0, BLS_INVALID_PARAM, 0}, // the text is checked before the room
    };
    for (const Case& c : cases) {
        uint8_t bytes[16];
        std::memset(bytes, 0xA5, sizeof bytes);
        uint32_t size = c.capacity;
        EXPECT_EQ(c.status, BLNetTextToAddress(c.kind, c.text, bytes, &size)) << c.text;
        EXPECT_EQ(c.size, size) << c.text;
        if (c.status != BLS_OK) {
            EXPECT_EQ(0xA5, bytes[0]) << c.text;
        }
    }
}

TEST_F(NetTest, AddressToTextRoomyExactAndOneShort) {
    struct Case {
        uint32_t kind;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {BL_NET_IPV4, {192, 168, 100, 200}, "192.168.100.200"},
        {BL_NET_IPV4, {0xFF, 0xFF, 0xFF, 0xFF}, "255.255.255.255"},
        {BL_NET_IPV6, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
        {BL_NET_IPV6,
         {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42},
         "2001:db8::42"},
        {BL_NET_IPV6, std::vector<uint8_t>(16, 0), "::"},
    };
    // "fe80::1" needs 8 bytes with its terminator, so it is tried with 256, 8, 7 and 0. The zero
    // capacity still comes with a real buffer, which must stay untouched.
    for (const Case& c : cases) {
        const uint32_t needed = static_cast<uint32_t>(std::strlen(c.text) + 1);
        for (uint32_t capacity : {uint32_t{256}, needed, needed - 1, uint32_t{0}}) {
            char buffer[256];
            std::memset(buffer, '#', sizeof buffer);
            uint32_t size = capacity;
            const BLStatus status = BLNetAddressToText(
                c.kind, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), buffer, &size);
            if (capacity >= needed) {
                EXPECT_EQ(BLS_OK, status) << c.text << " " << capacity;
                EXPECT_STREQ(c.text, buffer) << "no scope suffix: the scope is 0";
                EXPECT_EQ(needed, size) << "the length reported includes the terminator";
            } else {
                EXPECT_EQ(BLS_BUFFER_TOO_SMALL, status) << c.text << " " << capacity;
                EXPECT_EQ(capacity, size) << "the size is left as it was";
                EXPECT_EQ('#', buffer[0]);
            }
        }
    }
}

TEST_F(NetTest, AddressToTextRefusesAKindOrLengthThatDoNotMatch) {
    struct Case {
        uint32_t kind;
        uint32_t length;
    };
    // Only 4 bytes for IPv4 and 16 for IPv6 are valid pairs. BL_NET_ANY and the kind 3 are refused
    // even with a length that would suit one of the families.
    const Case cases[] = {{BL_NET_IPV4, 16}, {BL_NET_IPV4, 0}, {BL_NET_IPV6, 4},
                          {BL_NET_IPV6, 15}, {BL_NET_ANY, 4},  {3, 16}};
    // Sixteen bytes long, so even the largest length claimed in the table stays inside the array.
    const uint8_t bytes[16] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        char buffer[64];
        uint32_t size = sizeof buffer;
        EXPECT_EQ(BLS_INVALID_PARAM, BLNetAddressToText(c.kind, bytes, c.length, buffer, &size))
            << c.kind << " " << c.length;
        EXPECT_EQ(sizeof buffer, size);
    }
}

// The texts are already in the form the system writes: lower case, no leading zeros, the longest
// zero run shortened. A spelling such as "2001:0db8::1" would come back as "2001:db8::1" and fail
// the comparison although its bytes are right.
TEST_F(NetTest, IPv6TextsSurviveTheRoundTrip) {
    const char* const texts[] = {"::1",     "fe80::1",       "fec0::5:6", "2001:db8:1:2:3:4:5:6",
                                 "fd00::2", "::ffff:1.2.3.4"};
    for (const char* text : texts) {
        uint8_t bytes[16];
        uint32_t size = sizeof bytes;
        // ASSERT rather than EXPECT, because after a failed parse the bytes are not set and
        // converting them back would mean nothing.
        ASSERT_EQ(BLS_OK, BLNetTextToAddress(BL_NET_IPV6, text, bytes, &size)) << text;
        char back[64];
        // The parse left 16 here, the length of the address. Without this reset the longer texts,
        // such as "2001:db8:1:2:3:4:5:6" with its 21 bytes, would not fit.
        size = sizeof back;
        ASSERT_EQ(BLS_OK, BLNetAddressToText(BL_NET_IPV6, bytes, 16, back, &size)) << text;
        EXPECT_STREQ(text, back);
    }
}

} // namespace

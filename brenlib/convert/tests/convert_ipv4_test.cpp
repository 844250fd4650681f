// IPv4 values through the network helpers and the real socket library.
#include "brenlib/convert/blconvert.h"
#include "brenlib/core/services.h"
#include "brenlib/net/blnet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises IPv4 conversion in both directions against a running socket library, then again
// without one. The fixture starts the network helpers before each of its tests and stops them
// afterwards, so the plain test at the end, which skips the fixture, meets a library that was not
// started. Several refused calls are checked for the size they report as well as for their status.
constexpr ValueType kIPv4 = BLT_IPV4;
constexpr uint8_t kAddress[4] = {192, 168, 1, 10};

class IPv4Values : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, BLNetStart()); }
    void TearDown() override { BLNetStop(); }
};

TEST_F(IPv4Values, TextToAddressBytes) {
    uint8_t out[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    uint32_t size = 8;
    ASSERT_EQ(BLS_OK, BLTextToValue("192.168.1.10", out, &size, kIPv4 | BLF_HEX));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, memcmp(kAddress, out, 4));

    const uint8_t untouched[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    memcpy(out, untouched, 4);
    // Bad text with enough room fails without changing size or out, whereas a short buffer changes
    // size to the 4 bytes needed.
    size = 4;
    EXPECT_EQ(BLS_FAILED, BLTextToValue("not an address", out, &size, kIPv4));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, memcmp(untouched, out, 4));
    size = 3;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLTextToValue("192.168.1.10", out, &size, kIPv4));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, memcmp(untouched, out, 4));
}

TEST_F(IPv4Values, AddressToDottedText) {
    uint32_t address = 0;
    memcpy(&address, kAddress, 4);
    const std::string expected = "192.168.1.10";
    // Twelve characters and the terminator need 13 bytes, so 13 is the smallest capacity that
    // works and 12 below must fail.
    for (uint32_t capacity : {32u, 13u}) {
        char out[32];
        uint32_t size = capacity;
        ASSERT_EQ(BLS_OK, BLValueToText(&address, 0, out, &size, kIPv4));
        EXPECT_EQ(expected, out);
        EXPECT_EQ(13u, size);
    }
    char out[32];
    uint32_t size = 12;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLValueToText(&address, 0, out, &size, kIPv4));
    EXPECT_EQ(13u, size);
    // No out: the network helpers refuse it outright.
    size = 32;
    EXPECT_EQ(BLS_BAD_ARGUMENT, BLValueToText(&address, 0, nullptr, &size, kIPv4));
}

TEST(IPv4ValuesStopped, PassTheServiceAnswerThrough) {
    uint32_t out = 0;
    uint32_t size = 4;
    EXPECT_EQ(BLS_NOT_STARTED, BLTextToValue("1.2.3.4", &out, &size, kIPv4));
    EXPECT_EQ(4u, size);
    char text[32];
    size = sizeof text;
    EXPECT_EQ(BLS_NOT_STARTED, BLValueToText(&out, 0, text, &size, kIPv4));
}

} // namespace

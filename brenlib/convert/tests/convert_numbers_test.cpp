// The number-text checks and the 64-bit decimal parser and formatter.
#include "brenlib/convert/blconvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks by table which strings count as decimal, hex or octal numbers, and how 64-bit values are
// read from and written to decimal text. The checkers are strict and judge the whole string, while
// the parsers take leading white space, stop at the first character that does not fit and report
// no error. Formatted output is fed back to the matching parser, so the two must agree even at the
// ends of the range.
TEST(NumberTextChecks, DecimalText) {
    struct Case {
        const char* text;
        // A nonzero sign lets one leading plus or minus through; with 0, -5 is refused.
        uint16_t sign;
        BLStatus expected;
    };
    const Case cases[] = {
        {"0", 0, BLS_OK},
        {"1234567890", 0, BLS_OK},
        {"-5", 1, BLS_OK},
        {"+5", 1, BLS_OK},
        {"-", 1, BLS_OK}, // a lone sign passes and reads as 0
        {"+", 1, BLS_OK},
        {"-5", 0, BLS_INVALID_PARAM},
        {"--5", 1, BLS_INVALID_PARAM},
        {"5-", 1, BLS_INVALID_PARAM},
        {"12a", 1, BLS_INVALID_PARAM},
        {" 12", 1, BLS_INVALID_PARAM},
        {"12 ", 1, BLS_INVALID_PARAM},
        {"1.5", 1, BLS_INVALID_PARAM},
        {"", 1, BLS_INVALID_PARAM},
        {nullptr, 1, BLS_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, BLIsDecimalText(c.text, c.sign))
            << (c.text ? c.text : "(null)") << " sign " << c.sign;
    }
}

TEST(NumberTextChecks, HexText) {
    struct Case {
        const char* text;
        // Counts the digits after an optional 0x prefix, leading zeros included. Thus
        // 0x1234567890abcdef has sixteen digits and passes with 16, and a limit of 0 refuses even
        // a single digit.
        uint32_t maxDigits;
        BLStatus expected;
    };
    const Case cases[] = {
        {"0", 8, BLS_OK},
        {"0x1aF", 8, BLS_OK},
        {"0XdeadBEEF", 8, BLS_OK},
        {"FFFFFFFF", 8, BLS_OK},
        {"1FFFFFFFF", 8, BLS_INVALID_PARAM}, // nine digits
        {"0x1FFFFFFFF", 8, BLS_INVALID_PARAM},
        {"0x00000000000000001", 16, BLS_INVALID_PARAM}, // leading zeros count too
        {"0x1234567890abcdef", 16, BLS_OK},
        {"0x", 8, BLS_INVALID_PARAM},
        {"0x0x1", 8, BLS_INVALID_PARAM},
        {"x1", 8, BLS_INVALID_PARAM},
        {"-1", 8, BLS_INVALID_PARAM},
        {"1g", 8, BLS_INVALID_PARAM},
        {"1", 0, BLS_INVALID_PARAM},
        {"", 8, BLS_INVALID_PARAM},
        {nullptr, 8, BLS_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, BLIsHexText(c.text, c.maxDigits))
            << (c.text ? c.text : "(null)") << " max " << c.maxDigits;
    }
}

// Octal text takes the digits 0 to 7 alone, with no sign and no prefix, so 0x7 is refused at the
// x.
TEST(NumberTextChecks, OctalText) {
    struct Case {
        const char* text;
        BLStatus expected;
    };
    const Case cases[] = {
        {"0", BLS_OK},
        {"01234567", BLS_OK},
        {"8", BLS_INVALID_PARAM},
        {"-1", BLS_INVALID_PARAM},
        {"+1", BLS_INVALID_PARAM},
        {"0x7", BLS_INVALID_PARAM},
        {"", BLS_INVALID_PARAM},
        {nullptr, BLS_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, BLIsOctalText(c.text)) << (c.text ? c.text : "(null)");
    }
}

TEST(Parse64, SignedAndUnsigned) {
    struct Case {
        const char* text;
        // Both parsers read the same text. They accumulate modulo 2^64, so 18446744073709551615 is
        // UINT64_MAX unsigned and the same bits give -1 signed.
        int64_t signedValue;
        uint64_t unsignedValue;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {"  \t\n\v\f\r17", 17, 17},
        {"+9", 9, 9},
        {"-9", -9, 0}, // the unsigned parser stops at "-"
        {"12abc", 12, 12},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"- 5", 0, 0},
        {"+-5", 0, 0},
        {"9223372036854775807", INT64_MAX, 9223372036854775807u},
        {"-9223372036854775808", INT64_MIN, 0},
        {"9223372036854775808", INT64_MIN, 9223372036854775808u}, // wraps
        {"18446744073709551615", -1, UINT64_MAX},
        {"18446744073709551616", 0, 0}, // 2^64 wraps to 0
        {"18446744073709551617", 1, 1},
        {"000000000000000000000000000123", 123, 123},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.signedValue, BLParseInt64(c.text)) << c.text;
        EXPECT_EQ(c.unsignedValue, BLParseUInt64(c.text)) << c.text;
    }
    // Null text reads as 0, just as text without digits does.
    EXPECT_EQ(0, BLParseInt64(nullptr));
    EXPECT_EQ(0u, BLParseUInt64(nullptr));
}

TEST(Format64, SignedAndUnsignedDigits) {
    struct SignedCase {
        int64_t value;
        const char* text;
    };
    const SignedCase signedCases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {1000000, "1000000"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const SignedCase& c : signedCases) {
        // Twenty-one bytes hold the longest result, the 20 characters of -9223372036854775808 and
        // a terminator. The x fill leaves no zero byte, so the terminator must come from the
        // formatter.
        char out[21];
        memset(out, 'x', sizeof out);
        BLInt64ToText(out, c.value);
        EXPECT_STREQ(c.text, out);
        EXPECT_EQ(c.value, BLParseInt64(out));
    }
    struct UnsignedCase {
        uint64_t value;
        const char* text;
    };
    const UnsignedCase unsignedCases[] = {
        {0, "0"}, {10, "10"}, {UINT64_MAX, "18446744073709551615"}};
    for (const UnsignedCase& c : unsignedCases) {
        // UINT64_MAX has 20 digits, so with its terminator it also fills all 21 bytes.
        char out[21];
        memset(out, 'x', sizeof out);
        BLUInt64ToText(out, c.value);
        EXPECT_STREQ(c.text, out);
        EXPECT_EQ(c.value, BLParseUInt64(out));
    }
    // Nothing is compared here: returning from the call with a null output is the whole check.
    BLInt64ToText(nullptr, 1); // survived
    BLUInt64ToText(nullptr, 1);
}

} // namespace

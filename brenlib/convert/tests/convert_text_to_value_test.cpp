// Text to typed values: every type and form, the size protocol, and allocation failures.
#include "brenlib/convert/blconvert.h"
#include "brenlib/text/bltext.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives BLTextToValue through tables of text, type and expected outcome, for numbers, booleans,
// language ids, byte arrays and strings. Size works both ways: the caller passes its capacity in
// bytes, and the call usually answers with the bytes written or needed. Many output buffers are
// first filled with the marker byte below, so a refused conversion that wrote something, or a
// write past the result, can be seen. Later tests deal with size queries, delegation to the
// Unicode converter and allocation failures.
constexpr uint8_t kUntouched = 0xA5;

// The code sits in the low byte and the form in the bits above, so a plain or joins them; 0x500
// makes a form that the rows expect to be refused.
ValueType Type(uint32_t code, uint32_t form = BLF_DEFAULT) {
    return static_cast<ValueType>(code | form);
}

std::string Describe(const char* text, ValueType type) {
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", type);
    return std::string("\"") + text + "\" as 0x" + hex;
}

// Rows for the fixed-width integers and booleans: the value is the stored bytes read as a
// little-endian number of the type's width.
struct IntegerCase {
    const char* text;
    ValueType type;
    BLStatus status;
    // Holds the bit pattern, not the signed value: -17 as a 32-bit integer is 0xFFFFFFEF, and -128
    // as an 8-bit one is 0x80. Failing rows leave it at 0, and it is not read for them.
    uint64_t stored;
    uint32_t width;
};

// Compares all eight bytes, so a one-byte result must be followed by seven marker bytes, and a
// failed conversion must leave eight. The type's width is expected in size even on failure.
void ExpectIntegerCase(const IntegerCase& c) {
    uint8_t out[8];
    memset(out, kUntouched, sizeof out);
    uint32_t size = sizeof out;
    EXPECT_EQ(c.status, BLTextToValue(c.text, out, &size, c.type)) << Describe(c.text, c.type);
    EXPECT_EQ(c.width, size) << Describe(c.text, c.type);
    uint8_t expected[8];
    memset(expected, kUntouched, sizeof expected);
    if (c.status == BLS_OK) {
        // Copies the low bytes of stored, which come first only on a little-endian machine.
        memcpy(expected, &c.stored, c.width);
    }
    EXPECT_EQ(0, memcmp(expected, out, sizeof out)) << Describe(c.text, c.type);
}

// The 8-bit and 16-bit types report overflow or underflow, while the 32-bit type clamps to its
// limit and still answers BLS_OK. Hex and octal digits give a number, not a bit pattern: 80 in hex
// is 128, one more than a signed byte holds. The text is checked first, so nine hex digits are
// refused and not clamped.
TEST(TextToValue, SmallSignedIntegersInEveryForm) {
    const IntegerCase cases[] = {
        {"127", Type(BLT_INT8), BLS_OK, 127, 1},
        {"200", Type(BLT_INT8), BLS_OVERFLOW, 0, 1},
        {"-128", Type(BLT_INT8), BLS_OK, 0x80, 1},
        {"-129", Type(BLT_INT8), BLS_UNDERFLOW, 0, 1},
        {"177", Type(BLT_INT8, BLF_OCTAL), BLS_OK, 127, 1},
        {"200", Type(BLT_INT8, BLF_OCTAL), BLS_OVERFLOW, 0, 1},
        {"0x7f", Type(BLT_INT8, BLF_HEX), BLS_OK, 127, 1},
        {"80", Type(BLT_INT8, BLF_HEX), BLS_OVERFLOW, 0, 1},
        {"32767", Type(BLT_INT16, BLF_DECIMAL), BLS_OK, 32767, 2},
        {"32768", Type(BLT_INT16), BLS_OVERFLOW, 0, 2},
        {"-32768", Type(BLT_INT16), BLS_OK, 0x8000, 2},
        {"-32769", Type(BLT_INT16), BLS_UNDERFLOW, 0, 2},
        {"-", Type(BLT_INT32), BLS_OK, 0, 4},
        {"+", Type(BLT_INT32), BLS_OK, 0, 4},
        {"-17", Type(BLT_INT32, BLF_DECIMAL), BLS_OK, 0xFFFFFFEF, 4},
        {"12a", Type(BLT_INT32), BLS_INVALID_PARAM, 0, 4},
        {" 12", Type(BLT_INT32), BLS_INVALID_PARAM, 0, 4},
        {"", Type(BLT_INT32), BLS_INVALID_PARAM, 0, 4},
        {"2147483648", Type(BLT_INT32), BLS_OK, 0x7FFFFFFF, 4}, // saturates
        {"-2147483649", Type(BLT_INT32), BLS_OK, 0x80000000, 4},
        {"99999999999999999999999", Type(BLT_INT32), BLS_OK, 0x7FFFFFFF, 4},
        {"777", Type(BLT_INT32, BLF_OCTAL), BLS_OK, 511, 4},
        {"-1", Type(BLT_INT32, BLF_OCTAL), BLS_INVALID_PARAM, 0, 4},
        {"8", Type(BLT_INT32, BLF_OCTAL), BLS_INVALID_PARAM, 0, 4},
        {"0x", Type(BLT_INT32, BLF_HEX), BLS_INVALID_PARAM, 0, 4},
        {"0xFFFFFFFF", Type(BLT_INT32, BLF_HEX), BLS_OK, 0x7FFFFFFF, 4},
        {"0X1aB", Type(BLT_INT32, BLF_HEX), BLS_OK, 0x1AB, 4},
        {"-1", Type(BLT_INT32, BLF_HEX), BLS_INVALID_PARAM, 0, 4},
        {"100000000", Type(BLT_INT32, BLF_HEX), BLS_INVALID_PARAM, 0, 4}, // nine digits
        {"101", Type(BLT_INT32, BLF_BINARY), BLS_INVALID_PARAM, 0, 4},    // rendering only
        {"5", Type(BLT_INT32, 0x500), BLS_INVALID_PARAM, 0, 4},
        {"5", Type(BLT_INT16, 0xFF00), BLS_INVALID_PARAM, 0, 2},
    };
    for (const IntegerCase& c : cases) {
        ExpectIntegerCase(c);
    }
}

// A minus sign is accepted and wraps within 32 bits, so -1 becomes 4294967295: valid for 32 bits,
// too large for 8. Text past the limit clamps instead. Hence -4294967295 turns into 1, whereas
// -4294967296 ends at 0xFFFFFFFF.
TEST(TextToValue, SmallUnsignedIntegersInEveryForm) {
    const IntegerCase cases[] = {
        {"255", Type(BLT_UINT8), BLS_OK, 255, 1},
        {"256", Type(BLT_UINT8), BLS_OVERFLOW, 0, 1},
        {"-1", Type(BLT_UINT8), BLS_OVERFLOW, 0, 1}, // -1 reads as 4294967295
        {"377", Type(BLT_UINT8, BLF_OCTAL), BLS_OK, 255, 1},
        {"0xff", Type(BLT_UINT8, BLF_HEX), BLS_OK, 255, 1},
        {"65535", Type(BLT_UINT16), BLS_OK, 65535, 2},
        {"65536", Type(BLT_UINT16), BLS_OVERFLOW, 0, 2},
        {"-0", Type(BLT_UINT16), BLS_OK, 0, 2},
        {"0xFFFFFFFF", Type(BLT_UINT32, BLF_HEX), BLS_OK, 0xFFFFFFFF, 4},
        {"-1", Type(BLT_UINT32), BLS_OK, 0xFFFFFFFF, 4},
        {"-4294967295", Type(BLT_UINT32), BLS_OK, 1, 4},
        {"-4294967296", Type(BLT_UINT32), BLS_OK, 0xFFFFFFFF, 4}, // saturated before negation
        {"4294967296", Type(BLT_UINT32, BLF_DECIMAL), BLS_OK, 0xFFFFFFFF, 4},
        {"37777777777", Type(BLT_UINT32, BLF_OCTAL), BLS_OK, 0xFFFFFFFF, 4},
        {"40000000000", Type(BLT_UINT32, BLF_OCTAL), BLS_OK, 0xFFFFFFFF, 4},
        {"1x", Type(BLT_UINT32), BLS_INVALID_PARAM, 0, 4},
        {"1", Type(BLT_UINT32, BLF_BINARY), BLS_INVALID_PARAM, 0, 4},
    };
    for (const IntegerCase& c : cases) {
        ExpectIntegerCase(c);
    }
}

// Unlike its 32-bit counterpart, the signed type wraps on overflow, and -5 read as unsigned gives
// 0 because the unsigned parser stops at the minus sign. Hex is read for the unsigned type only.
// Two kinds of refusal must stay apart: octal, and hex for the signed type, answer
// BLS_NOT_APPLICABLE, while binary answers BLS_INVALID_PARAM.
TEST(TextToValue, SixtyFourBitIntegers) {
    const IntegerCase cases[] = {
        {"-9223372036854775808", Type(BLT_INT64), BLS_OK, 0x8000000000000000u, 8},
        {"+5", Type(BLT_INT64, BLF_DECIMAL), BLS_OK, 5, 8},
        {"9223372036854775808", Type(BLT_INT64), BLS_OK, 0x8000000000000000u, 8}, // wraps
        {"-", Type(BLT_INT64), BLS_OK, 0, 8},
        {"1 ", Type(BLT_INT64), BLS_INVALID_PARAM, 0, 8},
        {"7", Type(BLT_INT64, BLF_OCTAL), BLS_NOT_APPLICABLE, 0, 8},
        {"0x1", Type(BLT_INT64, BLF_HEX), BLS_NOT_APPLICABLE, 0, 8},
        {"1", Type(BLT_INT64, BLF_BINARY), BLS_INVALID_PARAM, 0, 8},
        {"18446744073709551615", Type(BLT_UINT64), BLS_OK, UINT64_MAX, 8},
        {"-5", Type(BLT_UINT64), BLS_OK, 0, 8},
        {"7", Type(BLT_UINT64, BLF_OCTAL), BLS_NOT_APPLICABLE, 0, 8},
        {"0x0123456789ABCDEF", Type(BLT_UINT64, BLF_HEX), BLS_OK, 0x0123456789ABCDEFu, 8},
        {"0xffffffffffffffff", Type(BLT_UINT64, BLF_HEX), BLS_OK, UINT64_MAX, 8},
        {"FFFFFFFF", Type(BLT_UINT64, BLF_HEX), BLS_OK, 0xFFFFFFFFu, 8},
        {"123456789", Type(BLT_UINT64, BLF_HEX), BLS_OK, 0x123456789u, 8},
        {"0x10000000000000000", Type(BLT_UINT64, BLF_HEX), BLS_INVALID_PARAM, 0, 8},
        {"0x", Type(BLT_UINT64, BLF_HEX), BLS_INVALID_PARAM, 0, 8},
        {"1", Type(BLT_UINT64, BLF_BINARY), BLS_INVALID_PARAM, 0, 8},
    };
    for (const IntegerCase& c : cases) {
        ExpectIntegerCase(c);
    }
}

// Booleans take two bytes and match the whole word in either case, so a trailing space or a bare 1
// is refused. An unknown language name is a different failure, BLS_FAILED, from malformed boolean
// text, BLS_INVALID_PARAM.
TEST(TextToValue, BooleansAndLanguageIds) {
    const IntegerCase cases[] = {
        {"true", Type(BLT_BOOL), BLS_OK, 1, 2},
        {"TRUE", Type(BLT_BOOL), BLS_OK, 1, 2},
        {"FaLsE", Type(BLT_BOOL, BLF_HEX), BLS_OK, 0, 2}, // the form does not matter
        {"yes", Type(BLT_BOOL), BLS_INVALID_PARAM, 0, 2},
        {"1", Type(BLT_BOOL), BLS_INVALID_PARAM, 0, 2},
        {"true ", Type(BLT_BOOL), BLS_INVALID_PARAM, 0, 2},
        {"tru", Type(BLT_BOOL), BLS_INVALID_PARAM, 0, 2},
        {"", Type(BLT_BOOL), BLS_INVALID_PARAM, 0, 2},
        {"en_US", Type(BLT_LANGID), BLS_OK, 1033, 4},
        {"zh_TW", Type(BLT_LANGID), BLS_OK, 1028, 4},
        {"EN_US", Type(BLT_LANGID), BLS_FAILED, 0, 4}, // names are case-sensitive
        {"xx_XX", Type(BLT_LANGID), BLS_FAILED, 0, 4},
    };
    for (const IntegerCase& c : cases) {
        ExpectIntegerCase(c);
    }
}

#ifndef _WIN32
TEST(TextToValue, IPv4NeedsTheSocketLibrary) {
    // The native build has no socket library; the Windows build is shown in convert_ipv4_tests.
    ExpectIntegerCase({"1.2.3.4", Type(BLT_IPV4), BLS_NOT_APPLICABLE, 0, 4});
}
#endif

// Double conversion accepts every row here with BLS_OK; text without a number simply gives 0.
// Whole numbers go through a 64-bit integer, which explains why -0 loses its sign and -0.0, read
// as floating point, keeps it.
TEST(TextToValue, DoublesTakeTheIntegerPathFirst) {
    struct Case {
        const char* text;
        ValueType type;
        double value;
    };
    const Case cases[] = {
        {"1.5", Type(BLT_DOUBLE), 1.5},
        {"42", Type(BLT_DOUBLE), 42.0},
        {"abc", Type(BLT_DOUBLE), 0.0},
        {"-", Type(BLT_DOUBLE), 0.0},
        {"-0", Type(BLT_DOUBLE), 0.0}, // the integer path has no negative zero
        {"-0.0", Type(BLT_DOUBLE), -0.0},
        {"9007199254740993", Type(BLT_DOUBLE), 9007199254740992.0}, // 2^53 + 1, tie to even
        {"-9223372036854775808", Type(BLT_DOUBLE), -9223372036854775808.0},
        // Past the 64-bit range the integer path would wrap; such text is read as a double.
        {"18446744073709551616", Type(BLT_DOUBLE), 18446744073709551616.0},
        {"100000000000000000000", Type(BLT_DOUBLE, BLF_DECIMAL), 1e20},
        {"0x1A", Type(BLT_DOUBLE, BLF_HEX), 26.0},  // no hex integers: a hex float
        {"017", Type(BLT_DOUBLE, BLF_OCTAL), 17.0}, // no octal integers: decimal
        {"101", Type(BLT_DOUBLE, BLF_BINARY), 101.0},
        {" 2.5e1xyz", Type(BLT_DOUBLE), 25.0},
        {"-1e400", Type(BLT_DOUBLE), -INFINITY},
        {"", Type(BLT_DOUBLE), 0.0},
    };
    for (const Case& c : cases) {
        // No row expects 123, so a call that writes nothing is noticed.
        double out = 123.0;
        uint32_t size = 16;
        EXPECT_EQ(BLS_OK, BLTextToValue(c.text, &out, &size, c.type)) << Describe(c.text, c.type);
        EXPECT_EQ(8u, size);
        // Bytes are compared because == treats 0.0 and -0.0 as equal and would hide the sign that
        // two rows depend on.
        EXPECT_EQ(0, memcmp(&c.value, &out, sizeof out))
            << Describe(c.text, c.type) << " gave " << out;
    }
}

TEST(TextToValue, RefusesMissingPointersAndUnknownTypes) {
    uint32_t out = 0;
    uint32_t size = 4;
    EXPECT_EQ(BLS_INVALID_PARAM, BLTextToValue(nullptr, &out, &size, Type(BLT_INT32)));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTextToValue("1", &out, nullptr, Type(BLT_INT32)));
    // A null out with size 4 is an error, whereas with size 0 it is a query, as the width test
    // shows. None of the three refusals changes size.
    EXPECT_EQ(BLS_INVALID_PARAM, BLTextToValue("1", nullptr, &size, Type(BLT_INT32)));
    EXPECT_EQ(4u, size);
    for (ValueType type : {Type(BLT_TIME), Type(17), Type(0xFF), Type(BLT_TIME, BLF_HEX)}) {
        // Each refusal of an unknown type sets size to 0, so it must be filled again before the
        // next call.
        size = 4;
        EXPECT_EQ(BLS_BAD_ARGUMENT, BLTextToValue("1", &out, &size, type)) << type;
        EXPECT_EQ(0u, size);
    }
}

TEST(TextToValue, FixedWidthsAreCheckedBeforeTheText) {
    struct Case {
        uint32_t code;
        const char* text;
        uint32_t width;
    };
    const Case cases[] = {
        {BLT_BOOL, "true", 2}, {BLT_INT8, "1", 1},       {BLT_INT16, "1", 2},
        {BLT_INT32, "1", 4},   {BLT_INT64, "1", 8},      {BLT_UINT8, "1", 1},
        {BLT_UINT16, "1", 2},  {BLT_UINT32, "1", 4},     {BLT_UINT64, "1", 8},
        {BLT_DOUBLE, "1", 8},  {BLT_LANGID, "en_US", 4}, {BLT_IPV4, "1.2.3.4", 4},
    };
    for (const Case& c : cases) {
        // A null out with size 0 is a size query.
        uint32_t size = 0;
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLTextToValue(c.text, nullptr, &size, Type(c.code)));
        EXPECT_EQ(c.width, size) << c.code;
        // One short: nothing is written, even for bad text.
        std::vector<uint8_t> shortOut(c.width - 1 + 1, kUntouched);
        // The buffer has the full width but one byte less is declared, so a stray write to the
        // last byte would show.
        size = c.width - 1;
        // Reporting the short buffer here proves the order, since the text would otherwise earn
        // its own refusal from the integer types.
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLTextToValue("bad", shortOut.data(), &size, Type(c.code)));
        EXPECT_EQ(c.width, size) << c.code;
        EXPECT_EQ(std::vector<uint8_t>(c.width, kUntouched), shortOut) << c.code;
        // Exact: the width is enough.
        if (c.code != BLT_IPV4) {
            // IPv4 is left out because its conversion depends on the socket library:
            // BLS_NOT_APPLICABLE without one, BLS_NOT_STARTED before it is started.
            std::vector<uint8_t> exact(c.width);
            size = c.width;
            EXPECT_EQ(BLS_OK, BLTextToValue(c.text, exact.data(), &size, Type(c.code))) << c.code;
            EXPECT_EQ(c.width, size);
        }
    }
}

// Rows for the variable-size types; the stored bytes are compared in full.
struct BytesCase {
    const char* text;
    ValueType type;
    BLStatus status;
    std::vector<uint8_t> stored; // with BLS_OK
    uint32_t size;               // *size afterwards, given a roomy out
};

// The default form reads pairs of hex digits, and the hex form reads 0xNN items separated by
// commas. The failing rows report the text length plus one instead of a byte count: 0102 gives 5
// and 0x100 gives 6. BLT_HEXBYTES reads digit pairs in each form tried here.
TEST(TextToValue, ByteArraysInTheirForms) {
    const BytesCase cases[] = {
        {"01ABff", Type(BLT_BYTES), BLS_OK, {0x01, 0xAB, 0xFF}, 3},
        {"0x01,0xAB,0xFF", Type(BLT_BYTES, BLF_HEX), BLS_OK, {0x01, 0xAB, 0xFF}, 3},
        {"0x7F", Type(BLT_BYTES, BLF_HEX), BLS_OK, {0x7F}, 1},
        {"", Type(BLT_BYTES), BLS_OK, {}, 0},
        {"0102", Type(BLT_HEXBYTES), BLS_OK, {0x01, 0x02}, 2},
        {"0102", Type(BLT_HEXBYTES, BLF_HEX), BLS_OK, {0x01, 0x02}, 2}, // the form is ignored
        {"0102", Type(BLT_HEXBYTES, BLF_OCTAL), BLS_OK, {0x01, 0x02}, 2},
        {"0102", Type(BLT_BYTES, BLF_OCTAL), BLS_BAD_ARGUMENT, {}, 5},
        {"0102", Type(BLT_BYTES, BLF_BINARY), BLS_BAD_ARGUMENT, {}, 5},
        {"0102", Type(BLT_BYTES, BLF_DECIMAL), BLS_BAD_ARGUMENT, {}, 5},
        {"-1", Type(BLT_BYTES), BLS_FAILED, {}, 3},           // a field beyond a byte
        {"0x1", Type(BLT_BYTES, BLF_HEX), BLS_FAILED, {}, 4}, // not whole "0xNN," items
        {"0x100", Type(BLT_BYTES, BLF_HEX), BLS_FAILED, {}, 6},
    };
    for (const BytesCase& c : cases) {
        std::vector<uint8_t> out(16, kUntouched);
        uint32_t size = 16;
        EXPECT_EQ(c.status, BLTextToValue(c.text, out.data(), &size, c.type))
            << Describe(c.text, c.type);
        EXPECT_EQ(c.size, size) << Describe(c.text, c.type);
        std::vector<uint8_t> expected = c.stored;
        // Padding with the marker makes one comparison cover both the result and the bytes behind
        // it; a failing row expects sixteen untouched bytes.
        expected.resize(16, kUntouched);
        EXPECT_EQ(expected, out) << Describe(c.text, c.type);
    }
}

// Roomy, exact and one short for each variable-size type, and the null-out query.
TEST(TextToValue, VariableSizesAnswerTheirNeed) {
    struct Case {
        const char* text;
        ValueType type;
        // Counted in bytes, terminator included for the two string types, so the wide row needs 3
        // units of 2 bytes.
        uint32_t need;
        BLStatus query; // null out, size 0
    };
    const Case cases[] = {
        {"01ABff", Type(BLT_BYTES), 3, BLS_BUFFER_TOO_SMALL},
        {"0x01,0x02", Type(BLT_BYTES, BLF_HEX), 2, BLS_BUFFER_TOO_SMALL},
        {"A0B1C2D3", Type(BLT_HEXBYTES), 4, BLS_BUFFER_TOO_SMALL},
        {"abc", Type(BLT_STRING), 4, BLS_BUFFER_TOO_SMALL},
        {"", Type(BLT_STRING), 1, BLS_BUFFER_TOO_SMALL},
        {"a\xC3\xA9", Type(BLT_WSTRING), 6, BLS_OK}, // "aé": two units and the terminator
    };
    for (const Case& c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(c.query, BLTextToValue(c.text, nullptr, &size, c.type)) << c.text;
        EXPECT_EQ(c.need, size) << c.text;
        // For the empty string need - 1 is 0, which with a real buffer still answers too small.
        for (uint32_t capacity : {c.need + 10, c.need, c.need - 1}) {
            std::vector<uint8_t> out(c.need + 10, kUntouched);
            size = capacity;
            const BLStatus expected = capacity >= c.need ? BLS_OK : BLS_BUFFER_TOO_SMALL;
            EXPECT_EQ(expected, BLTextToValue(c.text, out.data(), &size, c.type))
                << c.text << " capacity " << capacity;
            EXPECT_EQ(c.need, size) << c.text << " capacity " << capacity;
            if (expected == BLS_OK) {
                EXPECT_EQ(kUntouched, out[c.need]) << "nothing past the need";
            } else if (c.type != Type(BLT_WSTRING)) {
                // A short buffer must stay untouched for the other types; what the wide type
                // leaves behind is not checked.
                EXPECT_EQ(std::vector<uint8_t>(c.need + 10, kUntouched), out) << c.text;
            }
        }
    }
}

TEST(TextToValue, StringsAreCopiedWithTheirTerminator) {
    char out[8];
    memset(out, 'x', sizeof out);
    uint32_t size = 4;
    ASSERT_EQ(BLS_OK, BLTextToValue("abc", out, &size, Type(BLT_STRING)));
    EXPECT_EQ(0, memcmp("abc\0xxxx", out, 8));

    BLWChar wide[4];
    size = sizeof wide;
    ASSERT_EQ(BLS_OK, BLTextToValue("a\xC3\xA9", wide, &size, Type(BLT_WSTRING)));
    const BLWChar expected[] = {'a', 0x00E9, 0};
    EXPECT_EQ(0, memcmp(expected, wide, sizeof expected));
}

TEST(TextToValue, WideStringsPassTheUnicodeAnswerThrough) {
    // Invalid UTF-8 and a code point beyond UTF-16, with a roomy out and as a query.
    for (const char* text : {"\xFF", "\xF4\x90\x80\x80", "ok"}) {
        for (uint32_t capacity : {0u, 64u}) {
            BLWChar expectedOut[32];
            BLWChar out[32];
            uint32_t expectedSize = capacity;
            uint32_t size = capacity;
            const BLStatus expected =
                BLUtf8ToWide(capacity ? expectedOut : nullptr, &expectedSize, text);
            // The expected answers come from BLUtf8ToWide itself, so the test holds the two calls
            // together without fixing a status for bad UTF-8. The hex form is passed along to show
            // that it has no influence.
            EXPECT_EQ(expected, BLTextToValue(text, capacity ? out : nullptr, &size,
                                              Type(BLT_WSTRING, BLF_HEX)));
            EXPECT_EQ(expectedSize, size);
        }
    }
}

TEST(TextToValue, ByteArraysSurviveEveryAllocationFailure) {
    for (ValueType type : {Type(BLT_BYTES), Type(BLT_BYTES, BLF_HEX), Type(BLT_HEXBYTES)}) {
        const char* text = type == Type(BLT_BYTES, BLF_HEX) ? "0x01,0x02" : "0102";
        uint8_t out[4];
        bltest::ForEachAllocationFailure(
            [&] {
                // Declared inside the callback because the call overwrites it, so each run starts
                // with 4 again.
                uint32_t size = sizeof out;
                const BLStatus status = BLTextToValue(text, out, &size, type);
                EXPECT_TRUE(status == BLS_OK || status == BLS_FAILED) << status;
                // Tells the helper whether this run converted fully; a run that lost an allocation
                // may answer BLS_FAILED but no other error.
                return status == BLS_OK && size == 2 && out[0] == 1 && out[1] == 2;
            },
            [] {});
    }
}

} // namespace

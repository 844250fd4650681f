// Typed values to text: every type and form, each buffer roomy, exact and one short, and
// allocation failures of the byte renderings.
#include "brenlib/convert/blconvert.h"
#include "brenlib/text/bltext.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks BLValueToText from the outside: the text it gives, the size it reports and what it leaves
// unwritten. Bytes and Type build the raw value and the combined type for a Case, and
// ExpectRendering runs that Case at several capacities. The need in a Case is the capacity
// demanded, which can exceed the text: int8 -1 needs 17 but reports 3 once rendered. Refusals and
// allocation failures have tests of their own. The '#' fill marks characters no call has written.
constexpr char kUntouched = '#';

// T decides how many bytes the value has: Bytes<uint16_t>(1) gives the two that a BLT_BOOL is
// loaded from, where a plain 1 would give the size of an int.
template <class T> std::vector<uint8_t> Bytes(T value) {
    std::vector<uint8_t> bytes(sizeof value);
    memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Chosen for a braced list, from which the template above cannot deduce T.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
    return bytes;
}

ValueType Type(uint32_t code, uint32_t form = BLF_DEFAULT) {
    return static_cast<ValueType>(code | form);
}

struct Case {
    std::vector<uint8_t> value;
    ValueType type;
    std::string text;
    uint32_t need;      // the capacity asked for
    bool empty = false; // valueLen 0 (the value pointer stays valid)
};

std::string Describe(const Case& c) {
    return "type " + std::to_string(c.type) + " expecting \"" + c.text + "\"";
}

// Roomy, exact and one short, and no out at all.
void ExpectRendering(const Case& c) {
    const uint32_t valueLen = c.empty ? 0 : static_cast<uint32_t>(c.value.size());
    for (uint32_t capacity : {c.need + 40, c.need, c.need - 1}) {
        // The buffer is larger than the capacity the call is told, so a write past that capacity
        // lands on '#' characters and shows up instead of damaging other memory.
        std::vector<char> out(c.need + 40, kUntouched);
        uint32_t size = capacity;
        const BLStatus expected = capacity >= c.need ? BLS_OK : BLS_BUFFER_TOO_SMALL;
        // A failed ASSERT leaves just this function, so the calling test goes on to its next case.
        ASSERT_EQ(expected, BLValueToText(c.value.data(), valueLen, out.data(), &size, c.type))
            << Describe(c) << " capacity " << capacity;
        if (expected == BLS_OK) {
            EXPECT_EQ(c.text, std::string(out.data())) << Describe(c);
            EXPECT_EQ(c.text.size() + 1, size) << Describe(c);
            EXPECT_EQ(kUntouched, out[c.need]) << Describe(c) << ": nothing past the need";
        } else {
            EXPECT_EQ(c.need, size) << Describe(c);
            // The UTF-8 conversion leaves what fitted, as the text service documents.
            if (c.type != Type(BLT_WSTRING)) {
                EXPECT_EQ(std::vector<char>(c.need + 40, kUntouched), out) << Describe(c);
            }
        }
    }
    // A missing out counts as too small however large a size is claimed, and the need is still
    // reported.
    uint32_t size = c.need + 40;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLValueToText(c.value.data(), valueLen, nullptr, &size, c.type))
        << Describe(c) << " without an out";
    EXPECT_EQ(c.need, size) << Describe(c);
}

TEST(ValueToText, BooleansAndSmallIntegersInEveryForm) {
    const std::string ones(32, '1');
    // Signed values are widened to 32 bits before a form is applied, so int8 -1 in octal is
    // 0xFFFFFFFF, 37777777777, while uint8 255 stays 255. Hex zero has no 0x, as with printf's #
    // flag.
    const Case cases[] = {
        {Bytes<uint16_t>(1), Type(BLT_BOOL), "true", 5},
        {Bytes<uint16_t>(0), Type(BLT_BOOL), "false", 6},
        {Bytes<uint16_t>(2), Type(BLT_BOOL), "false", 6},
        {Bytes<int8_t>(-1), Type(BLT_INT8), "-1", 17},
        {Bytes<int8_t>(-1), Type(BLT_INT8, BLF_OCTAL), "37777777777", 17},
        {Bytes<int8_t>(-128), Type(BLT_INT8, BLF_BINARY), "11111111111111111111111110000000", 33},
        {Bytes<int16_t>(-1), Type(BLT_INT16, BLF_HEX), "0xffffffff", 17},
        {Bytes<int16_t>(-1), Type(BLT_INT16, BLF_BINARY), ones, 33},
        {Bytes<int32_t>(INT32_MIN), Type(BLT_INT32), "-2147483648", 17},
        {Bytes<int32_t>(26), Type(BLT_INT32, BLF_HEX), "0x1a", 17},
        {Bytes<int32_t>(0), Type(BLT_INT32, BLF_HEX), "0", 17},
        {Bytes<int32_t>(8), Type(BLT_INT32, BLF_OCTAL), "10", 17},
        {Bytes<int32_t>(5), Type(BLT_INT32, BLF_DECIMAL), "5", 17},
        {Bytes<int32_t>(-5), Type(BLT_INT32, 0x700), "-5", 17}, // unknown forms are decimal
        {Bytes<int32_t>(0), Type(BLT_INT32, BLF_BINARY), "0", 33},
        {Bytes<uint8_t>(255), Type(BLT_UINT8), "255", 16},
        {Bytes<uint16_t>(65535), Type(BLT_UINT16, BLF_BINARY), "1111111111111111", 33},
        {Bytes<uint16_t>(65535), Type(BLT_UINT16, BLF_HEX), "0xffff", 16},
        {Bytes<uint32_t>(UINT32_MAX), Type(BLT_UINT32), "4294967295", 16},
        {Bytes<uint32_t>(UINT32_MAX), Type(BLT_UINT32, BLF_OCTAL), "37777777777", 16},
        {Bytes<uint32_t>(UINT32_MAX), Type(BLT_UINT32, BLF_BINARY), ones, 33},
    };
    for (const Case& c : cases) {
        ExpectRendering(c);
    }
}

TEST(ValueToText, WideNumbersAndLanguageIds) {
    // 64-bit integers ignore the form and come out in decimal. NAN and INFINITY are floats, hence
    // the explicit Bytes<double>, which gives the eight bytes a BLT_DOUBLE is loaded from.
    const Case cases[] = {
        {Bytes<int64_t>(INT64_MIN), Type(BLT_INT64, BLF_HEX), "-9223372036854775808", 33},
        {Bytes<int64_t>(0), Type(BLT_INT64), "0", 33},
        {Bytes<uint64_t>(UINT64_MAX), Type(BLT_UINT64, BLF_BINARY), "18446744073709551615", 32},
        {Bytes(1.5), Type(BLT_DOUBLE), "1.500", 32},
        {Bytes(2.0 / 3), Type(BLT_DOUBLE), "0.667", 32},
        {Bytes(-0.0), Type(BLT_DOUBLE), "0.000", 32},
        {Bytes(1e20), Type(BLT_DOUBLE), "100000000000000000000.000", 32},
        {Bytes<double>(NAN), Type(BLT_DOUBLE), "NaN", 32},
        {Bytes<double>(-INFINITY), Type(BLT_DOUBLE), "-Inf", 32},
        // Longer than the fixed capacity: the need is the text's, not a cut text.
        {Bytes(1e30), Type(BLT_DOUBLE), "1000000000000000019884624838656.000", 36},
        {Bytes<uint32_t>(1031), Type(BLT_LANGID), "de", 16},
        {Bytes<uint32_t>(9999), Type(BLT_LANGID), "en_US", 16},
    };
    for (const Case& c : cases) {
        ExpectRendering(c);
    }
}

std::string HexDumpOf(const std::vector<uint8_t>& bytes) {
    uint32_t count = static_cast<uint32_t>(bytes.size());
    // count goes in as the number of bytes. The expected dump comes from the text service itself,
    // so the case checks that it is passed on whole, not how it is laid out.
    char* dump = BLHexDumpAlloc(bytes.data(), &count, 0);
    std::string text = dump != nullptr ? dump : "";
    BLMemFree(dump);
    return text;
}

TEST(ValueToText, BytesStringsAndWideStrings) {
    const std::vector<uint8_t> eighty(80, 0x5A);
    std::string fiveA; // 63 bytes shown
    for (int i = 0; i < 63; ++i) {
        fiveA += "5A";
    }
    const std::vector<uint8_t> seventeen = {0, 1,  2,  3,  4,  5,  6,  7,  8,
                                            9, 10, 11, 12, 13, 14, 15, 'A'};
    // In UTF-8 these take 1, 2 and 4 bytes, the surrogate pair being one character, and the
    // terminator brings the need to 8.
    const BLWChar wide[] = {'a', 0x00E9, 0xD83D, 0xDE00, 0};
    std::vector<uint8_t> wideBytes(sizeof wide);
    memcpy(wideBytes.data(), wide, sizeof wide);
    // BLT_HEXBYTES ignores the form, so BLF_HEX gives DEAD and not a 0x list. No bytes at all
    // still make an empty dump, while the other two BLT_BYTES renderings refuse them.
    const Case cases[] = {
        {Bytes({0x01, 0xAB}), Type(BLT_BYTES), "01AB", 5},
        {Bytes({0x01, 0xAB}), Type(BLT_BYTES, BLF_HEX), "0x01,0xAB", 10},
        {Bytes({0x7F}), Type(BLT_BYTES, BLF_HEX), "0x7F", 5},
        {seventeen, Type(BLT_BYTES, BLF_BINARY), HexDumpOf(seventeen), 163},
        {Bytes({0}), Type(BLT_BYTES, BLF_BINARY), "", 1, true},
        {Bytes({'a', 'b', 'c', 0}), Type(BLT_STRING), "abc", 4},
        {Bytes({0}), Type(BLT_STRING), "", 1},
        {wideBytes, Type(BLT_WSTRING), "a\xC3\xA9\xF0\x9F\x98\x80", 8},
        {Bytes({0xDE, 0xAD}), Type(BLT_HEXBYTES, BLF_HEX), "DEAD", 5},
        {Bytes({0}), Type(BLT_HEXBYTES), "", 1, true},
        {eighty, Type(BLT_HEXBYTES), fiveA, 127},
    };
    for (const Case& c : cases) {
        ExpectRendering(c);
    }
}

TEST(ValueToText, HexBytesShowTheFirstSixtyThreeBytes) {
    std::vector<uint8_t> value(80);
    for (size_t i = 0; i < value.size(); ++i) {
        value[i] = static_cast<uint8_t>(i);
    }
    char out[128];
    uint32_t size = sizeof out;
    ASSERT_EQ(BLS_OK, BLValueToText(value.data(), 80, out, &size, Type(BLT_HEXBYTES)));
    EXPECT_EQ(127u, size);
    EXPECT_EQ(std::string("000102030405"), std::string(out, 12));
    // Each byte takes two digits, so offset 120 is byte 60, 0x3C. Comparing up to the terminator
    // also proves that byte 62, 0x3E, is the last one shown.
    EXPECT_EQ(std::string("3C3D3E"), std::string(out + 120));
}

TEST(ValueToText, RefusesWhatItCannotRender) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint32_t size = 64;
    char out[64];
    EXPECT_EQ(BLS_INVALID_PARAM, BLValueToText(nullptr, 4, out, &size, Type(BLT_INT32)));
    EXPECT_EQ(BLS_INVALID_PARAM, BLValueToText(bytes, 4, out, nullptr, Type(BLT_INT32)));
    struct Refusal {
        uint32_t valueLen;
        ValueType type;
        BLStatus status;
    };
    const Refusal refusals[] = {
        {4, Type(17), BLS_BAD_ARGUMENT},
        {4, Type(0xFF, BLF_HEX), BLS_BAD_ARGUMENT},
        {4, Type(BLT_BYTES, BLF_OCTAL), BLS_BAD_ARGUMENT},
        {4, Type(BLT_BYTES, BLF_DECIMAL), BLS_BAD_ARGUMENT},
        {4, Type(BLT_BYTES, 0x500), BLS_BAD_ARGUMENT},
        {0, Type(BLT_BYTES), BLS_FAILED}, // no bytes to render
        {0, Type(BLT_BYTES, BLF_HEX), BLS_FAILED},
#ifndef _WIN32
        {4, Type(BLT_IPV4), BLS_NOT_APPLICABLE}, // no socket library in the native build
#endif
    };
    for (const Refusal& r : refusals) {
        // Set again for each call, since a call may overwrite it.
        size = sizeof out;
        EXPECT_EQ(r.status, BLValueToText(bytes, r.valueLen, out, &size, r.type)) << r.type;
    }
    // The conversion error must come through both when converting and when only measuring. The
    // length of 0 does no harm, because wide strings are read up to their zero unit.
    const BLWChar loneSurrogate[] = {'a', 0xD800, 0};
    for (char* target : {out, static_cast<char*>(nullptr)}) {
        size = sizeof out;
        EXPECT_EQ(BLS_BAD_STATE, BLValueToText(loneSurrogate, 0, target, &size, Type(BLT_WSTRING)));
    }
}

TEST(ValueToText, ByteRenderingsSurviveEveryAllocationFailure) {
    const uint8_t bytes[3] = {0x10, 0x20, 0x30};
    const struct {
        ValueType type;
        const char* text;
    } renderings[] = {
        {Type(BLT_BYTES), "102030"},
        {Type(BLT_BYTES, BLF_HEX), "0x10,0x20,0x30"},
        {Type(BLT_BYTES, BLF_BINARY), nullptr},
    };
    for (const auto& r : renderings) {
        char out[200];
        bltest::ForEachAllocationFailure(
            [&] {
                uint32_t size = sizeof out;
                const BLStatus status = BLValueToText(bytes, 3, out, &size, r.type);
                EXPECT_TRUE(status == BLS_OK || status == BLS_FAILED) << status;
                // The text is compared only after BLS_OK, so an out that was never filled is not
                // read. The hex dump has no expected text and is judged by its status alone.
                return status == BLS_OK && (r.text == nullptr || std::string(r.text) == out);
            },
            [] {});
    }
}

} // namespace

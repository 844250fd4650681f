// 32-bit numbers and doubles as UTF-16 text, and UTF-16 number text read back.
#include "brenlib/convert/blconvert.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the conversions between numbers and UTF-16 text in both directions. Wide and Narrow carry
// ASCII test text to and from BLWChar, so the tables can be written as plain strings. For the
// writing direction, ExpectSizes measures, renders at several capacities and returns the text, or
// "(failed)" when the conversion refuses its arguments. The reading direction has no status to
// check: text that cannot be converted reads as zero. Sizes here are in bytes, two for each UTF-16
// unit, terminator included.
std::vector<BLWChar> Wide(const std::string& text) {
    return std::vector<BLWChar>(text.begin(), text.end() + 1);
}

// Each unit is cut down to a char, which is right only for ASCII. The digits, signs, points and
// letters of the renderings all are.
std::string Narrow(const BLWChar* text) {
    std::string narrow;
    for (; *text != 0; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

// The rendering, given a roomy out; then the same call exact, one short and without an out.
template <class Render> std::string ExpectSizes(Render render) {
    uint32_t need = 0;
    // A call without an out succeeds and reports the need, unlike BLValueToText, which answers
    // BLS_BUFFER_TOO_SMALL.
    if (render(nullptr, &need) != BLS_OK) {
        return "(failed)";
    }
    // The need is in bytes and the vector in units: "ff" needs 6 bytes, so 3 units and 8 spare
    // ones.
    std::vector<BLWChar> out(need / 2 + 8, 0x2323);
    // Two bytes less is one unit short, the smallest shortage there can be.
    for (uint32_t capacity : {need + 8, need, need - 2}) {
        uint32_t size = capacity;
        EXPECT_EQ(capacity >= need ? BLS_OK : BLS_FAILED, render(out.data(), &size));
        // The need is reported on the failed short call too.
        EXPECT_EQ(need, size) << "capacity " << capacity;
        EXPECT_EQ(0x2323, out[need / 2]) << "nothing past the need";
    }
    // The loop ended with the short call, so the text is rendered once more before it is read.
    uint32_t size = need;
    EXPECT_EQ(BLS_OK, render(out.data(), &size));
    return Narrow(out.data());
}

TEST(NumbersToWide, LongsInEveryRadix) {
    const std::string ones(32, '1');
    struct Case {
        int32_t value;
        int32_t radix;
        std::string text;
    };
    // Only radix 10 shows a sign; the others show the 32-bit pattern, so -1 in radix 36 is
    // 4294967295, 1z141z3. Radixes 2 and 36 are accepted, 1 and 37 refused.
    const Case cases[] = {
        {0, 10, "0"},
        {-1, 10, "-1"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 10, "2147483647"},
        {-1, 16, "ffffffff"},
        {-1, 2, ones},
        {-1, 8, "37777777777"},
        {255, 16, "ff"},
        {35, 36, "z"},
        {-1, 36, "1z141z3"},
        {5, 2, "101"},
        {0, 10, "0"},
        {1, 1, "(failed)"},
        {1, 37, "(failed)"},
        {1, 0, "(failed)"},
        {1, -10, "(failed)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, ExpectSizes([&](BLWChar* out, uint32_t* size) {
                      return BLLongToWide(c.value, c.radix, out, size);
                  }))
            << c.value << " radix " << c.radix;
    }
}

TEST(NumbersToWide, UnsignedLongs) {
    struct Case {
        uint32_t value;
        int32_t radix;
        std::string text;
    };
    // 48 is 6 * 7 + 6, hence 66 in radix 7.
    const Case cases[] = {
        {UINT32_MAX, 10, "4294967295"},
        {UINT32_MAX, 2, std::string(32, '1')},
        {255, 16, "ff"},
        {0, 7, "0"},
        {48, 7, "66"},
        {1, 40, "(failed)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, ExpectSizes([&](BLWChar* out, uint32_t* size) {
                      return BLULongToWide(c.value, c.radix, out, size);
                  }))
            << c.value << " radix " << c.radix;
    }
}

TEST(NumbersToWide, DoublesWithTheirDecimals) {
    struct Case {
        double value;
        int32_t decimals;
        std::string text;
    };
    const Case cases[] = {
        {3.14159, 2, "3.14"},
        {2.5, 0, "2"}, // ties of exact binary values go to the even digit
        {1.5, 0, "2"},
        {-1.005, 2, "-1.00"}, // -1.00499999999999989...
        {1e20, 3, "100000000000000000000.000"},
        {NAN, 2, "NaN"},
        {-INFINITY, 2, "-Inf"},
        {1e300, 2, "(failed)"}, // longer than the scratch
        {1.0, -1, "(failed)"},
        {1.0, 200, "(failed)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, ExpectSizes([&](BLWChar* out, uint32_t* size) {
                      return BLDoubleToWide(c.value, c.decimals, out, size);
                  }))
            << c.value << " with " << c.decimals;
    }
    // 1e100 has 101 integer digits: 25 decimals make the longest text the scratch holds.
    uint32_t size = 0;
    EXPECT_EQ(BLS_OK, BLDoubleToWide(1e100, 25, nullptr, &size));
    // 101 digits, the point and 25 decimals are 127 characters, and the terminator makes 128 units
    // of two bytes.
    EXPECT_EQ(2u * 128, size);
    // One more decimal fails even when only the size is asked for.
    EXPECT_EQ(BLS_FAILED, BLDoubleToWide(1e100, 26, nullptr, &size));
}

TEST(WideToNumbers, ReadLikeTheRuntimeReaders) {
    struct Case {
        std::string text;
        int32_t asLong;
        uint32_t asULong;
        int64_t asInt64;
        uint64_t asUInt64;
        double asDouble;
    };
    // The readers differ outside their ranges. The 32-bit ones stop at their limits, though the
    // unsigned one wraps a small negative: -42 gives 4294967254. The unsigned 64-bit one gives 0
    // for negatives, and the signed one wraps 18446744073709551615 to -1. Integer readers stop at
    // the x of 0x10, where the double reader takes it as hex.
    const Case cases[] = {
        {"  -42xyz", -42, 4294967254u, -42, 0, -42.0},
        {"+7", 7, 7, 7, 7, 7.0},
        {"2147483648", INT32_MAX, 2147483648u, 2147483648, 2147483648u, 2147483648.0},
        {"-2147483649", INT32_MIN, 2147483647u, -2147483649, 0, -2147483649.0},
        {"4294967296", INT32_MAX, UINT32_MAX, 4294967296, 4294967296u, 4294967296.0},
        {"-9223372036854775808", INT32_MIN, UINT32_MAX, INT64_MIN, 0, -9223372036854775808.0},
        {"18446744073709551615", INT32_MAX, UINT32_MAX, -1, UINT64_MAX, 18446744073709551615.0},
        {"0x10", 0, 0, 0, 0, 16.0},
        {"1.5e3", 1, 1, 1, 1, 1500.0},
        {"abc", 0, 0, 0, 0, 0.0},
        {"", 0, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<BLWChar> wide = Wide(c.text);
        EXPECT_EQ(c.asLong, BLWideToLong(wide.data())) << c.text;
        EXPECT_EQ(c.asULong, BLWideToULong(wide.data())) << c.text;
        EXPECT_EQ(c.asInt64, BLWideToInt64(wide.data())) << c.text;
        EXPECT_EQ(c.asUInt64, BLWideToUInt64(wide.data())) << c.text;
        EXPECT_EQ(c.asDouble, BLWideToDouble(wide.data())) << c.text;
    }
}

TEST(WideToNumbers, TextThatDoesNotConvertReadsAsZero) {
    // Text beyond ASCII needs more UTF-8 bytes than the scratch holds; a lone surrogate does not
    // convert at all.
    const BLWChar accented[] = {'1', 0x00E9, 0};
    // The leading 1 tells a refused text from one read up to the bad unit, which would give 1.
    const BLWChar surrogate[] = {'1', 0xD800, 0};
    for (const BLWChar* text : {accented, surrogate, static_cast<const BLWChar*>(nullptr)}) {
        EXPECT_EQ(0, BLWideToLong(text));
        EXPECT_EQ(0u, BLWideToULong(text));
        EXPECT_EQ(0, BLWideToInt64(text));
        EXPECT_EQ(0u, BLWideToUInt64(text));
        EXPECT_EQ(0.0, BLWideToDouble(text));
    }
}

TEST(WideToNumbers, AFailedScratchReadsAsZeroAndLeaksNothing) {
    const std::vector<BLWChar> text = Wide("123");
    bltest::ForEachAllocationFailure(
        [&] {
            // The reader returns no status, so a failed allocation looks the same as the text "0".
            // Any other value would mean a partly read number.
            const int64_t value = BLWideToInt64(text.data());
            EXPECT_TRUE(value == 0 || value == 123);
            return value == 123;
        },
        [] {});
    bltest::ForEachAllocationFailure([&] { return BLWideToDouble(text.data()) == 123.0; }, [] {});
}

} // namespace

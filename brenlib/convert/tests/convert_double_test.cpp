// The floating-point reader behind BLT_DOUBLE and BLWideToDouble: correct rounding (ties to even,
// subnormals, the overflow edge, digits past any double's precision), hex floats, infinities and
// NaNs, and where reading stops. Answers are compared bit for bit, so both targets must agree.
#include "brenlib/convert/blconvert.h"
#include "brenlib/convert/convert_internal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
uint64_t BitsOf(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The exact decimal text of mantissa x 2^exponent, as "digits" followed by "e" and the decimal
// exponent (m x 2^-n = m x 5^n x 10^-n).
struct Exact {
    std::string digits;
    int exponent;
    std::string Text() const { return digits + "e" + std::to_string(exponent); }
    // The same value with `zeros` zeros and a final 1 appended: a hair above it.
    std::string Above(int zeros) const {
        // The zeros and the 1 add zeros + 1 digits, so the exponent drops by as much to keep the
        // scale: "5e-1" with two zeros becomes "5001e-4", which is 0.5001.
        return digits + std::string(static_cast<size_t>(zeros), '0') + "1e" +
               std::to_string(exponent - zeros - 1);
    }
};

// Multiplies a decimal digit string by 2 or 5 once per step of the exponent, so nothing is
// rounded. For 3 x 2^-2 the digits go 3, 15, 75 and the result is "75e-2". The mantissa must not
// be zero, which would leave no digits.
Exact ExactDecimal(uint64_t mantissa, int exponent) {
    std::vector<int> digits; // least significant first
    for (; mantissa != 0; mantissa /= 10) {
        digits.push_back(static_cast<int>(mantissa % 10));
    }
    const int factor = exponent >= 0 ? 2 : 5;
    for (int i = 0; i < std::abs(exponent); ++i) {
        int carry = 0;
        for (int& digit : digits) {
            const int product = digit * factor + carry;
            digit = product % 10;
            carry = product / 10;
        }
        // What is left after the top digit becomes new leading digits; without this the number
        // would lose its highest part.
        for (; carry != 0; carry /= 10) {
            digits.push_back(carry % 10);
        }
    }
    std::string text;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        text += static_cast<char>('0' + *it);
    }
    // For a positive exponent the doublings are already in the digits, so no power of ten remains.
    return {text, exponent >= 0 ? 0 : exponent};
}

struct Case {
    std::string text;
    double value;
    size_t consumed; // characters read
};

void ExpectRead(const Case& c) {
    const char* end = nullptr;
    const double value = blconvert::ReadDouble(c.text.c_str(), &end);
    // A NaN's payload bits are left open; only its being a NaN and its sign are checked.
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(value)) << c.text;
        EXPECT_EQ(std::signbit(c.value), std::signbit(value)) << c.text;
    } else {
        EXPECT_EQ(BitsOf(c.value), BitsOf(value)) << c.text << " gave " << value;
    }
    EXPECT_EQ(c.consumed, static_cast<size_t>(end - c.text.c_str())) << c.text;
}

constexpr double kLeastSubnormal = 0x1p-1074;

TEST(DoubleReader, RoundsToNearestWithTiesToEven) {
    const Exact halfLeast = ExactDecimal(1, -1075);   // half the least subnormal
    const Exact threeHalves = ExactDecimal(3, -1075); // 1.5 least subnormals
    // This is 1 + 2^-53, midway between 1 and the next double, and the tie goes down to 1.0. The
    // one below is 1 + 3 x 2^-53, whose tie goes up to 1 + 2^-51, so rounding in one fixed
    // direction would fail one of the two.
    const Exact halfAboveOne = ExactDecimal((1ull << 53) + 1, -53);
    const Exact threeHalfAboveOne = ExactDecimal((1ull << 53) + 3, -53);
    const Exact halfPastMax = ExactDecimal((1ull << 54) - 1, 970); // DBL_MAX + half an ulp
    // The exponent is 0 here, so the digits alone are the whole integer. Its last digit is not 0,
    // because 2^54 - 1 is not a multiple of 5, so lowering that digit subtracts exactly one
    // without a borrow.
    std::string belowHalfPastMax = halfPastMax.digits;
    belowHalfPastMax.back() = static_cast<char>(belowHalfPastMax.back() - 1);
    // Above 2^53 doubles are 2 apart. 9007199254740993 is 2^53 + 1, a tie that goes to 2^53, and
    // 9007199254740995 is 2^53 + 3, a tie that goes to 2^53 + 4. A single 1 far behind the point
    // breaks the first tie upwards, so late digits cannot be ignored.
    const Case cases[] = {
        {"0.1", 0x1.999999999999ap-4, 3},
        {"1e23", 1e23, 4},
        {"9007199254740993", 0x1p53, 16},
        {"9007199254740995", 0x1p53 + 4, 16},
        {"9007199254740993.000000000000000000001", 0x1p53 + 2, 38},
        {halfAboveOne.Text(), 1.0, halfAboveOne.Text().size()},
        {halfAboveOne.Above(900), 1.0 + 0x1p-52, halfAboveOne.Above(900).size()},
        {threeHalfAboveOne.Text(), 1.0 + 0x1p-51, threeHalfAboveOne.Text().size()},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022, 23}, // the largest subnormal
        {"2.2250738585072012e-308", DBL_MIN, 23},
        {"4.9406564584124654e-324", kLeastSubnormal, 23},
        {halfLeast.Text(), 0.0, halfLeast.Text().size()},
        {halfLeast.Above(10), kLeastSubnormal, halfLeast.Above(10).size()},
        {threeHalves.Text(), 2 * kLeastSubnormal, threeHalves.Text().size()},
        {"1e-324", 0.0, 6},
        {"1e-400", 0.0, 6},
        {"1.7976931348623157e308", DBL_MAX, 22},
        {belowHalfPastMax, DBL_MAX, belowHalfPastMax.size()},
        {halfPastMax.Text(), INFINITY, halfPastMax.Text().size()},
        {"-1.7976931348623159e308", -INFINITY, 23},
        {"1" + std::string(400, '0') + "e-400", 1.0, 406},
        {"0." + std::string(400, '0') + "1e400", 0.1, 407},
        {std::string(1000, '9'), INFINITY, 1000},
        {"0000000000000000000000000000015e-1", 1.5, 34},
        {"1e99999999999999999999", INFINITY, 22},
        {"1e-99999999999999999999", 0.0, 23},
        {"0e99999999", 0.0, 10},
        {"-0", -0.0, 2},
    };
    for (const Case& c : cases) {
        ExpectRead(c);
    }
}

TEST(DoubleReader, ReadsHexFloats) {
    // The 14th hex digit after the point is the first that a normal double cannot hold. An 8 there
    // is exactly half a unit, so "0x1.00000000000008p0" ties to 1.0, while a later 1 pushes the
    // value up to 1 + 2^-52.
    const Case cases[] = {
        {"0x1p-1074", kLeastSubnormal, 9},
        {"0x1p-1075", 0.0, 9}, // a tie, to even
        {"0x1.8p-1074", 2 * kLeastSubnormal, 11},
        {"0x1.fffffffffffff8p1023", INFINITY, 23},
        {"0x1.fffffffffffff7ffp1023", DBL_MAX, 25},
        {"0x1.00000000000008p0", 1.0, 20},
        {"0x1.000000000000080000000001p0", 1.0 + 0x1p-52, 30},
        {"0x10000000000000001p0", 0x1p64, 21}, // past 64 bits the rest only breaks ties
        {"0X.8", 0.5, 4},
        {"0x1P+4", 16.0, 6},
        {"-0x1.8p1", -3.0, 8},
        {"0xAbC", 2748.0, 5},
        {"0x1p", 1.0, 3},
        {"0x", 0.0, 1}, // "0" is read, the "x" is not
        {"0x.p1", 0.0, 1},
        {"0xg", 0.0, 1},
    };
    for (const Case& c : cases) {
        ExpectRead(c);
    }
}

TEST(DoubleReader, ReadsWordsSignsAndStopsWhereTheNumberEnds) {
    // A part that turns out incomplete is given back: "1e+" stops after the "1", and "nan(" after
    // the word. When no number is found the count is 0, even if white space or a sign came first.
    const Case cases[] = {
        {"inf", INFINITY, 3},
        {"-INFINITY", -INFINITY, 9},
        {"infin", INFINITY, 3},
        {"+Inf!", INFINITY, 4},
        {"nan", NAN, 3},
        {"-NaN", -NAN, 4},
        {"nan(abc_19)", NAN, 11},
        {"nan(", NAN, 3},
        {"nan(a b)", NAN, 3},
        {" \t\n\v\f\r+1.5e+3x", 1500.0, 13},
        {"1e", 1.0, 1},
        {"1e+", 1.0, 1},
        {"1.e2", 100.0, 4},
        {".5", 0.5, 2},
        {"5.", 5.0, 2},
        {".", 0.0, 0},
        {"-.e1", 0.0, 0},
        {"+", 0.0, 0},
        {"", 0.0, 0},
        {"1.2.3", 1.2, 3},
        {"x1", 0.0, 0},
        {"- 1", 0.0, 0},
    };
    for (const Case& c : cases) {
        ExpectRead(c);
    }
}

TEST(DoubleReader, PublicReadersAgree) {
    const char* texts[] = {"0.1", "-2.5e-3", "0x1.8p1", "inf", "junk", "1"};
    for (const char* text : texts) {
        const double expected = blconvert::ReadDouble(text, nullptr);
        // The added 1 copies the terminator too, which the wide reader needs to find the end.
        std::vector<BLWChar> wide(text, text + strlen(text) + 1);
        EXPECT_EQ(BitsOf(expected), BitsOf(BLWideToDouble(wide.data()))) << text;
        double typed = 0;
        uint32_t size = sizeof typed;
        // BLF_BINARY must not change how a double is read, and "junk" must give BLS_OK with the
        // same 0.0 that ReadDouble returns.
        ASSERT_EQ(BLS_OK, BLTextToValue(text, &typed, &size, BLT_DOUBLE | BLF_BINARY));
        EXPECT_EQ(BitsOf(expected), BitsOf(typed)) << text;
    }
}

} // namespace

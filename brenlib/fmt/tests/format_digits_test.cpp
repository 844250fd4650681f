// The digit generator: known digit strings in both modes, the fast method against the exact one,
// and the power-of-ten table and exponent estimate against independent exact arithmetic.
#include "brenlib/fmt/format_digits.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using blfmt::DigitMode;
using blfmt::Digits;

std::string Text(const Digits& digits) {
    return std::string(digits.text, digits.count);
}

// One row: the request and the expected result. The digits are read as 0.DIGITS times 10^point, so
// digits "1" with point 3 mean 0.1 * 10^3 = 100.
struct Known {
    double value;
    DigitMode mode;
    // Significant digits under kSignificant, decimals after the point under kFraction.
    int32_t count;
    const char* digits;
    int32_t point;
};

constexpr DigitMode kSig = DigitMode::kSignificant;
constexpr DigitMode kFrac = DigitMode::kFraction;

// Trailing zeros are dropped from the expected digits, so 1.0 to 5 decimals is just "1", and a
// carry can move the point: 999.9996 to 3 decimals becomes 1000.000, digits "1" and point 4. A
// value that rounds to zero has no digits. The least subnormal is 0.494 units of the 323rd
// decimal, hence empty, but 4.94 units of the 324th, hence "5" with point -323.
const Known kKnown[] = {
    {0.1, kSig, 20, "10000000000000000555", 0},
    {0.1, kSig, 1, "1", 0},
    {0.1, kSig, 60, "1000000000000000055511151231257827021181583404541015625", 0},
    {123.456, kSig, 0, "1", 3}, // below 1 counts as 1
    {9.5, kSig, 1, "1", 2},     // exact tie, to the even 10
    {8.5, kSig, 1, "8", 1},
    {1e23, kSig, 17, "99999999999999992", 23},
    {1e23, kSig, 30, "99999999999999991611392", 23},
    {DBL_MAX, kSig, 17, "17976931348623157", 309},
    {DBL_MAX, kSig, 25, "1797693134862315708145274", 309},
    {2.5, kFrac, 0, "2", 1},
    {3.5, kFrac, 0, "4", 1},
    {0.5, kFrac, 0, "", 1},
    {0.5000000000000001, kFrac, 0, "1", 1},
    {0.05, kFrac, 0, "", 1},
    {0.0005, kFrac, 3, "1", -2},
    {0.125, kFrac, 2, "12", 0},
    {999.9996, kFrac, 3, "1", 4},
    {1.0, kFrac, 5, "1", 1},
    {0.000123, kFrac, -5, "", 1}, // a negative count is 0
    {1.5, kFrac, 5000, "15", 1},
    {4.9406564584124654e-324, kFrac, 300, "", 1},
    {4.9406564584124654e-324, kFrac, 323, "", 1},
    {4.9406564584124654e-324, kFrac, 324, "5", -323},
    {1e300, kFrac, 2,
     "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137508"
     "044786404370444383288387817694252323536043057564479218478670698284838720092657580373783023379"
     "478809005936895323497079994508111903896764088007465274278014249457925878882005684283811566947"
     "219638686545940054016",
     301},
};

TEST(FormatDigitsTest, KnownDigitStrings) {
    for (const Known& row : kKnown) {
        Digits combined;
        Digits exact;
        blfmt::GenerateDigits(row.value, row.mode, row.count, &combined);
        blfmt::GenerateDigitsExact(row.value, row.mode, row.count, &exact);
        for (const Digits* digits : {&combined, &exact}) {
            EXPECT_EQ(row.digits, Text(*digits)) << row.value << " count " << row.count;
            // With no digits left the point carries no value, so the point column of the empty
            // rows is not compared.
            if (digits->count > 0) {
                EXPECT_EQ(row.point, digits->point) << row.value << " count " << row.count;
            }
        }
    }
}

// 2^-1074 equals 5^1074 / 10^1074, and 5^1074 has 751 digits, the last one a 5. The expansion ends
// at decimal 1074, so its first digit stands at decimal 324, which gives point -323. A count of
// 2000 exceeds both the 751 significant digits and the 1074 decimals, so both modes must give the
// full expansion.
TEST(FormatDigitsTest, FullExpansionOfTheSmallestSubnormal) {
    for (const DigitMode mode : {kSig, kFrac}) {
        Digits digits;
        blfmt::GenerateDigits(4.9406564584124654e-324, mode, 2000, &digits);
        EXPECT_EQ(751, digits.count);
        EXPECT_EQ(-323, digits.point);
        EXPECT_EQ("4940656458412465441765687928682213723650", Text(digits).substr(0, 40));
        EXPECT_EQ('5', digits.text[digits.count - 1]);
    }
    Digits largest;
    // Zero decimals still keep the whole integer part, here all 309 digits.
    blfmt::GenerateDigits(DBL_MAX, kFrac, 0, &largest);
    EXPECT_EQ(309, largest.count);
    EXPECT_EQ("17976931348623157081", Text(largest).substr(0, 20));
}

// Whenever the fast method answers, its digits are the exact method's.
void ExpectFastMatchesExact(double value, DigitMode mode, int32_t count, uint64_t* decided) {
    Digits fast;
    Digits exact;
    // The fast method may decline a request by answering false. Such a request is not a failure,
    // but it is left out of the count in decided, so the caller can tell agreement from a method
    // that hardly ever answers.
    if (!blfmt::GenerateDigitsFast(value, mode, count, &fast)) {
        return;
    }
    ++*decided;
    blfmt::GenerateDigitsExact(value, mode, count, &exact);
    // A failed ASSERT leaves only this helper; the caller's loop goes on with its next value.
    ASSERT_EQ(Text(exact), Text(fast))
        << value << " mode " << static_cast<int>(mode) << " count " << count;
    if (exact.count > 0) {
        ASSERT_EQ(exact.point, fast.point) << value << " count " << count;
    }
}

TEST(FormatDigitsTest, FastMethodAgreesWithExactOnRandomValues) {
    std::mt19937_64 random(11);
    uint64_t decided = 0;
    for (int i = 0; i < 200000; ++i) {
        // Clears the sign bit, so only non-negative values are generated.
        const uint64_t bits = random() & 0x7FFFFFFFFFFFFFFFu;
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || value == 0) {
            continue;
        }
        const bool significant = (i % 2) == 0;
        // 0 to 19 significant digits or 0 to 40 decimals; the zero counts are included on purpose,
        // as both modes accept them.
        const int32_t count = static_cast<int32_t>(random() % (significant ? 20 : 41));
        ExpectFastMatchesExact(value, significant ? kSig : kFrac, count, &decided);
    }
    EXPECT_GT(decided, 100000u); // the fast method takes the bulk of the work
}

// a / 2^j, rounded at its last place or next to it, and its neighbours: ties and near-ties.
TEST(FormatDigitsTest, FastMethodAgreesWithExactNearTies) {
    std::mt19937_64 random(12);
    uint64_t decided = 0;
    for (int i = 0; i < 200000; ++i) {
        // The shift of 11 to 50 leaves at most 53 bits, so the conversion to double below is
        // exact. Setting the lowest bit makes a odd, so a / 2^j has exactly j decimals and ends in
        // 5.
        const uint64_t a = (random() >> (11 + random() % 40)) | 1;
        const int32_t j = 1 + static_cast<int32_t>(random() % 60);
        double value = std::ldexp(static_cast<double>(a), -j);
        const uint64_t step = random() % 3;
        value = step == 0 ? value : std::nextafter(value, step == 1 ? 0.0 : HUGE_VAL);
        // Gives j-2, j-1 or j decimals. At j-1 the unmodified value is an exact tie: a = 5 and j =
        // 3 make 0.625, which lies halfway between 0.62 and 0.63. The nextafter step above puts a
        // value just off that tie. For j = 1 the count can be -1, which is raised to 0 below.
        const int32_t count = j - 1 + static_cast<int32_t>(random() % 3) - 1;
        ExpectFastMatchesExact(value, kFrac, count < 0 ? 0 : count, &decided);
        ExpectFastMatchesExact(value, kSig, 1 + static_cast<int32_t>(random() % 18), &decided);
    }
}

// ---- Independent exact arithmetic for the table and the exponent estimate --------------------

using Number = std::vector<uint32_t>; // least significant word first

// Compare looks at the lengths first, so a number must not keep zero words at its top. Zero itself
// becomes the empty vector.
void Trim(Number* a) {
    while (!a->empty() && a->back() == 0) {
        a->pop_back();
    }
}

Number Multiply(const Number& a, const Number& b) {
    Number product(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            // Cannot overflow: (2^32-1)^2 + 2 * (2^32-1) is exactly 2^64-1.
            const uint64_t sum = uint64_t{a[i]} * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        // A plain store is enough, because the earlier rows reached only up to the word below this
        // one.
        product[i + b.size()] = static_cast<uint32_t>(carry);
    }
    Trim(&product);
    return product;
}

Number Power(uint32_t base, int32_t exponent) {
    Number result = {1};
    for (int32_t i = 0; i < exponent; ++i) {
        result = Multiply(result, {base});
    }
    return result;
}

// Both numbers must be trimmed, since the longer one is taken as the larger. Equal lengths are
// decided by the highest word that differs.
int Compare(const Number& a, const Number& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// 2^a * 10^b as a fraction numerator / denominator, both integers.
struct Fraction {
    Number numerator;
    Number denominator;
};

// Negative exponents go to the denominator, so no division is needed: two = -3 and ten = 2 give
// 100 / 8. An exponent of 0 leaves 1 on both sides.
Fraction PowersOfTwoAndTen(int32_t two, int32_t ten) {
    const Number twos = Power(2, two < 0 ? -two : two);
    const Number tens = Power(10, ten < 0 ? -ten : ten);
    return {Multiply(two > 0 ? twos : Number{1}, ten > 0 ? tens : Number{1}),
            Multiply(two < 0 ? twos : Number{1}, ten < 0 ? tens : Number{1})};
}

TEST(FormatDigitsTest, PowerTableHoldsTruncatedPowersOfTen) {
    for (int32_t s = blfmt::kPow10Lowest; s <= blfmt::kPow10Highest; ++s) {
        const blfmt::Pow10Entry& entry = blfmt::Pow10(s);
        // With the top bit set, P uses all 128 bits, which leaves one possible exponent for each
        // s. For s = 0 the entry has to be P = 2^127 with exponent -127.
        ASSERT_EQ(1u, entry.high >> 63) << s;
        // P <= 10^s * 2^-t < P + 1, with P the 128-bit entry.
        const Fraction scaled = PowersOfTwoAndTen(-entry.exponent, s);
        const Number p = {static_cast<uint32_t>(entry.low), static_cast<uint32_t>(entry.low >> 32),
                          static_cast<uint32_t>(entry.high),
                          static_cast<uint32_t>(entry.high >> 32)};
        Number next = p;
        // Adds 1 to P: a word that wraps to 0 carries into the next, and the first that does not
        // wrap ends the loop.
        for (size_t i = 0; i < next.size() && ++next[i] == 0; ++i) {
        }
        // Compares P with numerator / denominator by multiplying P by the denominator, so both
        // sides stay exact integers.
        ASSERT_LE(Compare(Multiply(p, scaled.denominator), scaled.numerator), 0) << s;
        ASSERT_GT(Compare(Multiply(next, scaled.denominator), scaled.numerator), 0) << s;
    }
}

// For e > 0, 2^e is never a power of ten, so floor(-e * log10(2)) is -(floor(e * log10(2)) + 1).
TEST(FormatDigitsTest, ExponentEstimateIsTheFloorOfTheDecimalLogarithm) {
    Number two = {1};
    Number nextTen = {10}; // 10^(k+1)
    int32_t k = 0;
    for (int32_t e = 0; e <= 1700; ++e) {
        // Keeps 10^k <= 2^e < 10^(k+1), which makes k the floor wanted. At e = 4, 16 passes 10, so
        // k becomes 1, and for -4 the expected value is -2, as 1/16 lies between 0.01 and 0.1.
        while (Compare(nextTen, two) <= 0) {
            nextTen = Multiply(nextTen, {10});
            ++k;
        }
        ASSERT_EQ(k, blfmt::FloorLog10Pow2(e)) << e;
        // Zero is left out because 2^0 is itself a power of ten, so the formula for negative
        // exponents would give -1 instead of 0.
        if (e > 0) {
            ASSERT_EQ(-(k + 1), blfmt::FloorLog10Pow2(-e)) << -e;
        }
        two = Multiply(two, {2});
    }
}

} // namespace

/* The digit generator of the formatted-output engine: correctly rounded decimal digits of the
 * exact binary value of a double. Internal to the support library. */
#ifndef BRENLIB_FMT_FORMAT_DIGITS_H
#define BRENLIB_FMT_FORMAT_DIGITS_H

#include <stdint.h>

namespace blfmt {

// A double's exact decimal expansion has at most 767 significant digits, so no request needs
// more room than this.
constexpr int32_t kMaxDigits = 800;

enum class DigitMode {
    kSignificant, // n significant digits
    kFraction,    // n digits after the decimal point
};

struct Digits {
    char text[kMaxDigits]; // '1'...'9' first, no trailing zeros, no terminator
    int32_t count;         // 0 when the value rounds to zero
    int32_t point;         // the value is 0.text times 10^point
};

// Rounds a positive finite value to the requested digits, exact ties to the even digit. A
// significant-digit count below 1 counts as 1; a negative fraction-digit count as 0.
void GenerateDigits(double value, DigitMode mode, int32_t count, Digits* out);

// The two methods GenerateDigits combines, exposed for tests: the big-number method is exact for
// every input; the fast one answers false whenever 128-bit arithmetic cannot decide.
void GenerateDigitsExact(double value, DigitMode mode, int32_t count, Digits* out);
bool GenerateDigitsFast(double value, DigitMode mode, int32_t count, Digits* out);

// 10^s = (high * 2^64 + low + f) * 2^exponent with 0 <= f < 1 and the top bit of high set.
struct Pow10Entry {
    uint64_t high;
    uint64_t low;
    int32_t exponent;
};
constexpr int32_t kPow10Lowest = -350;
constexpr int32_t kPow10Highest = 350;
const Pow10Entry& Pow10(int32_t s); // kPow10Lowest <= s <= kPow10Highest

// floor(e * log10(2)), exact for |e| <= 1700.
int32_t FloorLog10Pow2(int32_t e);

} // namespace blfmt

#endif

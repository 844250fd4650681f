// "strtod" for both targets: decimal and hex-float text to the correctly rounded double (ties to
// even), infinities and NaNs. The Windows runtime's reader is not correctly rounded everywhere, so
// this one is written here. Decimal text takes a fast path first: its first 19 significant
// digits times a 128-bit truncated power of ten, accepted only when the truncation provably
// cannot change the rounding (docs/convert.md gives the argument). When it cannot decide, the
// answer is one of two neighbouring doubles, and the text is compared digit by digit with the
// exact decimal expansion of the halfway point between them.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/fmt/format_digits.h"

#include <float.h>

#include <string.h>

namespace {

// ---- Rounding a binary mantissa to a double -------------------------------------------------

double FromBits(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kInfinityBits = 0x7FF0000000000000u;
constexpr uint64_t kNaNBits = 0x7FF8000000000000u;

double Signed(uint64_t bits, bool negative) {
    return FromBits(negative ? bits | kSignBit : bits);
}

// The double nearest to mantissa x 2^exponent (mantissa with its top bit set), the sticky flag
// telling that the exact value lies a little above it.
double RoundToDouble(uint64_t mantissa, int64_t exponent, bool sticky, bool negative) {
    const int64_t top = exponent + 63; // exponent of the leading bit
    if (top > 1023) {
        return Signed(kInfinityBits, negative);
    }
    const int64_t keep = top >= -1022 ? 53 : top + 1075; // significant bits a double holds there
    if (keep < 0) {
        return Signed(0, negative);
    }
    if (keep == 0) { // between half the least subnormal and the least subnormal
        return Signed(mantissa != kSignBit || sticky ? 1 : 0, negative);
    }
    const int shift = 64 - static_cast<int>(keep);
    uint64_t kept = mantissa >> shift;
    const uint64_t rest = mantissa & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    kept += rest > half || (rest == half && (sticky || (kept & 1) != 0)) ? 1 : 0;
    if (top < -1022) {
        return Signed(kept, negative); // a carry into bit 52 makes the least normal number
    }
    int64_t biased = top + 1023;
    if (kept == uint64_t{1} << 53) {
        kept >>= 1;
        ++biased;
    }
    if (biased > 2046) {
        return Signed(kInfinityBits, negative);
    }
    const uint64_t fraction = kept & ((uint64_t{1} << 52) - 1);
    return Signed((static_cast<uint64_t>(biased) << 52) | fraction, negative);
}

// Shifts the mantissa until its top bit is set.
double NormaliseAndRound(uint64_t mantissa, int64_t exponent, bool sticky, bool negative) {
    if (mantissa == 0) {
        return Signed(0, negative);
    }
    while ((mantissa & kSignBit) == 0) {
        mantissa <<= 1;
        --exponent;
    }
    return RoundToDouble(mantissa, exponent, sticky, negative);
}

// ---- Text ------------------------------------------------------------------------------------

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exponents are held far beyond every double's range but never near overflow.
constexpr int64_t kExponentClamp = 1000000000;

// An optional exponent: the letter, a sign, at least one decimal digit; *at moves past it.
int64_t ReadExponent(const char** at, char letter) {
    const char* p = *at;
    if (blconvert::FoldCase(*p) != letter) {
        return 0;
    }
    ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    if (!IsDigit(*p)) {
        return 0;
    }
    int64_t value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > kExponentClamp) {
            value = kExponentClamp;
        }
    }
    *at = p;
    return negative ? -value : value;
}

// "inf", "infinity", "nan" and "nan(" letters, digits and "_" ")", in any letter case.
bool ReadSpecial(const char* at, bool negative, double* value, const char** end) {
    if (const char* after = blconvert::SkipFolded(at, "inf")) {
        const char* longer = blconvert::SkipFolded(at, "infinity");
        *end = longer != nullptr ? longer : after;
        *value = Signed(kInfinityBits, negative);
        return true;
    }
    at = blconvert::SkipFolded(at, "nan");
    if (at == nullptr) {
        return false;
    }
    if (*at == '(') {
        const char* close = at + 1;
        while (blconvert::DigitValue(*close) < 36 || *close == '_') {
            ++close;
        }
        if (*close == ')') {
            at = close + 1;
        }
    }
    *end = at;
    *value = Signed(kNaNBits, negative);
    return true;
}

// Hex digits with an optional point, then an optional binary exponent. False when no digit
// follows the prefix, so that only the "0" before it is read.
bool ReadHexFloat(const char* at, bool negative, double* value, const char** end) {
    uint64_t mantissa = 0;
    int64_t exponent = 0;
    bool sticky = false;
    bool digits = false;
    bool afterPoint = false;
    for (;; ++at) {
        if (*at == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        const int digit = blconvert::DigitValue(*at);
        if (digit >= 16) {
            break;
        }
        digits = true;
        if (mantissa >> 60 == 0) {
            mantissa = mantissa << 4 | static_cast<uint64_t>(digit);
            exponent -= afterPoint ? 4 : 0;
        } else {
            sticky = sticky || digit != 0;
            exponent += afterPoint ? 0 : 4;
        }
    }
    if (!digits) {
        return false;
    }
    exponent += ReadExponent(&at, 'p');
    *end = at;
    *value = NormaliseAndRound(mantissa, exponent, sticky, negative);
    return true;
}

// ---- The fast path ---------------------------------------------------------------------------

// The first 19 significant digits of decimal text, as one integer.
struct LeadingDigits {
    uint64_t value;   // 0 only when every digit is 0
    int64_t exponent; // the text's value is (value + tail) x 10^exponent with 0 <= tail < 1
    bool tail;        // a digit that is not 0 follows the ones in value
};

constexpr int kLeadingDigits = 19; // 10^19 - 1 < 2^64

// Reads digits into *value while room is left; answers how many were read.
int AccumulateDigits(const char** at, uint64_t* value, int room) {
    const char* p = *at;
    uint64_t sum = *value;
    // Four digits per step break the chain of multiply-adds that a digit at a time would wait
    // on. Each character is looked at only after the one before it proved to be a digit, so no
    // read passes the terminator.
    for (; room >= 4 && IsDigit(p[0]) && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]);
         p += 4, room -= 4) {
        const uint64_t group = static_cast<uint64_t>((p[0] - '0') * 1000 + (p[1] - '0') * 100 +
                                                     (p[2] - '0') * 10 + (p[3] - '0'));
        sum = sum * 10000 + group;
    }
    for (; room > 0 && IsDigit(*p); ++p, --room) {
        sum = sum * 10 + static_cast<uint64_t>(*p - '0');
    }
    *value = sum;
    const int read = static_cast<int>(p - *at);
    *at = p;
    return read;
}

// Skips digits; answers how many, and sets *nonZero when one of them is not 0.
// The C library's span functions are vectorised: a long tail costs a fraction of a loop.
int64_t SkipDigits(const char** at, bool* nonZero) {
    if (!IsDigit(**at)) {
        return 0; // the usual case, without the span function's set-up
    }
    const size_t skipped = strspn(*at, "0123456789");
    *nonZero = *nonZero || strspn(*at, "0") < skipped;
    *at += skipped;
    return static_cast<int64_t>(skipped);
}

int64_t SkipZeros(const char** at) {
    const char* p = *at;
    while (*p == '0') {
        ++p;
    }
    const int64_t skipped = p - *at;
    *at = p;
    return skipped;
}

// Digits with an optional point, then an optional exponent; false when there is no digit at all.
bool ScanDecimal(const char** at, LeadingDigits* leading) {
    const char* p = *at;
    uint64_t value = 0;
    int64_t exponent = 0;
    bool tail = false;
    int64_t digits = SkipZeros(&p);
    int room = kLeadingDigits - AccumulateDigits(&p, &value, kLeadingDigits);
    digits += kLeadingDigits - room;
    const int64_t beyond = SkipDigits(&p, &tail); // integer digits past the leading ones
    exponent += beyond;
    digits += beyond;
    if (*p == '.') {
        ++p;
        if (value == 0) {
            const int64_t zeros = SkipZeros(&p);
            exponent -= zeros;
            digits += zeros;
        }
        const int read = AccumulateDigits(&p, &value, room);
        exponent -= read;
        digits += read + SkipDigits(&p, &tail);
    }
    if (digits == 0) {
        return false;
    }
    leading->value = value;
    leading->tail = tail;
    leading->exponent = exponent + ReadExponent(&p, 'e');
    *at = p;
    return true;
}

// value x 10^exponent rounded to a double from a 128-bit truncated power of ten. False when the
// truncation leaves the rounding undecided; *result is then the lower of the two candidates.
// value != 0.
bool MultiplyAndRound(uint64_t value, int32_t exponent, bool negative, double* result) {
    const blfmt::Pow10Entry& power = blfmt::Pow10(exponent);
    const int zeros = __builtin_clzll(value);
    blfmt::U192 product = blfmt::MultiplyByPow10(value << zeros, power);
    int64_t binaryExponent = power.exponent - zeros + 128; // of the product's top word
    // One more bit when 2^190 <= product < 2^191, without a branch: for random text the top bit
    // is as likely clear as set.
    const uint64_t shift = 1 - (product.word[2] >> 63);
    product.word[2] = product.word[2] << shift | (product.word[1] >> 63 & shift);
    product.word[1] = product.word[1] << shift | (product.word[0] >> 63 & shift);
    product.word[0] <<= shift;
    binaryExponent -= static_cast<int64_t>(shift);
    const uint64_t top = product.word[2];
    if (blfmt::Pow10IsExact(exponent)) {
        *result =
            RoundToDouble(top, binaryExponent, (product.word[1] | product.word[0]) != 0, negative);
        return true;
    }
    // The exact product lies above the computed one by less than 2^65 units of its lowest bit:
    // it can reach the halfway point only when every bit between stands just below it.
    const int64_t leadingBit = binaryExponent + 63;
    const int64_t keep = leadingBit >= -1022 ? 53 : leadingBit + 1075;
    if (keep > 0 && keep <= 53) {
        const uint64_t belowHalf = (uint64_t{1} << (63 - keep)) - 1;
        const uint64_t rounding = top & ((uint64_t{1} << (64 - keep)) - 1);
        if (rounding == belowHalf && product.word[1] >= ~uint64_t{0} - 1) {
            // The answer is this or the next double up: the computed product rounds down.
            *result = RoundToDouble(top, binaryExponent, false, negative);
            return false;
        }
    }
    *result = RoundToDouble(top, binaryExponent, true, negative);
    return true;
}

#if FLT_EVAL_METHOD == 0
// Exact doubles times or over an exact power of ten round once: the answer is correctly rounded.
bool ExactQuotient(uint64_t value, int64_t exponent, bool negative, double* result) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (value > (uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
        return false;
    }
    const double magnitude = static_cast<double>(value);
    const double scaled =
        exponent < 0 ? magnitude / kPowers[-exponent] : magnitude * kPowers[exponent];
    *result = negative ? -scaled : scaled;
    return true;
}
#else
// x87 arithmetic rounds twice (to 64 bits, then to 53), which can miss the nearest double.
bool ExactQuotient(uint64_t, int64_t, bool, double*) {
    return false;
}
#endif

// The correctly rounded double when the leading digits decide it. Otherwise false, and *result
// is the lower of the two doubles the answer lies between.
bool FastDecimalToDouble(const LeadingDigits& leading, bool negative, double* result) {
    if (leading.value == 0) {
        *result = Signed(0, negative);
        return true;
    }
    if (leading.exponent < blfmt::kPow10Lowest) { // below 10^-331, under half the least subnormal
        *result = Signed(0, negative);
        return true;
    }
    if (leading.exponent > blfmt::kPow10Highest) { // above 10^350
        *result = Signed(kInfinityBits, negative);
        return true;
    }
    const int32_t exponent = static_cast<int32_t>(leading.exponent);
    if (!leading.tail) {
        return ExactQuotient(leading.value, exponent, negative, result) ||
               MultiplyAndRound(leading.value, exponent, negative, result);
    }
    // The value lies strictly between value and value + 1 (times 10^exponent): when both ends
    // round alike, so does everything between.
    // Otherwise the one halfway point between lies between them too, with the rounding of the
    // lower end below it.
    double above = 0;
    const bool decided = MultiplyAndRound(leading.value, exponent, negative, result) &&
                         MultiplyAndRound(leading.value + 1, exponent, negative, &above);
    return decided && memcmp(result, &above, sizeof above) == 0;
}

int DecimalLength(uint64_t value) {
    int length = 1;
    for (; value >= 10; value /= 10) {
        ++length;
    }
    return length;
}

// -1, 0 or 1 as the decimal digits at `at` (with at most one point; their value is
// 0.d1 d2 ... x 10^point, d1 the first digit that is not 0) are below, equal to or above
// 0.digits x 10^digits.point. Reads only as far as it takes to tell.
int CompareWithDigits(const char* at, int64_t point, const blfmt::Digits& digits) {
    if (point != digits.point) {
        return point < digits.point ? -1 : 1;
    }
    bool afterPoint = false;
    for (;; ++at) { // leading zeros
        if (*at == '.' && !afterPoint) {
            afterPoint = true;
        } else if (*at != '0') {
            break;
        }
    }
    int32_t matched = 0;
    for (;; ++at) {
        if (*at == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!IsDigit(*at)) {
            break;
        }
        if (matched == digits.count) {
            if (*at != '0') {
                return 1;
            }
            continue;
        }
        const char expected = digits.text[matched++];
        if (*at != expected) {
            return *at < expected ? -1 : 1;
        }
    }
    return matched < digits.count ? -1 : 0; // the digits end in a digit that is not 0
}

// The exact reading, for the few texts the fast path leaves between `lower` and the double
// after it: the text against the halfway point between them, digit by digit. Kept out of line
// so that the fast path does not carry the kilobyte of digits on the stack.
__attribute__((noinline)) double ReadExactly(const char* at, const LeadingDigits& leading,
                                             bool negative, double lower) {
    // The exact reading, for the few texts the fast path leaves between `lower` and the double
    // after it: the text against the halfway point between them, digit by digit. Kept out of line
    // so that the fast path does not carry its kilobytes of digits on the stack.

    uint64_t bits = 0;
    memcpy(&bits, &lower, sizeof bits);
    bits &= ~kSignBit;
    if (bits >= kInfinityBits) {
        return Signed(kInfinityBits, negative);
    }
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const int32_t biased = static_cast<int32_t>(bits >> 52);
    const uint64_t mantissa = biased == 0 ? fraction : fraction | uint64_t{1} << 52;
    const int32_t exponent = biased == 0 ? -1074 : biased - 1075;
    blfmt::Digits halfway; // (2 mantissa + 1) x 2^(exponent - 1)
    blfmt::GenerateAllDigits(2 * mantissa + 1, exponent - 1, &halfway);
    const int side =
        CompareWithDigits(at, DecimalLength(leading.value) + leading.exponent, halfway);
    const bool up = side > 0 || (side == 0 && (mantissa & 1) != 0); // a tie goes to the even one
    return Signed(bits + (up ? 1 : 0), negative); // one up from the largest double is infinity
}
// The number after the sign: a special word, a hex float or a decimal number.
bool ReadUnsigned(const char* at, bool negative, double* value, const char** end) {
    if (ReadSpecial(at, negative, value, end)) {
        return true;
    }
    if (at[0] == '0' && blconvert::FoldCase(at[1]) == 'x' &&
        ReadHexFloat(at + 2, negative, value, end)) {
        return true;
    }
    const char* after = at;
    LeadingDigits leading;
    if (!ScanDecimal(&after, &leading)) {
        return false;
    }
    *end = after;
    if (!FastDecimalToDouble(leading, negative, value)) {
        *value = ReadExactly(at, leading, negative, *value);
    }
    return true;
}

} // namespace

namespace blconvert {

double ReadDouble(const char* text, const char** end) {
    const char* at = text;
    while (IsCSpace(*at)) {
        ++at;
    }
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-') {
        ++at;
    }
    double value = 0.0;
    const char* stop = text;
    if (!ReadUnsigned(at, negative, &value, &stop)) {
        value = 0.0;
        stop = text;
    }
    if (end != nullptr) {
        *end = stop;
    }
    return value;
}

} // namespace blconvert

// "strtod" for both targets: decimal and hex-float text to the correctly rounded double (ties to
// even), infinities and NaNs. The Windows runtime's reader is not correctly rounded everywhere, so
// this one is written here. Decimal text takes a fast path first: its first 19 significant
// digits times a 128-bit truncated power of ten, accepted only when the truncation provably
// cannot change the rounding (docs/convert.md gives the argument). The rest, and every case the
// fast path declines, is exact integer arithmetic: the decimal value D x 10^E becomes the
// quotient of two big integers, scaled so that it has 64 or 65 significant bits, with the
// remainder as the sticky bit that settles ties.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/fmt/format_digits.h"

#include <float.h>

#include <string.h>

namespace {

// ---- Big unsigned integers in fixed storage -------------------------------------------------

// Sizes are bounded by the range checks below: the divisor is at most 10^1125 (3738 bits), and
// the division shifts one side by 64 more bits; 4160 bits hold every operand.
constexpr int kWords = 130;

struct Big {
    uint32_t words[kWords]; // least significant first
    int used;               // words in use; the top one is not 0
};

void SetSmall(Big* big, uint32_t value) {
    big->words[0] = value;
    big->used = value != 0 ? 1 : 0;
}

void MulAdd(Big* big, uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < big->used; ++i) {
        const uint64_t product = uint64_t{big->words[i]} * factor + carry;
        big->words[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        big->words[big->used++] = static_cast<uint32_t>(carry);
    }
}

void MulPow10(Big* big, int64_t exponent) {
    static constexpr uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
    for (; exponent >= 9; exponent -= 9) {
        MulAdd(big, kPowers[9], 0);
    }
    MulAdd(big, kPowers[exponent], 0);
}

int BitLength(const Big& big) {
    if (big.used == 0) {
        return 0;
    }
    uint32_t top = big.words[big.used - 1];
    int bits = (big.used - 1) * 32;
    for (; top != 0; top >>= 1) {
        ++bits;
    }
    return bits;
}

void ShiftLeft(Big* big, int bits) {
    if (big->used == 0 || bits == 0) {
        return;
    }
    const int wordShift = bits / 32;
    const int bitShift = bits % 32;
    big->words[big->used + wordShift] = 0;
    for (int i = big->used - 1; i >= 0; --i) {
        const uint64_t wide = uint64_t{big->words[i]} << bitShift;
        big->words[i + wordShift + 1] |= static_cast<uint32_t>(wide >> 32);
        big->words[i + wordShift] = static_cast<uint32_t>(wide);
    }
    memset(big->words, 0, sizeof(uint32_t) * static_cast<size_t>(wordShift));
    big->used += wordShift + 1;
    while (big->used > 0 && big->words[big->used - 1] == 0) {
        --big->used;
    }
}

void ShiftRightOne(Big* big) {
    for (int i = 0; i < big->used; ++i) {
        const uint32_t next = i + 1 < big->used ? big->words[i + 1] : 0;
        big->words[i] = (big->words[i] >> 1) | (next << 31);
    }
    if (big->used > 0 && big->words[big->used - 1] == 0) {
        --big->used;
    }
}

int Compare(const Big& a, const Big& b) {
    if (a.used != b.used) {
        return a.used < b.used ? -1 : 1;
    }
    for (int i = a.used - 1; i >= 0; --i) {
        if (a.words[i] != b.words[i]) {
            return a.words[i] < b.words[i] ? -1 : 1;
        }
    }
    return 0;
}

void Subtract(Big* a, const Big& b) { // a >= b
    uint64_t borrow = 0;
    for (int i = 0; i < a->used; ++i) {
        const uint64_t subtrahend = (i < b.used ? uint64_t{b.words[i]} : 0) + borrow;
        borrow = a->words[i] < subtrahend ? 1 : 0;
        a->words[i] = static_cast<uint32_t>((uint64_t{a->words[i]} | (borrow << 32)) - subtrahend);
    }
    while (a->used > 0 && a->words[a->used - 1] == 0) {
        --a->used;
    }
}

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
    if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) {
        ++kept;
    }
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

// A double's exact decimal expansion has at most 767 significant digits, so digits past the
// 800th only matter through whether one of them is not zero.
constexpr int kMaxDigits = 800;

struct Decimal {
    char digits[kMaxDigits + 1]; // significant digits, values 0 to 9
    int count;
    int64_t exponent; // value = digits x 10^exponent
};

// Digits with an optional point; false when there is no digit at all.
bool ReadDecimalDigits(const char** at, Decimal* decimal) {
    const char* p = *at;
    bool digits = false;
    bool afterPoint = false;
    bool sticky = false;
    decimal->count = 0;
    decimal->exponent = 0;
    for (;; ++p) {
        if (*p == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!IsDigit(*p)) {
            break;
        }
        digits = true;
        const bool significant = decimal->count > 0 || *p != '0';
        if (significant && decimal->count == kMaxDigits) {
            sticky = sticky || *p != '0';
            decimal->exponent += afterPoint ? 0 : 1;
            continue;
        }
        if (significant) {
            decimal->digits[decimal->count++] = static_cast<char>(*p - '0');
        }
        decimal->exponent -= afterPoint ? 1 : 0;
    }
    if (!digits) {
        return false;
    }
    if (sticky) { // a digit 1 past the kept ones stands for the dropped non-zero tail
        decimal->digits[decimal->count++] = 1;
        decimal->exponent -= 1;
    }
    decimal->exponent += ReadExponent(&p, 'e');
    *at = p;
    return true;
}

void BigFromDigits(Big* big, const Decimal& decimal) {
    SetSmall(big, 0);
    for (int i = 0; i < decimal.count;) {
        uint32_t chunk = 0;
        uint32_t scale = 1;
        for (int j = 0; j < 9 && i < decimal.count; ++j, ++i) {
            chunk = chunk * 10 + static_cast<uint32_t>(decimal.digits[i]);
            scale *= 10;
        }
        MulAdd(big, scale, chunk);
    }
}

// numerator / denominator = quotient x 2^-shift, quotient between 2^63 and 2^65; the quotient's
// bits 0 to 63 are returned, bit 64 in *high, and *inexact when the division left a remainder.
uint64_t DivideScaled(Big* numerator, Big* denominator, int* shift, bool* high, bool* inexact) {
    *shift = BitLength(*denominator) - BitLength(*numerator) + 64;
    if (*shift >= 0) {
        ShiftLeft(numerator, *shift);
    } else {
        ShiftLeft(denominator, -*shift);
    }
    ShiftLeft(denominator, 64);
    uint64_t quotient = 0;
    *high = false;
    for (int bit = 64; bit >= 0; --bit) {
        if (Compare(*numerator, *denominator) >= 0) {
            Subtract(numerator, *denominator);
            if (bit == 64) {
                *high = true;
            } else {
                quotient |= uint64_t{1} << bit;
            }
        }
        ShiftRightOne(denominator);
    }
    *inexact = numerator->used != 0;
    return quotient;
}

double DecimalToDouble(const Decimal& decimal, bool negative) {
    if (decimal.count == 0) {
        return Signed(0, negative);
    }
    const int64_t magnitude = decimal.count + decimal.exponent; // value < 10^magnitude
    if (magnitude > 310) {
        return Signed(kInfinityBits, negative);
    }
    if (magnitude < -324) { // below 10^-324, under half the least subnormal
        return Signed(0, negative);
    }
    Big numerator;
    Big denominator;
    BigFromDigits(&numerator, decimal);
    SetSmall(&denominator, 1);
    if (decimal.exponent >= 0) {
        MulPow10(&numerator, decimal.exponent);
    } else {
        MulPow10(&denominator, -decimal.exponent);
    }
    int shift = 0;
    bool high = false;
    bool inexact = false;
    uint64_t quotient = DivideScaled(&numerator, &denominator, &shift, &high, &inexact);
    int64_t exponent = -shift;
    if (high) {
        inexact = inexact || (quotient & 1) != 0;
        quotient = quotient >> 1 | kSignBit;
        ++exponent;
    }
    return NormaliseAndRound(quotient, exponent, inexact, negative);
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

// value x 10^exponent rounded to a double from a 128-bit truncated power of ten; false when the
// truncation leaves the rounding undecided. value != 0.
bool MultiplyAndRound(uint64_t value, int32_t exponent, bool negative, double* result) {
    const blfmt::Pow10Entry& power = blfmt::Pow10(exponent);
    const int zeros = __builtin_clzll(value);
    blfmt::U192 product = blfmt::MultiplyByPow10(value << zeros, power);
    int64_t binaryExponent = power.exponent - zeros + 128; // of the product's top word
    if ((product.word[2] & kSignBit) == 0) {               // 2^190 <= product < 2^191
        product.word[2] = product.word[2] << 1 | product.word[1] >> 63;
        product.word[1] = product.word[1] << 1 | product.word[0] >> 63;
        product.word[0] <<= 1;
        --binaryExponent;
    }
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

// The correctly rounded double when the leading digits decide it; false otherwise.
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
    double below = 0;
    double above = 0;
    if (!MultiplyAndRound(leading.value, exponent, negative, &below) ||
        !MultiplyAndRound(leading.value + 1, exponent, negative, &above) ||
        memcmp(&below, &above, sizeof below) != 0) {
        return false;
    }
    *result = below;
    return true;
}

// The exact reading, for the few texts the fast path declines; kept out of line so that the
// fast path does not carry its kilobyte of digits on the stack.
__attribute__((noinline)) double ReadExactly(const char* at, bool negative) {
    Decimal decimal;
    ReadDecimalDigits(&at, &decimal);
    return DecimalToDouble(decimal, negative);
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
    if (FastDecimalToDouble(leading, negative, value)) {
        return true;
    }
    *value = ReadExactly(at, negative);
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

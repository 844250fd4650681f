// The digit generator: correctly rounded decimal digits of a double's exact binary value.
//
// Two methods give the same digits. The exact one divides big integers, one digit per step, the
// way schoolbook long division does; it is right by construction and needs no heap (the numbers
// never exceed 1200 bits). The fast one multiplies the value by a 128-bit truncation of a power
// of ten and accepts the result only when the truncation error provably cannot change the
// rounding; otherwise the exact method runs. The reasoning is written out in docs/format.md.
#include "brenlib/fmt/format_digits.h"

#include <cstring>

namespace blfmt {

const Pow10Entry kPow10Table[kPow10Highest - kPow10Lowest + 1] = {
#include "brenlib/fmt/format_pow10_table.inc"
};

namespace {

// Requests beyond these are cut back: past them every digit of an exact expansion is zero.
constexpr int32_t kMaxSignificant = 780; // a double has at most 767 significant digits
constexpr int32_t kMaxFraction = 1100;   // and at most 1074 digits after the point

// The value as mantissa * 2^exponent, mantissa > 0.
struct Binary {
    uint64_t mantissa;
    int32_t exponent;
};

Binary Decompose(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
    if (biased == 0) {
        return {fraction, -1074};
    }
    return {fraction | (uint64_t{1} << 52), biased - 1075};
}

int32_t BitLength(uint64_t value) {
    int32_t length = 0;
    while (value != 0) {
        value >>= 1;
        ++length;
    }
    return length;
}

// floor(log10(value)) or one less.
int32_t DecimalExponentEstimate(const Binary& binary) {
    return FloorLog10Pow2(BitLength(binary.mantissa) - 1 + binary.exponent);
}

void RoundUp(Digits* out) {
    int32_t last = out->count - 1;
    while (last >= 0 && out->text[last] == '9') {
        --last;
    }
    if (last < 0) {
        out->text[0] = '1';
        out->count = 1;
        ++out->point;
        return;
    }
    ++out->text[last];
    out->count = last + 1;
}

void TrimZeros(Digits* out) {
    while (out->count > 0 && out->text[out->count - 1] == '0') {
        --out->count;
    }
}

void SetZero(Digits* out) {
    out->count = 0;
    out->point = 1;
}

// ---- Big unsigned integers in fixed storage -------------------------------------------------

constexpr int32_t kWords = 48; // 1536 bits; the largest number formed is below 1200 bits

struct Big {
    uint32_t word[kWords]; // least significant first
    int32_t size;          // words in use; the top one is non-zero
};

void BigSet(Big* a, uint64_t value) {
    a->word[0] = static_cast<uint32_t>(value);
    a->word[1] = static_cast<uint32_t>(value >> 32);
    a->size = a->word[1] != 0 ? 2 : (a->word[0] != 0 ? 1 : 0);
}

void BigTrim(Big* a) {
    while (a->size > 0 && a->word[a->size - 1] == 0) {
        --a->size;
    }
}

void BigMulSmall(Big* a, uint32_t factor) {
    uint64_t carry = 0;
    for (int32_t i = 0; i < a->size; ++i) {
        const uint64_t product = uint64_t{a->word[i]} * factor + carry;
        a->word[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) {
        a->word[a->size++] = static_cast<uint32_t>(carry);
    }
}

void BigShiftLeft(Big* a, int32_t bits) {
    if (a->size == 0 || bits == 0) {
        return;
    }
    const int32_t words = bits / 32;
    const int32_t rest = bits % 32;
    if (rest != 0) {
        a->word[a->size] = 0;
        for (int32_t i = a->size; i > 0; --i) {
            a->word[i] = (a->word[i] << rest) | (a->word[i - 1] >> (32 - rest));
        }
        a->word[0] <<= rest;
        ++a->size;
    }
    if (words != 0) {
        std::memmove(a->word + words, a->word, sizeof(uint32_t) * static_cast<size_t>(a->size));
        std::memset(a->word, 0, sizeof(uint32_t) * static_cast<size_t>(words));
        a->size += words;
    }
    BigTrim(a);
}

void BigMulPow10(Big* a, int32_t exponent) {
    constexpr uint32_t kPow5[14] = {1,       5,        25,        125,       625,
                                    3125,    15625,    78125,     390625,    1953125,
                                    9765625, 48828125, 244140625, 1220703125};
    int32_t fives = exponent;
    for (; fives >= 13; fives -= 13) {
        BigMulSmall(a, kPow5[13]);
    }
    BigMulSmall(a, kPow5[fives]);
    BigShiftLeft(a, exponent);
}

int BigCompare(const Big& a, const Big& b) {
    if (a.size != b.size) {
        return a.size < b.size ? -1 : 1;
    }
    for (int32_t i = a.size - 1; i >= 0; --i) {
        if (a.word[i] != b.word[i]) {
            return a.word[i] < b.word[i] ? -1 : 1;
        }
    }
    return 0;
}

// a -= factor * b; the caller knows the result is not negative.
void BigSubMul(Big* a, const Big& b, uint32_t factor) {
    uint64_t carry = 0;
    uint64_t borrow = 0;
    for (int32_t i = 0; i < a->size; ++i) {
        const uint64_t product = (i < b.size ? uint64_t{b.word[i]} * factor : 0) + carry;
        carry = product >> 32;
        const uint64_t subtrahend = (product & 0xFFFFFFFFu) + borrow;
        borrow = a->word[i] < subtrahend ? 1 : 0;
        a->word[i] = static_cast<uint32_t>(a->word[i] - subtrahend);
    }
    BigTrim(a);
}

// a /= divisor; answers the remainder.
uint32_t BigDivSmall(Big* a, uint32_t divisor) {
    uint64_t remainder = 0;
    for (int32_t i = a->size - 1; i >= 0; --i) {
        const uint64_t current = (remainder << 32) | a->word[i];
        a->word[i] = static_cast<uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    BigTrim(a);
    return static_cast<uint32_t>(remainder);
}

// Every digit of a value that is an integer (binary exponent >= 0), nine at a time: far fewer
// steps than one long division per digit for the 300-digit integers of %f.
void WriteBigInteger(const Binary& binary, Digits* out) {
    Big value;
    BigSet(&value, binary.mantissa);
    BigShiftLeft(&value, binary.exponent);
    char* const end = out->text + kMaxDigits;
    char* first = end;
    while (value.size != 0) {
        uint32_t chunk = BigDivSmall(&value, 1000000000u);
        for (int i = 0; i < 9; ++i) {
            *--first = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    while (*first == '0') {
        ++first;
    }
    out->count = static_cast<int32_t>(end - first);
    out->point = out->count;
    std::memmove(out->text, first, static_cast<size_t>(out->count));
}

// Cuts complete digits back to `count`, rounding half to even.
void RoundDigitsTo(int32_t count, Digits* out) {
    if (out->count <= count) {
        return;
    }
    const char next = out->text[count];
    bool up = next > '5';
    if (next == '5') {
        bool beyond = false;
        for (int32_t i = count + 1; i < out->count && !beyond; ++i) {
            beyond = out->text[i] != '0';
        }
        up = beyond || (out->text[count - 1] - '0') % 2 != 0;
    }
    out->count = count;
    if (up) {
        RoundUp(out);
    }
}

// Scales remainder / divisor to value / 10^k with 1 <= remainder / divisor < 10; answers k.
int32_t ScaleToLeadingDigit(const Binary& binary, Big* remainder, Big* divisor) {
    BigSet(remainder, binary.mantissa);
    BigSet(divisor, 1);
    if (binary.exponent > 0) {
        BigShiftLeft(remainder, binary.exponent);
    } else {
        BigShiftLeft(divisor, -binary.exponent);
    }
    int32_t k = DecimalExponentEstimate(binary);
    BigMulPow10(k >= 0 ? divisor : remainder, k >= 0 ? k : -k);
    while (BigCompare(*remainder, *divisor) < 0) {
        BigMulSmall(remainder, 10);
        --k;
    }
    Big tenfold = *divisor;
    BigMulSmall(&tenfold, 10);
    while (BigCompare(*remainder, tenfold) >= 0) {
        *divisor = tenfold;
        BigMulSmall(&tenfold, 10);
        ++k;
    }
    return k;
}

// Shifts both numbers so that the divisor's top word lies in [2^27, 2^28): ten times the
// divisor then still fits in the divisor's word count, and the top words estimate each digit to
// within one.
void Normalize(Big* remainder, Big* divisor) {
    const int32_t top = BitLength(divisor->word[divisor->size - 1]) - 1;
    const int32_t shift = (27 - top + 32) % 32;
    BigShiftLeft(remainder, shift);
    BigShiftLeft(divisor, shift);
}

// The next digit: floor(remainder / divisor), which is below 10; remainder keeps the rest.
char NextDigit(Big* remainder, const Big& divisor) {
    const int32_t top = divisor.size - 1;
    const uint32_t estimateBase = divisor.word[top] + 1;
    uint32_t digit = remainder->size == divisor.size ? remainder->word[top] / estimateBase : 0;
    if (digit != 0) {
        BigSubMul(remainder, divisor, digit);
    }
    while (BigCompare(*remainder, divisor) >= 0) {
        BigSubMul(remainder, divisor, 1);
        ++digit;
    }
    return static_cast<char>('0' + digit);
}

// 1, 0 or -1 as twice the remainder is above, equal to or below the divisor.
int CompareWithHalf(const Big& remainder, const Big& divisor) {
    Big twice = remainder;
    BigShiftLeft(&twice, 1);
    return BigCompare(twice, divisor);
}

// Rounds at no digit at all: to the unit of the last requested place, which lies `places` places
// above the leading digit (0: the unit just above; below 0: further up, so the value is far
// below half of it).
void RoundAboveLeadingDigit(const Big& remainder, const Big& divisor, int32_t k, int32_t places,
                            Digits* out) {
    SetZero(out);
    if (places < 0) {
        return;
    }
    Big half = divisor;
    BigMulSmall(&half, 5);
    if (BigCompare(remainder, half) > 0) {
        out->text[0] = '1';
        out->count = 1;
        out->point = k + 2;
    }
}

// ---- 64- and 192-bit helpers for the fast method ---------------------------------------------

// Bits [position, position + 64) of a; bits beyond the top read as 0.
uint64_t Bits64(const U192& a, int32_t position) {
    const int32_t index = position / 64;
    const int32_t offset = position % 64;
    const uint64_t low = index < 3 ? a.word[index] >> offset : 0;
    const uint64_t high = (offset != 0 && index + 1 < 3) ? a.word[index + 1] << (64 - offset) : 0;
    return low | high;
}

// Whether any bit below `position` is set.
bool AnyBitsBelow(const U192& a, int32_t position) {
    for (int32_t index = 0; index < 3; ++index) {
        const int32_t start = index * 64;
        if (start >= position) {
            break;
        }
        const int32_t bits = position - start;
        const uint64_t mask = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        if ((a.word[index] & mask) != 0) {
            return true;
        }
    }
    return false;
}

// With the product shifted right by at least this much, the mantissa's share of the truncation
// error is below 2 units of the 64 fraction bits looked at, and the integer part fits 64 bits.
constexpr int32_t kMinShift = 116;

// Computes floor(m * 2^e * 10^s) and whether it rounds up (half to even). False when the
// integer part does not fit 64 bits or the truncated power leaves the rounding undecided.
bool ScaleAndRound(const Binary& binary, int32_t s, uint64_t* integer, bool* up) {
    if (s < kPow10Lowest || s > kPow10Highest) {
        return false;
    }
    const Pow10Entry& power = Pow10(s);
    const int32_t shift = -(binary.exponent + power.exponent);
    if (shift < kMinShift) {
        return false;
    }
    const U192 product = MultiplyByPow10(binary.mantissa, power);
    if (shift + 64 < 192 && Bits64(product, shift + 64) != 0) {
        return false;
    }
    *integer = Bits64(product, shift);
    const uint64_t fraction = Bits64(product, shift - 64);
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    if (Pow10IsExact(s)) {
        const bool beyondHalf =
            fraction > kHalf || (fraction == kHalf && AnyBitsBelow(product, shift - 64));
        const bool tie = fraction == kHalf && !beyondHalf;
        *up = beyondHalf || (tie && (*integer & 1) != 0);
        return true;
    }
    // The true product lies in [product, product + mantissa): above the truncation, never on it.
    if (fraction >= kHalf) {
        *up = true;
        return true;
    }
    if (fraction <= kHalf - 3) {
        *up = false;
        return true;
    }
    return false;
}

void WriteInteger(uint64_t value, Digits* out) {
    char scratch[20];
    int32_t length = 0;
    do {
        scratch[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int32_t i = 0; i < length; ++i) {
        out->text[i] = scratch[length - 1 - i];
    }
    out->count = length;
}

uint64_t PowerOfTen(int32_t exponent) {
    uint64_t value = 1;
    for (int32_t i = 0; i < exponent; ++i) {
        value *= 10;
    }
    return value;
}

constexpr int32_t kMaxFastSignificant = 18; // 10^19 still fits 64 bits, for a first guess one off

bool FastSignificant(const Binary& binary, int32_t count, Digits* out) {
    if (count > kMaxFastSignificant) {
        return false;
    }
    const uint64_t lowest = PowerOfTen(count - 1);
    const uint64_t limit = lowest * 10;
    int32_t s = count - 1 - DecimalExponentEstimate(binary);
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint64_t integer = 0;
        bool up = false;
        if (!ScaleAndRound(binary, s, &integer, &up)) {
            return false;
        }
        if (integer >= limit) {
            --s;
            continue;
        }
        if (integer < lowest) {
            ++s;
            continue;
        }
        const uint64_t rounded = integer + (up ? 1 : 0);
        WriteInteger(rounded, out);
        out->point = out->count - s;
        TrimZeros(out);
        return true;
    }
    return false;
}

bool FastFraction(const Binary& binary, int32_t count, Digits* out) {
    uint64_t integer = 0;
    bool up = false;
    if (!ScaleAndRound(binary, count, &integer, &up) || integer == ~uint64_t{0}) {
        return false;
    }
    const uint64_t rounded = integer + (up ? 1 : 0);
    if (rounded == 0) {
        SetZero(out);
        return true;
    }
    WriteInteger(rounded, out);
    out->point = out->count - count;
    TrimZeros(out);
    return true;
}

int32_t ClampCount(DigitMode mode, int32_t count) {
    if (mode == DigitMode::kSignificant) {
        return count < 1 ? 1 : (count > kMaxSignificant ? kMaxSignificant : count);
    }
    return count < 0 ? 0 : (count > kMaxFraction ? kMaxFraction : count);
}

} // namespace

int32_t FloorLog10Pow2(int32_t e) {
    return (e * 1262611) >> 22;
}

void GenerateDigitsExact(double value, DigitMode mode, int32_t count, Digits* out) {
    count = ClampCount(mode, count);
    const Binary binary = Decompose(value);
    if (binary.exponent >= 0) {
        WriteBigInteger(binary, out);
        if (mode == DigitMode::kSignificant) {
            RoundDigitsTo(count, out);
        }
        TrimZeros(out);
        return;
    }
    Big remainder;
    Big divisor;
    const int32_t k = ScaleToLeadingDigit(binary, &remainder, &divisor);
    const int32_t wanted = mode == DigitMode::kSignificant ? count : k + 1 + count;
    if (wanted <= 0) {
        RoundAboveLeadingDigit(remainder, divisor, k, wanted, out);
        return;
    }
    Normalize(&remainder, &divisor);
    out->count = 0;
    out->point = k + 1;
    for (;;) {
        out->text[out->count++] = NextDigit(&remainder, divisor);
        if (remainder.size == 0 || out->count == wanted || out->count == kMaxDigits) {
            break;
        }
        BigMulSmall(&remainder, 10);
    }
    if (remainder.size != 0) {
        const int half = CompareWithHalf(remainder, divisor);
        if (half > 0 || (half == 0 && (out->text[out->count - 1] - '0') % 2 != 0)) {
            RoundUp(out);
        }
    }
    TrimZeros(out);
}

bool GenerateDigitsFast(double value, DigitMode mode, int32_t count, Digits* out) {
    count = ClampCount(mode, count);
    const Binary binary = Decompose(value);
    return mode == DigitMode::kSignificant ? FastSignificant(binary, count, out)
                                           : FastFraction(binary, count, out);
}

void GenerateDigits(double value, DigitMode mode, int32_t count, Digits* out) {
    if (!GenerateDigitsFast(value, mode, count, out)) {
        GenerateDigitsExact(value, mode, count, out);
    }
}

} // namespace blfmt

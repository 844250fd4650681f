// The digit generator: correctly rounded decimal digits of a double's exact binary value.
//
// Two methods give the same digits. The exact one never divides big numbers: a fraction is held
// in fixed point and multiplied by 10^9 for each nine digits, and a whole number is one short
// product of a compiled table of powers of two in base 10^9; it is right by construction and
// needs no heap. The fast one multiplies the value by a 128-bit truncation of a power of ten and
// accepts the result only when the truncation error provably cannot change the rounding;
// otherwise the exact method runs. The reasoning is written out in docs/format.md.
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

int32_t BitLength(uint64_t value) { // value != 0
    return 64 - __builtin_clzll(value);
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

struct PowersOfTen {
    uint64_t value[20]; // 10^0 to 10^19, every power that fits 64 bits
};

constexpr PowersOfTen MakePowersOfTen() {
    PowersOfTen powers{};
    powers.value[0] = 1;
    for (int32_t i = 1; i < 20; ++i) {
        powers.value[i] = powers.value[i - 1] * 10;
    }
    return powers;
}

constexpr PowersOfTen kPowersOfTen = MakePowersOfTen();

uint64_t PowerOfTen(int32_t exponent) { // 0 <= exponent <= 19
    return kPowersOfTen.value[exponent];
}

int32_t DecimalLength(uint64_t value) {
    int32_t length = 1;
    while (length < 20 && value >= kPowersOfTen.value[length]) {
        ++length;
    }
    return length;
}

constexpr uint32_t kHundredMillion = 100000000u;

void StorePair(char* at, uint32_t value) { // value < 100
    const uint16_t pair = static_cast<uint16_t>(DigitPairWord(value));
    std::memcpy(at, &pair, sizeof pair);
}

void StoreWord(char* at, uint64_t word) {
    std::memcpy(at, &word, sizeof word);
}

// The eight digits of value < 10^8 as one word in memory order, made from two halves and two
// pairs in each, none waiting for another's division.
uint64_t EightDigitsWord(uint32_t value) {
    const uint32_t high = value / 10000;
    const uint32_t low = value % 10000;
    return DigitPairWord(high / 100) | DigitPairWord(high % 100) << 16 |
           DigitPairWord(low / 100) << 32 | DigitPairWord(low % 100) << 48;
}

void WriteEightDigits(uint32_t value, char* text) {
    StoreWord(text, EightDigitsWord(value));
}

} // namespace

void WriteDigitsOfLength(uint64_t value, int32_t length, char* text) {
    uint32_t groups[2]; // the full groups of eight below the leading digits, lowest first
    int32_t full = 0;
    int32_t leading = length;
    for (; leading > 8; leading -= 8) {
        groups[full++] = static_cast<uint32_t>(value % kHundredMillion);
        value /= kHundredMillion;
    }
    char* at = text;
    StoreWord(at, EightDigitsWord(static_cast<uint32_t>(value)) >> (8 * (8 - leading)));
    at += leading;
    while (full > 0) {
        StoreWord(at, EightDigitsWord(groups[--full]));
        at += 8;
    }
}

namespace {

// The digits of value at the start of out->text. Up to 8 bytes past the last digit may be
// overwritten.
void WriteInteger(uint64_t value, Digits* out) {
    out->count = DecimalLength(value);
    WriteDigitsOfLength(value, out->count, out->text);
}

void WriteNineDigits(uint32_t chunk, char* text) { // chunk < 10^9
    text[0] = static_cast<char>('0' + chunk / kHundredMillion);
    WriteEightDigits(chunk % kHundredMillion, text + 1);
}

// ---- Whole numbers: base 10^9 from a table of powers of two -----------------------------------

// A whole double is m x 2^(32k + r) with m < 2^53, r < 32 and k <= 30. The table holds 2^(32k) in
// base 10^9, computed by the compiler; the value is then (m x 2^r), three base-10^9 limbs, times
// one table entry: every digit comes out of one short multiplication, with no division of big
// numbers at all.
constexpr uint32_t kBillion = 1000000000u;
constexpr int32_t kTwoPowers = 31;      // 2^0, 2^32, ..., 2^960
constexpr int32_t kTwoPowerLimbs = 600; // all entries together (about 540 limbs)
constexpr int32_t kIntegerLimbs = 40;   // 2^1024 has 309 digits: 35 limbs, and 3 more for m

struct TwoPowerTable {
    uint32_t limb[kTwoPowerLimbs]; // each entry least significant limb first
    int32_t first[kTwoPowers];     // where each entry starts
    int32_t size[kTwoPowers];      // and how many limbs it has
};

constexpr TwoPowerTable MakeTwoPowerTable() {
    TwoPowerTable table{};
    uint32_t current[kIntegerLimbs] = {1};
    int32_t size = 1;
    int32_t next = 0;
    for (int32_t k = 0; k < kTwoPowers; ++k) {
        table.first[k] = next;
        table.size[k] = size;
        for (int32_t i = 0; i < size; ++i) {
            table.limb[next++] = current[i];
        }
        for (int32_t half = 0; half < 2; ++half) { // times 2^16 twice: no product overflows
            uint64_t carry = 0;
            for (int32_t i = 0; i < size; ++i) {
                const uint64_t product = (uint64_t{current[i]} << 16) + carry;
                current[i] = static_cast<uint32_t>(product % kBillion);
                carry = product / kBillion;
            }
            for (; carry != 0; carry /= kBillion) {
                current[size++] = static_cast<uint32_t>(carry % kBillion);
            }
        }
    }
    return table;
}

constexpr TwoPowerTable kTwoPowerTable = MakeTwoPowerTable();

// mantissa x 2^shift (mantissa < 2^54, shift < 32) as three base-10^9 limbs, the upper ones
// possibly 0. The mantissa is split first, so that each of its two parts times 2^shift still fits
// 64 bits: two short divisions follow instead of a long division of 96 bits.
void ToBillions(uint64_t mantissa, int32_t shift, uint32_t (&limbs)[3]) {
    const uint64_t upper = mantissa / kBillion; // below 2^24
    const uint64_t lower = (mantissa - upper * kBillion) << shift;
    const uint64_t middle = (upper << shift) + lower / kBillion;
    limbs[0] = static_cast<uint32_t>(lower % kBillion);
    limbs[1] = static_cast<uint32_t>(middle % kBillion);
    limbs[2] = static_cast<uint32_t>(middle / kBillion);
}

// Every digit of the whole number at text; answers how many. Up to 8 bytes past them may be
// overwritten.
int32_t WriteBigIntegerText(const Binary& binary, char* text) {
    const int32_t k = binary.exponent / 32;
    const int32_t r = binary.exponent % 32;
    uint32_t factor[3];
    ToBillions(binary.mantissa, r, factor);
    const uint32_t* power = kTwoPowerTable.limb + kTwoPowerTable.first[k];
    const int32_t powerSize = kTwoPowerTable.size[k];
    // One pass over the places: each place's (at most three) products and the carry from below
    // together stay below 3 x 10^18 + 2^32, within 64 bits.
    uint32_t product[kIntegerLimbs];
    uint64_t oneDown = 0; // the power's limbs one and two places down
    uint64_t twoDown = 0;
    uint64_t carry = 0;
    int32_t size = 0;
    for (; size < powerSize + 2; ++size) {
        const uint64_t limb = size < powerSize ? power[size] : 0;
        const uint64_t sum = factor[0] * limb + factor[1] * oneDown + factor[2] * twoDown + carry;
        product[size] = static_cast<uint32_t>(sum % kBillion);
        carry = sum / kBillion;
        twoDown = oneDown;
        oneDown = limb;
    }
    product[size++] = static_cast<uint32_t>(carry); // below 10^9: the value has fewer places
    while (size > 1 && product[size - 1] == 0) {
        --size;
    }
    const int32_t leading = DecimalLength(product[size - 1]);
    WriteDigitsOfLength(product[size - 1], leading, text);
    char* at = text + leading;
    for (int32_t i = size - 2; i >= 0; --i, at += 9) {
        WriteNineDigits(product[i], at);
    }
    return static_cast<int32_t>(at - text);
}

void WriteBigInteger(const Binary& binary, Digits* out) {
    out->count = WriteBigIntegerText(binary, out->text);
    out->point = out->count;
}

// Cuts the digits back to `keep` (0: none, only a carry into the next place up; below 0: the
// value is far below half of the last place), rounding half to even. `sticky` says that non-zero
// digits follow the ones held.
void RoundDigitsTo(int32_t keep, bool sticky, Digits* out) {
    if (out->count <= keep) {
        return;
    }
    if (keep < 0) {
        SetZero(out);
        return;
    }
    const char next = out->text[keep];
    bool up = next > '5';
    if (next == '5') {
        bool beyond = sticky;
        for (int32_t i = keep + 1; i < out->count && !beyond; ++i) {
            beyond = out->text[i] != '0';
        }
        up = beyond || (keep > 0 && (out->text[keep - 1] - '0') % 2 != 0);
    }
    out->count = keep;
    if (up) {
        RoundUp(out);
    } else if (keep == 0) {
        SetZero(out);
    }
}

// ---- 64- and 192-bit helpers for the fast method ---------------------------------------------

// Bits [position, position + 64) of a; bits beyond the top read as 0.
uint64_t Bits64(const U192& a, int32_t position) {
    if (position >= 192) {
        return 0;
    }
    // No branch on where the bits lie: the position follows the value's exponent, which a
    // branch predictor cannot guess.
    const uint64_t words[4] = {a.word[0], a.word[1], a.word[2], 0};
    const int32_t index = position / 64;
    const int32_t offset = position % 64;
    return (words[index] >> offset) | ((words[index + 1] << 1) << (63 - offset));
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

// m * 2^e * 10^s from the 192-bit product: its integer part and the next 64 bits.
struct Scaled {
    uint64_t integer;
    uint64_t fraction;
    bool exact;  // the power is exact, so the product is the true value
    bool beyond; // exact only: bits below the fraction word are not all 0
};

// False when the integer part does not fit 64 bits or the shift is too small for the error bound.
bool Scale(const Binary& binary, int32_t s, Scaled* scaled) {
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
    scaled->integer = Bits64(product, shift);
    scaled->fraction = Bits64(product, shift - 64);
    scaled->exact = Pow10IsExact(s);
    scaled->beyond = scaled->exact && AnyBitsBelow(product, shift - 64);
    return true;
}

constexpr uint64_t kHalf = uint64_t{1} << 63;

// Whether the scaled value rounds up to integer + 1 (half to even); false when the truncated
// power leaves it undecided.
bool RoundsUpAtUnit(const Scaled& scaled, bool* up) {
    if (scaled.exact) {
        const bool beyondHalf =
            scaled.fraction > kHalf || (scaled.fraction == kHalf && scaled.beyond);
        const bool tie = scaled.fraction == kHalf && !scaled.beyond;
        *up = beyondHalf || (tie && (scaled.integer & 1) != 0);
        return true;
    }
    // The true product lies above the truncation by less than 3 units of the fraction word.
    *up = scaled.fraction >= kHalf;
    return *up || scaled.fraction <= kHalf - 3;
}

bool ScaleAndRound(const Binary& binary, int32_t s, uint64_t* integer, bool* up) {
    Scaled scaled;
    if (!Scale(binary, s, &scaled) || !RoundsUpAtUnit(scaled, up)) {
        return false;
    }
    *integer = scaled.integer;
    return true;
}

constexpr int32_t kMaxFastSignificant = 18; // 10^19 still fits 64 bits, for a first guess one off

// floor(log10(value)), exactly: the estimate, or one more when the value reaches the next power
// of ten. Compared with the power's truncated leading bits, which equal it only when exact.
int32_t DecimalExponent(const Binary& binary) {
    const int32_t length = BitLength(binary.mantissa);
    const int32_t leading = length - 1 + binary.exponent; // the value's top bit
    const int32_t estimate = FloorLog10Pow2(leading);
    const Pow10Entry& next = Pow10(estimate + 1);
    const int32_t nextLeading = next.exponent + 127;
    const uint64_t top = binary.mantissa << (64 - length);
    const bool reaches =
        leading > nextLeading ||
        (leading == nextLeading &&
         (top > next.high || (top == next.high && next.low == 0 && Pow10IsExact(estimate + 1))));
    return estimate + (reaches ? 1 : 0);
}

// The value rounded to count <= 18 significant digits as an integer of exactly count digits,
// and its decimal exponent; false when the fast method declines.
// Inlined into both callers: a call costs the %.17g path several per cent.
[[gnu::always_inline]] inline bool RoundSignificant(const Binary& binary, int32_t count,
                                                    uint64_t* integer, int32_t* exponent) {
    if (count > kMaxFastSignificant) {
        return false;
    }
    int32_t decimal = DecimalExponent(binary);
    const int32_t s = count - 1 - decimal;
    Scaled scaled;
    bool up = false;
    // Below 10^(count - 1) only when the value is a power of ten that the truncated power of
    // ten scales to just under it.
    if (!Scale(binary, s, &scaled) || scaled.integer < PowerOfTen(count - 1) ||
        !RoundsUpAtUnit(scaled, &up)) {
        return false;
    }
    uint64_t rounded = scaled.integer + (up ? 1 : 0);
    if (rounded == PowerOfTen(count)) { // 99...9 carried into the next place up
        rounded = PowerOfTen(count - 1);
        ++decimal;
    }
    *integer = rounded;
    *exponent = decimal;
    return true;
}

bool FastSignificant(const Binary& binary, int32_t count, Digits* out) {
    uint64_t integer = 0;
    int32_t exponent = 0;
    if (!RoundSignificant(binary, count, &integer, &exponent)) {
        return false;
    }
    WriteDigitsOfLength(integer, count, out->text);
    out->count = count;
    out->point = exponent + 1;
    TrimZeros(out);
    return true;
}

// The value times 10^count, rounded to an integer; false when the fast method declines.
bool RoundFraction(const Binary& binary, int32_t count, uint64_t* rounded) {
    uint64_t integer = 0;
    bool up = false;
    if (!ScaleAndRound(binary, count, &integer, &up) || integer == ~uint64_t{0}) {
        return false;
    }
    *rounded = integer + (up ? 1 : 0);
    return true;
}

bool FastFraction(const Binary& binary, int32_t count, Digits* out) {
    uint64_t rounded = 0;
    if (!RoundFraction(binary, count, &rounded)) {
        return false;
    }
    if (rounded == 0) {
        SetZero(out);
        return true;
    }
    WriteInteger(rounded, out);
    out->point = out->count - count;
    TrimZeros(out);
    return true;
}

// ---- Values with a fraction: fixed point, nine digits per step --------------------------------

// The fraction of a value in fixed point: limb[0..limbs) hold fraction x 2^(32 x limbs). Each
// step multiplies by 10^9; what passes the point is the next nine digits. No division is needed,
// and the work shrinks as the digits run out: the number gains nine zero bits at the bottom and
// loses 30 bits at the top each step.
constexpr int32_t kFractionLimbs = 34; // 1074 fraction bits, rounded up to whole limbs

struct FixedFraction {
    uint32_t limb[kFractionLimbs]; // least significant first
    int32_t low;                   // limbs below low are 0
    int32_t high;                  // limbs from high up are 0
    int32_t limbs;                 // the point lies above limb limbs - 1
};

void TrimFraction(FixedFraction* f) {
    while (f->high > f->low && f->limb[f->high - 1] == 0) {
        --f->high;
    }
    while (f->low < f->high && f->limb[f->low] == 0) {
        ++f->low;
    }
}

// fraction / 2^bits with fraction < 2^53 and 1 <= bits <= 1074.
void SetFraction(uint64_t fraction, int32_t bits, FixedFraction* f) {
    f->limbs = (bits + 31) / 32;
    const int32_t shift = 32 * f->limbs - bits; // 0 to 31: the point on a limb boundary
    const uint64_t low = fraction << shift;
    const uint64_t high = shift == 0 ? 0 : fraction >> (64 - shift);
    const uint32_t parts[3] = {static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32),
                               static_cast<uint32_t>(high)};
    f->low = 0;
    f->high = f->limbs < 3 ? f->limbs : 3;
    for (int32_t i = 0; i < f->high; ++i) {
        f->limb[i] = parts[i];
    }
    TrimFraction(f);
}

bool FractionIsZero(const FixedFraction& f) {
    return f.low >= f.high;
}

uint32_t NextNineDigits(FixedFraction* f) {
    uint64_t carry = 0;
    for (int32_t i = f->low; i < f->high; ++i) {
        const uint64_t product = uint64_t{f->limb[i]} * 1000000000u + carry;
        f->limb[i] = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    uint32_t passed = 0;
    if (f->high < f->limbs) {
        f->limb[f->high] = static_cast<uint32_t>(carry);
        f->high += carry != 0 ? 1 : 0;
    } else {
        passed = static_cast<uint32_t>(carry);
    }
    TrimFraction(f);
    return passed;
}

// Every digit up to the requested place and at least one beyond it (or all there are), then
// rounded. The integer part of a value with a fraction is below 2^53 and is written directly.
void WriteFraction(const Binary& binary, DigitMode mode, int32_t count, Digits* out) {
    const int32_t bits = -binary.exponent;
    const uint64_t integer = bits < 64 ? binary.mantissa >> bits : 0;
    FixedFraction fraction;
    SetFraction(bits < 64 ? binary.mantissa & ((uint64_t{1} << bits) - 1) : binary.mantissa, bits,
                &fraction);
    out->count = 0;
    out->point = 0;
    if (integer != 0) {
        WriteInteger(integer, out);
        out->point = out->count;
    }
    const bool significant = mode == DigitMode::kSignificant;
    int32_t places = 0; // digits after the point produced so far
    while (!FractionIsZero(fraction) && (significant ? out->count <= count : places <= count)) {
        const uint32_t chunk = NextNineDigits(&fraction);
        places += 9;
        if (out->count == 0 && chunk == 0) {
            out->point -= 9;
            continue;
        }
        WriteNineDigits(chunk, out->text + out->count);
        out->count += 9;
        int32_t zeros = 0;
        while (out->text[zeros] == '0') { // only in the first chunk of a value below 1
            ++zeros;
        }
        if (zeros != 0) {
            std::memmove(out->text, out->text + zeros, static_cast<size_t>(out->count - zeros));
            out->count -= zeros;
            out->point -= zeros;
        }
    }
    RoundDigitsTo(significant ? count : out->point + count, !FractionIsZero(fraction), out);
    TrimZeros(out);
}

int32_t ClampCount(DigitMode mode, int32_t count) {
    if (mode == DigitMode::kSignificant) {
        return count < 1 ? 1 : (count > kMaxSignificant ? kMaxSignificant : count);
    }
    return count < 0 ? 0 : (count > kMaxFraction ? kMaxFraction : count);
}

} // namespace

char* WriteDecimal(char* end, uint64_t value) {
    while (value >= kHundredMillion) {
        const uint64_t quotient = value / kHundredMillion;
        end -= 8;
        WriteEightDigits(static_cast<uint32_t>(value - quotient * kHundredMillion), end);
        value = quotient;
    }
    uint32_t small = static_cast<uint32_t>(value); // 32-bit steps from here on
    while (small >= 100) {
        const uint32_t pair = small % 100;
        small /= 100;
        end -= 2;
        StorePair(end, pair);
    }
    if (small >= 10) {
        end -= 2;
        StorePair(end, small);
    } else {
        *--end = static_cast<char>('0' + small);
    }
    return end;
}

int32_t FloorLog10Pow2(int32_t e) {
    return (e * 1262611) >> 22;
}

void GenerateDigitsExact(double value, DigitMode mode, int32_t count, Digits* out) {
    count = ClampCount(mode, count);
    const Binary binary = Decompose(value);
    if (binary.exponent >= 0) {
        WriteBigInteger(binary, out);
        if (mode == DigitMode::kSignificant) {
            RoundDigitsTo(count, false, out);
        }
        TrimZeros(out);
        return;
    }
    WriteFraction(binary, mode, count, out);
}

void GenerateAllDigits(uint64_t mantissa, int32_t exponent, Digits* out) {
    const Binary binary{mantissa, exponent};
    if (exponent >= 0) {
        WriteBigInteger(binary, out);
    } else {
        WriteFraction(binary, DigitMode::kSignificant, kMaxSignificant, out);
    }
    TrimZeros(out);
}

bool RoundToSignificant(double value, int32_t count, uint64_t* integer, int32_t* exponent) {
    return count >= 1 && RoundSignificant(Decompose(value), count, integer, exponent);
}

bool RoundToFraction(double value, int32_t count, uint64_t* integer) {
    return count >= 0 && RoundFraction(Decompose(value), count, integer);
}

int32_t WritePointedInteger(uint64_t integer, int32_t count, bool point, char* text) {
    const uint64_t scale = PowerOfTen(count);
    const uint64_t whole = integer / scale;
    const int32_t wholeLength = DecimalLength(whole);
    WriteDigitsOfLength(whole, wholeLength, text);
    if (count == 0 && !point) {
        return wholeLength;
    }
    text[wholeLength] = '.';
    if (count > 0) {
        WriteDigitsOfLength(integer - whole * scale, count, text + wholeLength + 1);
    }
    return wholeLength + 1 + count;
}

int32_t WriteWholeNumber(double value, char* text) {
    return WriteBigIntegerText(Decompose(value), text);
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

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

// The two methods GenerateDigits combines, exposed for tests: the exact method is right for every
// input; the fast one answers false whenever 128-bit arithmetic cannot decide.
void GenerateDigitsExact(double value, DigitMode mode, int32_t count, Digits* out);
bool GenerateDigitsFast(double value, DigitMode mode, int32_t count, Digits* out);

// The positive finite value rounded to 1 <= count <= 18 significant digits (ties to even) as an
// integer of exactly count digits, and the decimal exponent of its first digit; false when the
// fast method cannot decide (then GenerateDigits gives the digits).
bool RoundToSignificant(double value, int32_t count, uint64_t* integer, int32_t* exponent);

// The positive finite value times 10^count (count >= 0), rounded to an integer (ties to even);
// false when the fast method cannot decide or the integer does not fit 64 bits.
bool RoundToFraction(double value, int32_t count, uint64_t* integer);

// integer / 10^count as f-style text at text: the whole part (at least "0"), then the point
// (when count > 0 or `point`) and exactly count digits (count <= 19); answers the length. Up to
// 8 bytes past it may be overwritten.
int32_t WritePointedInteger(uint64_t integer, int32_t count, bool point, char* text);

// The `length` lowest decimal digits of value, leading zeros included (1 <= length <= 20, value
// below 10^length), at text. Up to 8 bytes past them may be overwritten.
void WriteDigitsOfLength(uint64_t value, int32_t length, char* text);

// Doubles from this one up are whole numbers (their last bit is worth 1 or more).
constexpr double kWholeNumbersFrom = 9007199254740992.0; // 2^53

// Every digit of a finite value >= kWholeNumbersFrom at text (at most 309); answers how many. Up
// to 8 bytes past them may be overwritten.
int32_t WriteWholeNumber(double value, char* text);

// Every digit of the exact value mantissa x 2^exponent, unrounded, for 0 < mantissa < 2^54 and
// -1075 <= exponent <= 970: the halfway points between doubles, which the text-to-double reader
// compares with its text.
void GenerateAllDigits(uint64_t mantissa, int32_t exponent, Digits* out);

// 10^s = (high * 2^64 + low + f) * 2^exponent with 0 <= f < 1 and the top bit of high set.
struct Pow10Entry {
    uint64_t high;
    uint64_t low;
    int32_t exponent;
};
constexpr int32_t kPow10Lowest = -350;
constexpr int32_t kPow10Highest = 350;
extern const Pow10Entry kPow10Table[kPow10Highest - kPow10Lowest + 1];
inline const Pow10Entry& Pow10(int32_t s) { // kPow10Lowest <= s <= kPow10Highest
    return kPow10Table[s - kPow10Lowest];
}

// 10^s is exact in 128 bits (f = 0) for 0 <= s <= 55, as 5^55 < 2^128.
inline bool Pow10IsExact(int32_t s) {
    return s >= 0 && s <= 55;
}

// 64 x 64 -> 128-bit and 64 x 128 -> 192-bit products, shared with the text-to-double reader.
struct U128 {
    uint64_t high;
    uint64_t low;
};

inline U128 Multiply64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    const Wide product = static_cast<Wide>(a) * b;
    return {static_cast<uint64_t>(product >> 64), static_cast<uint64_t>(product)};
#else
    const uint64_t aLow = a & 0xFFFFFFFFu;
    const uint64_t aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu;
    const uint64_t bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow;
    const uint64_t lowHigh = aLow * bHigh;
    const uint64_t highLow = aHigh * bLow;
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xFFFFFFFFu)};
#endif
}

struct U192 {
    uint64_t word[3]; // least significant first
};

// mantissa x (high x 2^64 + low), exactly.
inline U192 MultiplyByPow10(uint64_t mantissa, const Pow10Entry& power) {
    const U128 low = Multiply64(mantissa, power.low);
    const U128 high = Multiply64(mantissa, power.high);
    const uint64_t middle = low.high + high.low;
    const uint64_t carry = middle < low.high ? 1 : 0;
    return {{low.low, middle, high.high + carry}};
}

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "digit words are built in little-endian memory order"
#endif

// Two decimal digits at a time: "00", "01", ... "99".
inline constexpr struct DigitPairs {
    char pair[200];
    constexpr DigitPairs() : pair() {
        for (int i = 0; i < 100; ++i) {
            pair[2 * i] = static_cast<char>('0' + i / 10);
            pair[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kDigitPairs;

// The two digits of value < 100 as a 16-bit word in memory order. Text built in registers from
// these and stored at once can be read back at once: a read spanning several narrow stores
// waits for them to reach the cache, a stall the size of a short conversion.
inline uint64_t DigitPairWord(uint32_t value) {
    uint16_t pair = 0;
    __builtin_memcpy(&pair, kDigitPairs.pair + 2 * value, sizeof pair);
    return pair;
}

// The exponent part of e-style text ("e+05", "E-123") in memory order; *length is 4 or 5.
inline uint64_t ExponentWord(int32_t exponent, char letter, int32_t* length) {
    const uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
    // Two digits or three, chosen without a branch: random exponents would defeat the predictor.
    const uint64_t three = magnitude >= 100 ? 1 : 0;
    const uint64_t two = DigitPairWord(magnitude % 100);
    const uint64_t digitsWord = three != 0 ? ('0' + magnitude / 100) | two << 8 : two;
    *length = static_cast<int32_t>(4 + three);
    return static_cast<unsigned char>(letter) |
           static_cast<uint64_t>(exponent < 0 ? '-' : '+') << 8 | digitsWord << 16;
}

// Writes the decimal digits of value ending just before `end`; answers the first digit's place.
char* WriteDecimal(char* end, uint64_t value);

// floor(e * log10(2)), exact for |e| <= 1700.
int32_t FloorLog10Pow2(int32_t e);

} // namespace blfmt

#endif

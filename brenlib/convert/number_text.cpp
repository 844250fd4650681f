// The number-text checks and the 64-bit decimal parser and formatter.
#include "brenlib/convert/convert_internal.h"

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

bool IsHexDigit(char c) {
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

// An empty string passes because no character is refused, so the public checks test for null and
// empty text before they get here.
template <class Accept> bool AllCharacters(const char* text, Accept accept) {
    for (; *text != '\0'; ++text) {
        if (!accept(*text)) {
            return false;
        }
    }
    return true;
}

BLStatus Verdict(bool valid) {
    return valid ? BLS_OK : BLS_INVALID_PARAM;
}

// White space and the sign of a 64-bit number; *negative only when "-" is allowed.
const char* SkipToDigits(const char* text, bool minusAllowed, bool* negative, bool* refused) {
    while (blconvert::IsCSpace(*text)) {
        ++text;
    }
    *negative = false;
    *refused = false;
    // At most one sign is consumed. In "+-5" the second sign stays in front of the digits, so the
    // digit loop stops at once and the value is 0.
    if (*text == '-') {
        *negative = minusAllowed;
        *refused = !minusAllowed;
        ++text;
    } else if (*text == '+') {
        ++text;
    }
    return text;
}

// Accumulates decimal digits modulo 2^64; *overflowed tells whether the exact value went past it.
uint64_t AccumulateDigits(const char* text, bool* overflowed) {
    uint64_t value = 0;
    *overflowed = false;
    for (; IsDecimalDigit(*text); ++text) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Tests before multiplying whether value * 10 + digit would exceed UINT64_MAX, as the
        // wrapped result could no longer show it. With value 1844674407370955161 a next digit of 5
        // gives a limit of 1844674407370955161 and fits exactly, while 6 lowers the limit to
        // 1844674407370955160 and sets the flag.
        if (value > (UINT64_MAX - digit) / 10) {
            *overflowed = true;
        }
        value = value * 10 + digit;
    }
    return value;
}

uint64_t ParseMagnitude(const char* text, bool minusAllowed, bool* negative, bool* overflowed) {
    bool refused = false;
    const char* digits = SkipToDigits(text, minusAllowed, negative, &refused);
    // A refused minus makes the whole number 0, whatever digits follow. The flag is cleared here
    // because AccumulateDigits, which otherwise sets it, does not run.
    if (refused) {
        *overflowed = false;
        return 0;
    }
    return AccumulateDigits(digits, overflowed);
}

// Digits least significant first, then reversed in place; no leading zeros, "0" for zero.
void PutUnsigned(char* out, uint64_t value) {
    char* end = out;
    // The body runs before the test so that zero still yields one digit.
    do {
        *end++ = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    *end = '\0';
    // Stepping back from the terminator first keeps it out of the swaps. The value 120 is stored
    // as "021" and becomes "120".
    for (--end; out < end; ++out, --end) {
        const char swap = *out;
        *out = *end;
        *end = swap;
    }
}

} // namespace

extern "C" {

BLStatus BLIsDecimalText(const char* text, uint16_t signAllowed) {
    if (IsEmpty(text)) {
        return BLS_INVALID_PARAM;
    }
    if (signAllowed != 0 && (*text == '+' || *text == '-')) {
        ++text;
    }
    return Verdict(AllCharacters(text, IsDecimalDigit));
}

BLStatus BLIsHexText(const char* text, uint32_t maxDigits) {
    if (IsEmpty(text)) {
        return BLS_INVALID_PARAM;
    }
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    uint32_t digits = 0;
    for (; IsHexDigit(text[digits]); ++digits) {
        // The limit counts leading zeros but not the "0x": with maxDigits 4, "0x1234" passes and a
        // fifth digit is refused.
        if (digits == maxDigits) {
            return BLS_INVALID_PARAM;
        }
    }
    // Requiring a digit refuses a bare "0x", whose prefix has already been skipped.
    return Verdict(digits > 0 && text[digits] == '\0');
}

BLStatus BLIsOctalText(const char* text) {
    return Verdict(!IsEmpty(text) && AllCharacters(text, IsOctalDigit));
}

int64_t BLParseInt64(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    bool negative = false;
    bool overflowed = false;
    const uint64_t magnitude = ParseMagnitude(text, true, &negative, &overflowed);
    // Negating in unsigned arithmetic also covers the lowest value: "-9223372036854775808" has
    // magnitude 2^63, and 0 - 2^63 is again 2^63, the bit pattern of INT64_MIN.
    return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

uint64_t BLParseUInt64(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    bool negative = false;
    bool overflowed = false;
    return ParseMagnitude(text, false, &negative, &overflowed);
}

// The caller's buffer needs up to 21 characters: a sign, 19 digits and the terminator. A null out
// is ignored.
void BLInt64ToText(char* out, int64_t value) {
    if (out == nullptr) {
        return;
    }
    // The magnitude in unsigned arithmetic, so the most negative value needs no special case.
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        // For -5 the cast gave 2^64 - 5, and subtracting that from 0 leaves 5.
        magnitude = 0 - magnitude;
    }
    PutUnsigned(out, magnitude);
}

// The largest value takes 20 digits, so out needs room for 21 characters.
void BLUInt64ToText(char* out, uint64_t value) {
    if (out != nullptr) {
        PutUnsigned(out, value);
    }
}

} // extern "C"

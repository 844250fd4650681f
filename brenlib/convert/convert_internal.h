// Internal pieces of the conversions: the runtime-style number readers and writers the typed
// conversions and the UTF-16 helpers share, and the seam to the network helpers.
#ifndef BRENLIB_CONVERT_CONVERT_INTERNAL_H
#define BRENLIB_CONVERT_CONVERT_INTERNAL_H

#include "brenlib/convert/blconvert.h"

namespace blconvert {

// The C locale's white space: space, TAB, LF, VT, FF and CR.
inline bool IsCSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// ASCII letters folded to lower case; nothing else changes.
inline char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of a digit in the bases up to 36 (letters of either case); 99 for other characters.
inline int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char folded = FoldCase(c);
    return folded >= 'a' && folded <= 'z' ? folded - 'a' + 10 : 99;
}

// The text after a leading `word` (lower case) in any letter case, or null when it does not
// start with the word.
inline const char* SkipFolded(const char* text, const char* word) {
    for (; *word != '\0'; ++text, ++word) {
        if (FoldCase(*text) != *word) {
            return nullptr;
        }
    }
    return text;
}

// "strtol" and "strtoul" with a 32-bit long, in base 8, 10 or 16: white space, one sign, a "0x"
// prefix in base 16, digits. Out-of-range values saturate (the unsigned reader negates a "-"
// value modulo 2^32); no digits gives 0. *end (when not null) is the first unread character, or
// text itself when nothing was read.
int32_t ReadLong(const char* text, int base, const char** end);
uint32_t ReadULong(const char* text, int base, const char** end);

// "strtod": the correctly rounded double of the decimal or hex-float text, or an infinity or NaN;
// 0.0 and *end = text when the text holds no number.
double ReadDouble(const char* text, const char** end);

// "_ltoa_s" (signedValue true) and "_ultoa_s": the digits of the value in radix 2 to 36, lower-case
// letters, a "-" only for a negative signed value in radix 10. out holds at least 34 bytes. False
// for a radix outside 2 to 36.
bool RadixToText(char* out, uint32_t bits, bool signedValue, int32_t radix);

// The IPv4 address conversions of the network helpers; the native build has none and answers
// BLS_NOT_APPLICABLE.
BLStatus TextToIPv4(const char* text, uint32_t* address);
BLStatus IPv4ToText(uint32_t address, char* out, uint32_t* size);

} // namespace blconvert

#endif

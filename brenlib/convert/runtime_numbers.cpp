// The 32-bit integer readers and writers, written here because the Linux runtime's long is 64-bit
// and the two runtimes differ at the edges.
#include "brenlib/convert/convert_internal.h"

namespace {

// One more than UINT32_MAX, so a clamped magnitude still fails the limit tests in both ReadLong
// and ReadULong.
constexpr uint64_t kSaturated = uint64_t{1} << 32;

struct Scanned {
    uint64_t magnitude; // saturated at 2^32: beyond every 32-bit limit
    bool negative;
    // First character not read, or the start of the text when no digit was found.
    const char* end;
};

// White space, a sign, "0x" in base 16 when a digit follows it, then the digits.
Scanned ScanInteger(const char* text, int base) {
    const char* at = text;
    while (blconvert::IsCSpace(*at)) {
        ++at;
    }
    Scanned scanned = {0, false, text};
    if (*at == '+' || *at == '-') {
        scanned.negative = *at == '-';
        ++at;
    }
    // The prefix counts only with a hex digit behind it. For "0xg" the "0" is read as the number
    // and the end is left at the "x".
    if (base == 16 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
        blconvert::DigitValue(at[2]) < 16) {
        at += 2;
    }
    const char* digits = at;
    for (; blconvert::DigitValue(*at) < base; ++at) {
        scanned.magnitude = scanned.magnitude * static_cast<uint64_t>(base) +
                            static_cast<uint64_t>(blconvert::DigitValue(*at));
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the text is, while the loop still walks to the last digit so that the end is right.
        if (scanned.magnitude > kSaturated) {
            scanned.magnitude = kSaturated;
        }
    }
    // Without digits, the white space and sign are given back too: "  -" reads as 0 with the end
    // at its first character.
    if (at == digits) {
        return {0, false, text};
    }
    scanned.end = at;
    return scanned;
}

void ReportEnd(const char** end, const Scanned& scanned) {
    if (end != nullptr) {
        *end = scanned.end;
    }
}

} // namespace

namespace blconvert {

int32_t ReadLong(const char* text, int base, const char** end) {
    const Scanned scanned = ScanInteger(text, base);
    ReportEnd(end, scanned);
    if (scanned.negative) {
        // A magnitude of 2^31 or more must not reach the cast, since 2^31 does not fit in int32_t.
        // "-2147483648" therefore takes the INT32_MIN branch, which is also its exact value.
        return scanned.magnitude >= uint64_t{1} << 31 ? INT32_MIN
                                                      : -static_cast<int32_t>(scanned.magnitude);
    }
    return scanned.magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(scanned.magnitude);
}

uint32_t ReadULong(const char* text, int base, const char** end) {
    const Scanned scanned = ScanInteger(text, base);
    ReportEnd(end, scanned);
    if (scanned.magnitude > UINT32_MAX) {
        return UINT32_MAX;
    }
    const uint32_t magnitude = static_cast<uint32_t>(scanned.magnitude);
    // A minus wraps modulo 2^32, so "-1" gives 4294967295. Magnitudes past the limit have already
    // returned UINT32_MAX, whatever their sign.
    return scanned.negative ? 0u - magnitude : magnitude;
}

bool RadixToText(char* out, uint32_t bits, bool signedValue, int32_t radix) {
    if (radix < 2 || radix > 36) {
        return false;
    }
    // Only radix 10 shows a sign; other radices print the bit pattern, so -1 in radix 16 is
    // "ffffffff".
    const bool minus = signedValue && radix == 10 && static_cast<int32_t>(bits) < 0;
    uint32_t value = minus ? 0u - bits : bits;
    // Radix 2 is the longest case, with 32 digits.
    char digits[33];
    int count = 0;
    do {
        digits[count++] =
            "0123456789abcdefghijklmnopqrstuvwxyz"[value % static_cast<uint32_t>(radix)];
        value /= static_cast<uint32_t>(radix);
    } while (value != 0);
    if (minus) {
        *out++ = '-';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    *out = '\0';
    return true;
}

} // namespace blconvert

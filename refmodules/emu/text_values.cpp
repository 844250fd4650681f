/*
 * Turns text into numbers, flags and byte arrays, and copies strings into fixed buffers, with
 * false as the answer to bad input. The number parsers share a moving cursor: ParseDigits advances
 * the caller's pointer past the digits it took, and the caller then checks that a separator or the
 * terminator follows. ParseByteList and ParseHexBytes store bytes as they go, so a failure can
 * leave their output partly written; the other parsers store results only after accepting the
 * whole text.
 */
#include "refmodules/emu/text_values.h"
#include "brenlib/text/bltext.h"

#include <cstring>

namespace tqvemu {
namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The result can exceed the base being read: 'a' gives 10 even in a decimal number, and
// ParseDigits stops there because 10 is not below its base.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Digits of the given base from *text up to a character that is none; false on overflow past
// maximum or when there is no digit.
bool ParseDigits(const char** text, unsigned base, uint64_t maximum, uint64_t* value) {
    const char* p = *text;
    uint64_t result = 0;
    for (; *p != '\0'; ++p) {
        const int digit = HexDigit(*p);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            break;
        }
        // Tests before multiplying, so result cannot wrap. With maximum 255 and base 10, after
        // "25" a digit 5 passes (250 / 10 = 25) but a 6 fails (249 / 10 = 24). The first test
        // keeps the subtraction from going below zero when the digit alone exceeds maximum.
        if (static_cast<unsigned>(digit) > maximum ||
            result > (maximum - static_cast<unsigned>(digit)) / base) {
            return false;
        }
        result = result * base + static_cast<unsigned>(digit);
    }
    if (p == *text) {
        return false;
    }
    *text = p;
    *value = result;
    return true;
}

bool ParseNumberPrefix(const char** text, uint64_t maximum, uint64_t* value) {
    const char* p = *text;
    // p[1] may be read because p[0] is not the terminator. A leading zero without the x stays
    // decimal, so "010" is 10, and "0x" with no digit after it fails.
    if (p[0] == '0' && Lower(p[1]) == 'x') {
        p += 2;
        if (!ParseDigits(&p, 16, maximum, value)) {
            return false;
        }
    } else if (!ParseDigits(&p, 10, maximum, value)) {
        return false;
    }
    *text = p;
    return true;
}

} // namespace

bool EqualsIgnoringCase(const char* a, const char* b) {
    return BLStrNICmp(a, b, UINT32_MAX) == 0;
}

bool ParseNumber(const char* text, uint64_t maximum, uint64_t* value) {
    uint64_t parsed = 0;
    if (!ParseNumberPrefix(&text, maximum, &parsed) || *text != '\0') {
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseDotted(const char* text, uint16_t* parts, size_t minParts, size_t maxParts) {
    size_t count = 0;
    uint16_t values[8] = {};
    while (count < maxParts && count < 8) {
        uint64_t value = 0;
        if (!ParseDigits(&text, 10, 0xFFFF, &value)) {
            return false;
        }
        values[count++] = static_cast<uint16_t>(value);
        if (*text != '.') {
            break;
        }
        ++text;
    }
    if (*text != '\0' || count < minParts) {
        return false;
    }
    // parts must have room for maxParts values: with maxParts 4, "1.2" is stored as 1, 2, 0, 0.
    for (size_t i = 0; i < maxParts; ++i) {
        parts[i] = i < count ? values[i] : 0;
    }
    return true;
}

bool ParseBool(const char* text, uint8_t* value) {
    static constexpr const char* kTrue[] = {"yes", "true", "on", "1"};
    static constexpr const char* kFalse[] = {"no", "false", "off", "0"};
    for (size_t i = 0; i < 4; ++i) {
        if (EqualsIgnoringCase(text, kTrue[i])) {
            *value = 1;
            return true;
        }
        if (EqualsIgnoringCase(text, kFalse[i])) {
            *value = 0;
            return true;
        }
    }
    return false;
}

bool ParseByteList(const char* text, uint8_t* bytes, size_t minCount, size_t maxCount) {
    size_t count = 0;
    while (true) {
        while (*text == ' ' || *text == '\t') {
            ++text;
        }
        if (*text == '\0') {
            break;
        }
        uint64_t value = 0;
        // The count is tested first, so a surplus number is refused before anything is stored past
        // maxCount. The character after the number must be a blank or the end, which refuses
        // "12,13".
        if (count == maxCount || !ParseNumberPrefix(&text, 0xFF, &value) ||
            (*text != '\0' && *text != ' ' && *text != '\t')) {
            return false;
        }
        bytes[count++] = static_cast<uint8_t>(value);
    }
    // Blank text gives count 0 and passes only when minCount is 0. The caller is not told the
    // count; bytes beyond it keep their old values.
    return count >= minCount;
}

bool ParsePciAddress(const char* text, uint8_t* bus3) {
    uint64_t bus = 0;
    uint64_t device = 0;
    uint64_t function = 0;
    // Each step runs only if the one before matched, so a text that ends early is not read past
    // its terminator. "0A:1F.3" gives 10, 31 and 3.
    if (!ParseDigits(&text, 16, 0xFF, &bus) || *text++ != ':' ||
        !ParseDigits(&text, 16, 0x1F, &device) || *text++ != '.' ||
        !ParseDigits(&text, 16, 7, &function) || *text != '\0') {
        return false;
    }
    bus3[0] = static_cast<uint8_t>(bus);
    bus3[1] = static_cast<uint8_t>(device);
    bus3[2] = static_cast<uint8_t>(function);
    return true;
}

bool ParseUuid(const char* text, uint8_t* bytes) {
    static constexpr size_t kGroups[] = {4, 2, 2, 2, 6};
    uint8_t parsed[16] = {};
    size_t at = 0;
    for (size_t g = 0; g < 5; ++g) {
        for (size_t i = 0; i < kGroups[g]; ++i, ++at) {
            const int high = HexDigit(text[0]);
            // The second character is read only after a valid first one, which may otherwise have
            // been the terminator.
            const int low = high < 0 ? -1 : HexDigit(text[1]);
            if (low < 0) {
                return false;
            }
            parsed[at] = static_cast<uint8_t>(high << 4 | low);
            text += 2;
        }
        if (g < 4 && *text++ != '-') {
            return false;
        }
    }
    if (*text != '\0') {
        return false;
    }
    std::memcpy(bytes, parsed, sizeof parsed);
    return true;
}

bool ParseHexBytes(const char* text, uint8_t* bytes, size_t count) {
    // The exact length is checked first, so the index arithmetic below stays inside the text.
    if (std::strlen(text) != 2 * count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

void FormatHexBytes(const uint8_t* bytes, size_t count, char* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    out[2 * count] = '\0';
}

bool CopyText(const char* text, char* out, size_t size) {
    // A result equal to size means there is no room for the terminator: size 5 takes "abcd" but
    // not "abcde". size must be at least 1, since out[0] is written on failure.
    const size_t length = strnlen(text, size);
    if (length == size) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, length + 1);
    return true;
}

bool CopyPrintable(const char* text, char* out, size_t size) {
    for (const char* p = text; *p != '\0'; ++p) {
        // Bytes from 0x80 up are refused whether char is signed (negative, below 0x20) or unsigned
        // (above 0x7E).
        if (*p < 0x20 || *p > 0x7E) {
            out[0] = '\0';
            return false;
        }
    }
    return CopyText(text, out, size);
}

void CopyTruncated(const char* text, char* out, size_t size) {
    // size must be at least 1; with 0 the subtraction would wrap to a huge limit.
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

} // namespace tqvemu

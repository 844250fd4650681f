// Hex renderings of byte arrays (plain digits, a "0x%02X," list, a hex dump) and their parsers.
#include "brenlib/text/text_internal.h"

#include <string.h>

namespace {

constexpr char kUpperDigits[] = "0123456789ABCDEF";

void PutHexByte(char* out, uint8_t byte) {
    out[0] = kUpperDigits[byte >> 4];
    out[1] = kUpperDigits[byte & 0x0F];
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsScanSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Parses the field [text, text + length) as a "%x" conversion would: leading white space, an
// optional sign, an optional 0x prefix, then hex digits up to the first other character. A
// negative value wraps as the unsigned conversion does, a too large one saturates. False when no
// digit is found.
bool ScanHex(const char* text, size_t length, uint32_t* value) {
    size_t at = 0;
    while (at < length && IsScanSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // "0x" without a digit after it reads as the digit 0, as the runtime's conversions read it.
    if (length - at >= 3 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        HexDigitValue(text[at + 2]) >= 0) {
        at += 2;
    }
    const size_t firstDigit = at;
    uint64_t result = 0;
    for (; at < length && HexDigitValue(text[at]) >= 0; ++at) {
        result = result * 16 + static_cast<uint64_t>(HexDigitValue(text[at]));
        if (result > UINT32_MAX) {
            result = UINT32_MAX + uint64_t{1}; // saturated: stays out of byte range
        }
    }
    if (at == firstDigit) {
        return false;
    }
    const uint32_t magnitude = result > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(result);
    *value = negative ? 0u - magnitude : magnitude;
    return true;
}

// Length of text, looking no further than `limit` characters.
size_t BoundedLength(const char* text, size_t limit) {
    const void* end = memchr(text, 0, limit);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

uint8_t* Refuse(uint8_t* bytes, uint32_t* size) {
    BLMemFree(bytes);
    *size = 0;
    return nullptr;
}

// The block for a rendering of *count bytes at `width` characters each plus a terminator; null
// for no bytes or a failed allocation.
char* NewRendering(const uint8_t* bytes, const uint32_t* count, uint32_t width) {
    if (bytes == nullptr || count == nullptr || *count == 0 || *count > (UINT32_MAX - 1) / width) {
        return nullptr;
    }
    return static_cast<char*>(BLMemAlloc(size_t{width} * *count + 1));
}

// Renders one dump line of 1 to 16 bytes, 79 columns and CR LF.
constexpr size_t kDumpLine = 81;
constexpr size_t kDumpText = 62;

void RenderDumpLine(char* line, const uint8_t* bytes, size_t count, uint32_t address) {
    memset(line, ' ', kDumpLine - 2);
    line[0] = '0';
    line[1] = 'x';
    for (int shift = 28, at = 2; shift >= 0; shift -= 4, ++at) {
        line[at] = kUpperDigits[(address >> shift) & 0x0F];
    }
    line[10] = ':';
    for (size_t i = 0; i < count; ++i) {
        if (i == 4 || i == 8 || i == 12) {
            line[11 + 3 * i] = ':';
        }
        PutHexByte(line + 12 + 3 * i, bytes[i]);
        const bool shown = bytes[i] >= 0x20 && bytes[i] <= 0x7A;
        line[kDumpText + i] = shown ? static_cast<char>(bytes[i]) : '.';
    }
    line[kDumpLine - 2] = '\r';
    line[kDumpLine - 1] = '\n';
}

} // namespace

void bltext::PutHexDigits(char* out, const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        PutHexByte(out + 2 * i, bytes[i]);
    }
    out[2 * count] = '\0';
}

extern "C" {

char* BLBytesToHex(const uint8_t* bytes, uint32_t* count) {
    char* text = NewRendering(bytes, count, 2);
    if (text == nullptr) {
        return nullptr;
    }
    bltext::PutHexDigits(text, bytes, *count);
    *count = 2 * *count + 1;
    return text;
}

char* BLBytesToHexList(const uint8_t* bytes, uint32_t* count) {
    char* text = NewRendering(bytes, count, 5);
    if (text == nullptr) {
        return nullptr;
    }
    const uint32_t n = *count;
    for (uint32_t i = 0; i < n; ++i) {
        char* item = text + 5 * i;
        item[0] = '0';
        item[1] = 'x';
        PutHexByte(item + 2, bytes[i]);
        item[4] = ',';
    }
    text[5 * n - 1] = 0; // the last comma
    *count = 5 * n;
    return text;
}

uint8_t* BLHexToBytes(const char* text, uint32_t* size) {
    if (text == nullptr || size == nullptr) {
        return nullptr;
    }
    // The reservation holds one byte per pair of the size the caller gave; the text is read no
    // further than that size, whatever it holds.
    const size_t length = BoundedLength(text, *size > 0 ? *size - 1 : 0);
    uint8_t* bytes = static_cast<uint8_t*>(BLMemAlloc(*size / 2 + 1));
    if (bytes == nullptr) {
        *size = 0;
        return nullptr;
    }
    uint32_t stored = 0;
    for (size_t at = 0; at < length; at += 2) {
        uint32_t value = 0;
        if (!ScanHex(text + at, length - at < 2 ? 1 : 2, &value)) {
            break;
        }
        if (value > 0xFF) {
            return Refuse(bytes, size);
        }
        bytes[stored++] = static_cast<uint8_t>(value);
    }
    *size = stored;
    return bytes;
}

uint8_t* BLHexListToBytes(const char* text, uint32_t* size) {
    if (text == nullptr || size == nullptr) {
        return nullptr;
    }
    if (*size == 0 || *size % 5 != 0) {
        return Refuse(nullptr, size);
    }
    const uint32_t reserved = *size / 5;
    const size_t length = BoundedLength(text, *size - 1);
    uint8_t* bytes = static_cast<uint8_t*>(BLMemAlloc(reserved));
    if (bytes == nullptr) {
        return Refuse(nullptr, size);
    }
    uint32_t stored = 0;
    size_t at = 0;
    while (at < length) {
        const void* comma = memchr(text + at, ',', length - at);
        const size_t end =
            comma != nullptr ? static_cast<size_t>(static_cast<const char*>(comma) - text) : length;
        if (end > at) {
            uint32_t value = 0;
            if (!ScanHex(text + at, end - at, &value)) {
                break;
            }
            // More values than the size promised would overrun the reservation.
            if (value > 0xFF || stored == reserved) {
                return Refuse(bytes, size);
            }
            bytes[stored++] = static_cast<uint8_t>(value);
        }
        at = end + 1;
    }
    *size = stored;
    return bytes;
}

BLStatus BLHexDump(TextBuffer* buffer, const uint8_t* bytes, uint32_t count, uint32_t base) {
    if (bytes == nullptr || count == 0) {
        return BLS_OK;
    }
    char line[kDumpLine];
    for (uint32_t offset = 0; offset < count; offset += 16) {
        const uint32_t inLine = count - offset < 16 ? count - offset : 16;
        RenderDumpLine(line, bytes + offset, inLine, base + offset);
        if (BLTextBufferAppend(buffer, line, kDumpLine) == nullptr) {
            return BLS_FAILED;
        }
    }
    return BLS_OK;
}

char* BLHexDumpAlloc(const uint8_t* bytes, uint32_t* count, uint32_t base) {
    if (count == nullptr) {
        return nullptr;
    }
    TextBuffer scratch;
    if (BLTextBufferInit(&scratch, bltext::kHexDumpScratch) == nullptr) {
        return nullptr;
    }
    char* copy = nullptr;
    if (BLHexDump(&scratch, bytes, *count, base) == BLS_OK) {
        copy = BLStrDupLen(scratch.data, count);
    }
    BLTextBufferFree(&scratch);
    return copy;
}

} // extern "C"

// UTF-8 and UTF-16 code-point codecs and the string conversions built on them.
#include "brenlib/text/text_internal.h"

namespace {

constexpr uint32_t kMaxUnicode = 0x10FFFF;

bool IsSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}
bool IsHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

uint32_t Utf16Units(uint32_t codePoint) {
    return codePoint < 0x10000 ? 1 : 2;
}

void WriteUtf16(BLWChar* out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out[0] = static_cast<BLWChar>(codePoint);
        return;
    }
    const uint32_t offset = codePoint - 0x10000;
    out[0] = static_cast<BLWChar>(0xD800 | (offset >> 10));
    out[1] = static_cast<BLWChar>(0xDC00 | (offset & 0x3FF));
}

uint32_t Utf8Bytes(uint32_t codePoint) {
    if (codePoint <= 0x7F) {
        return 1;
    }
    if (codePoint <= 0x7FF) {
        return 2;
    }
    if (codePoint <= 0xFFFF) {
        return 3;
    }
    if (codePoint <= 0x1FFFFF) {
        return 4;
    }
    return codePoint <= 0x3FFFFFF ? 5 : 6;
}

// Lead-byte marks by sequence length (index = bytes); a one-byte sequence has none.
constexpr uint8_t kLeadMark[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

void WriteUtf8(char* out, uint32_t codePoint, uint32_t bytes) {
    for (uint32_t i = bytes - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = static_cast<char>(kLeadMark[bytes] | codePoint);
}

// Sequence length announced by a lead byte of 0x80 or more; 0 when it is no lead byte.
uint32_t Utf8SequenceLength(uint8_t lead) {
    if (lead >= 0xC0 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7) {
        return 4;
    }
    if (lead >= 0xF8 && lead <= 0xFB) {
        return 5;
    }
    return (lead == 0xFC || lead == 0xFD) ? 6 : 0;
}

// Decodes one sequence from at most `available` bytes; a byte beyond them counts as the end of
// the text. On BLS_BAD_STATE the code point is the lead byte and the length 1, so a caller may
// step over the bad byte.
BLStatus DecodeUtf8(const char* text, size_t available, int32_t* codePoint, uint32_t* length) {
    const uint8_t lead = static_cast<uint8_t>(text[0]);
    *length = 1;
    *codePoint = lead;
    if (lead < 0x80) {
        return BLS_OK;
    }
    const uint32_t bytes = Utf8SequenceLength(lead);
    if (bytes == 0 || bytes > available) {
        return BLS_BAD_STATE;
    }
    uint32_t value = lead & (0x7Fu >> bytes);
    for (uint32_t i = 1; i < bytes; ++i) {
        const uint8_t next = static_cast<uint8_t>(text[i]);
        if (next == 0) {
            return BLS_BAD_STATE;
        }
        value = (value << 6) | (next & 0x3F);
    }
    *codePoint = static_cast<int32_t>(value);
    *length = bytes;
    return BLS_OK;
}

// Decodes the unit at text, and the one after it for a surrogate, from at most `available`
// units (at least 1); a unit beyond them counts as the end of the text.
BLStatus DecodeUtf16(const BLWChar* text, size_t available, uint32_t* codePoint, uint32_t* units) {
    const uint32_t first = text[0];
    *codePoint = first;
    *units = 1;
    if (!IsSurrogate(first)) {
        return BLS_OK;
    }
    const uint32_t second = available > 1 ? text[1] : 0;
    if (!IsHighSurrogate(first) || !IsLowSurrogate(second)) {
        return BLS_BAD_STATE;
    }
    *codePoint = (((first & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
    *units = 2;
    return BLS_OK;
}

// Ends a conversion of `written` bytes: reports the size with the terminator and writes the
// terminator when everything fits.
template <class Unit>
BLStatus FinishText(Unit* out, uint32_t* size, uint32_t capacity, uint32_t written, bool overflow) {
    const uint32_t needed = written + sizeof(Unit);
    *size = needed;
    if (out == nullptr) {
        return BLS_OK;
    }
    if (overflow || capacity < needed) {
        return BLS_BUFFER_TOO_SMALL;
    }
    out[written / sizeof(Unit)] = 0;
    return BLS_OK;
}

} // namespace

extern "C" {

BLStatus BLCodePointToUtf16(BLWChar* out, uint32_t* count, uint32_t codePoint) {
    if (codePoint > kMaxUnicode) {
        return BLS_BAD_STATE;
    }
    if (count == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t need = Utf16Units(codePoint);
    if (out != nullptr) {
        if (*count < need) {
            *count = need;
            return BLS_BUFFER_TOO_SMALL;
        }
        WriteUtf16(out, codePoint);
    }
    *count = need;
    return BLS_OK;
}

BLStatus BLUtf16ToCodePoint(uint32_t* codePoint, const BLWChar* text) {
    if (codePoint == nullptr || text == nullptr) {
        return BLS_INVALID_PARAM;
    }
    uint32_t units = 0;
    return DecodeUtf16(text, 2, codePoint, &units);
}

BLStatus BLCodePointToUtf8(char* out, uint32_t* count, int32_t codePoint) {
    if (codePoint < 0) {
        return BLS_BAD_STATE;
    }
    if (count == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t need = Utf8Bytes(static_cast<uint32_t>(codePoint));
    if (out != nullptr) {
        if (*count < need) {
            *count = need;
            return BLS_BUFFER_TOO_SMALL;
        }
        WriteUtf8(out, static_cast<uint32_t>(codePoint), need);
    }
    *count = need;
    return BLS_OK;
}

BLStatus BLUtf8ToCodePoint(int32_t* codePoint, const char* text, uint32_t* length) {
    if (codePoint == nullptr || text == nullptr) {
        return BLS_INVALID_PARAM;
    }
    uint32_t bytes = 0;
    const BLStatus status = DecodeUtf8(text, 6, codePoint, &bytes);
    if (length != nullptr) {
        *length = bytes;
    }
    return status;
}

BLStatus BLUtf8ToWide(BLWChar* out, uint32_t* size, const char* text) {
    return bltext::Utf8ToWide(out, size, text, SIZE_MAX);
}

BLStatus BLWideToUtf8(char* out, uint32_t* size, const BLWChar* text) {
    return bltext::WideToUtf8(out, size, text, SIZE_MAX);
}

} // extern "C"

// In both conversions, once the output is full the walk goes on measuring, so that
// BLS_BUFFER_TOO_SMALL always comes with the size a retry needs; an undecodable text fails the
// same way whatever the room.
namespace bltext {

BLStatus Utf8ToWide(BLWChar* out, uint32_t* size, const char* text, size_t limit) {
    if (text == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t capacity = *size;
    const size_t room = out != nullptr ? capacity / sizeof(BLWChar) : 0; // units that fit
    bool overflow = false;
    size_t units = 0;
    size_t at = 0;
    while (at < limit && text[at] != 0) {
        const uint8_t lead = static_cast<uint8_t>(text[at]);
        if (lead < 0x80) { // ASCII, most of any text, needs no decoding
            if (!overflow && units < room) {
                out[units] = lead;
            } else {
                overflow = out != nullptr;
            }
            ++units;
            ++at;
            continue;
        }
        int32_t codePoint = 0;
        uint32_t length = 0;
        const BLStatus decoded = DecodeUtf8(text + at, limit - at, &codePoint, &length);
        if (decoded != BLS_OK) {
            return decoded;
        }
        const uint32_t unicode = static_cast<uint32_t>(codePoint);
        if (unicode > kMaxUnicode) {
            return BLS_BAD_STATE;
        }
        const uint32_t needed = Utf16Units(unicode);
        if (!overflow && units + needed <= room) {
            WriteUtf16(out + units, unicode);
        } else {
            overflow = out != nullptr;
        }
        units += needed;
        at += length;
    }
    return FinishText(out, size, capacity, static_cast<uint32_t>(units * sizeof(BLWChar)),
                      overflow);
}

BLStatus WideToUtf8(char* out, uint32_t* size, const BLWChar* text, size_t limit) {
    if (text == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t capacity = *size;
    const size_t room = out != nullptr ? capacity : 0;
    bool overflow = false;
    size_t written = 0;
    size_t at = 0;
    while (at < limit && text[at] != 0) {
        uint32_t codePoint = 0;
        uint32_t units = 0;
        const BLStatus decoded = DecodeUtf16(text + at, limit - at, &codePoint, &units);
        if (decoded != BLS_OK) {
            return decoded;
        }
        const uint32_t bytes = Utf8Bytes(codePoint);
        if (!overflow && written + bytes <= room) {
            WriteUtf8(out + written, codePoint, bytes);
        } else {
            overflow = out != nullptr;
        }
        written += bytes;
        at += units;
    }
    return FinishText(out, size, capacity, static_cast<uint32_t>(written), overflow);
}

} // namespace bltext

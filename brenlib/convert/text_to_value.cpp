// Text to typed values.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/fmt/bllocale.h"
#include "brenlib/text/bltext.h"

#include <string.h>

#include <cmath>
#include <limits>

namespace {

// The binary value of a fixed-width type, staged until the conversion has succeeded.
struct Staged {
    uint8_t bytes[8];
};

template <class T> BLStatus Stage(Staged* staged, T value) {
    static_assert(sizeof(T) <= sizeof staged->bytes);
    memcpy(staged->bytes, &value, sizeof value);
    return BLS_OK;
}

uint32_t FixedWidth(uint32_t code) {
    switch (code) {
    case BLT_INT8:
    case BLT_UINT8:
        return 1;
    case BLT_BOOL:
    case BLT_INT16:
    case BLT_UINT16:
        return 2;
    case BLT_INT32:
    case BLT_UINT32:
    case BLT_LANGID:
    case BLT_IPV4:
        return 4;
    case BLT_INT64:
    case BLT_UINT64:
    case BLT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool IsDecimalForm(uint32_t form) {
    return form == BLF_DEFAULT || form == BLF_DECIMAL;
}

bool EqualsFolded(const char* text, const char* word) {
    const char* after = blconvert::SkipFolded(text, word);
    return after != nullptr && *after == '\0';
}

BLStatus ReadBool(const char* text, Staged* staged) {
    if (EqualsFolded(text, "true")) {
        return Stage<uint16_t>(staged, 1);
    }
    if (EqualsFolded(text, "false")) {
        return Stage<uint16_t>(staged, 0);
    }
    return BLS_INVALID_PARAM;
}

// The check the form asks of a 32-bit number text, and the base it is read in.
BLStatus CheckNumberText(const char* text, uint32_t form, int* base) {
    if (IsDecimalForm(form)) {
        *base = 10;
        return BLIsDecimalText(text, 1);
    }
    if (form == BLF_OCTAL) {
        *base = 8;
        return BLIsOctalText(text);
    }
    if (form == BLF_HEX) {
        *base = 16;
        return BLIsHexText(text, 8);
    }
    return BLS_INVALID_PARAM;
}

// An 8-, 16- or 32-bit integer, read as the runtime reads the type's signedness and then checked
// against the type's range.
template <class T> BLStatus ReadSmallInteger(const char* text, uint32_t form, Staged* staged) {
    int base = 10;
    const BLStatus status = CheckNumberText(text, form, &base);
    if (status != BLS_OK) {
        return status;
    }
    // Compared in 64 bits so that one check serves every width, the 32-bit ones included.
    const int64_t value = std::numeric_limits<T>::is_signed
                              ? int64_t{blconvert::ReadLong(text, base, nullptr)}
                              : int64_t{blconvert::ReadULong(text, base, nullptr)};
    if (value > int64_t{std::numeric_limits<T>::max()}) {
        return BLS_OVERFLOW;
    }
    if (value < int64_t{std::numeric_limits<T>::min()}) {
        return BLS_UNDERFLOW;
    }
    return Stage(staged, static_cast<T>(value));
}

BLStatus ReadInt64(const char* text, uint32_t form, Staged* staged) {
    if (form == BLF_OCTAL || form == BLF_HEX) {
        return BLS_NOT_APPLICABLE;
    }
    if (!IsDecimalForm(form) || BLIsDecimalText(text, 1) != BLS_OK) {
        return BLS_INVALID_PARAM;
    }
    return Stage(staged, BLParseInt64(text));
}

uint64_t HexDigitsValue(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    // Up to 16 checked digits: the high and low 32-bit halves read as one value.
    uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        value = value << 4 | static_cast<uint64_t>(blconvert::DigitValue(*text));
    }
    return value;
}

BLStatus ReadUInt64(const char* text, uint32_t form, Staged* staged) {
    if (form == BLF_OCTAL) {
        return BLS_NOT_APPLICABLE;
    }
    if (IsDecimalForm(form)) {
        return BLIsDecimalText(text, 1) == BLS_OK ? Stage(staged, BLParseUInt64(text))
                                                  : BLS_INVALID_PARAM;
    }
    if (form == BLF_HEX) {
        return BLIsHexText(text, 16) == BLS_OK ? Stage(staged, HexDigitsValue(text))
                                               : BLS_INVALID_PARAM;
    }
    return BLS_INVALID_PARAM;
}

// Decimal integer text means a 64-bit integer converted to double, which rounds exactly as the
// floating-point reader does; only its zero has no sign. So every text is read as a
// floating-point number (a value past the 64-bit range comes out right, where an integer would
// wrap), and "-0" in integer text becomes 0.0.
BLStatus ReadDouble(const char* text, uint32_t form, Staged* staged) {
    double value = blconvert::ReadDouble(text, nullptr);
    if (value == 0 && std::signbit(value) && IsDecimalForm(form) &&
        BLIsDecimalText(text, 1) == BLS_OK) {
        value = 0.0;
    }
    return Stage(staged, value);
}

BLStatus ReadLanguageId(const char* text, Staged* staged) {
    BLStatus status = BLS_FAILED;
    const uint32_t languageId = BLLocaleToLanguageId(text, &status);
    return status == BLS_OK ? Stage(staged, languageId) : BLS_FAILED;
}

BLStatus ReadIPv4(const char* text, Staged* staged) {
    uint32_t address = 0;
    const BLStatus status = blconvert::TextToIPv4(text, &address);
    return status == BLS_OK ? Stage(staged, address) : status;
}

BLStatus ReadFixed(const char* text, uint32_t code, uint32_t form, Staged* staged) {
    switch (code) {
    case BLT_BOOL:
        return ReadBool(text, staged);
    case BLT_INT8:
        return ReadSmallInteger<int8_t>(text, form, staged);
    case BLT_INT16:
        return ReadSmallInteger<int16_t>(text, form, staged);
    case BLT_INT32:
        return ReadSmallInteger<int32_t>(text, form, staged);
    case BLT_INT64:
        return ReadInt64(text, form, staged);
    case BLT_UINT8:
        return ReadSmallInteger<uint8_t>(text, form, staged);
    case BLT_UINT16:
        return ReadSmallInteger<uint16_t>(text, form, staged);
    case BLT_UINT32:
        return ReadSmallInteger<uint32_t>(text, form, staged);
    case BLT_UINT64:
        return ReadUInt64(text, form, staged);
    case BLT_DOUBLE:
        return ReadDouble(text, form, staged);
    case BLT_LANGID:
        return ReadLanguageId(text, staged);
    default:
        return ReadIPv4(text, staged);
    }
}

BLStatus ToFixed(const char* text, void* out, uint32_t* size, uint32_t code, uint32_t form) {
    const uint32_t width = FixedWidth(code);
    const uint32_t capacity = *size;
    *size = width;
    if (capacity < width) {
        return BLS_BUFFER_TOO_SMALL;
    }
    Staged staged;
    const BLStatus status = ReadFixed(text, code, form, &staged);
    if (status == BLS_OK) {
        if (width == 8) { // the common doubles and 64-bit numbers: a move, not a library call
            memcpy(out, staged.bytes, 8);
        } else {
            memcpy(out, staged.bytes, width);
        }
    }
    return status;
}

// Hex digits or a "0x%02X," list to bytes, through the text service's decoders.
BLStatus ToBytes(const char* text, void* out, uint32_t* size, uint32_t form) {
    const size_t length = strlen(text);
    if (length >= UINT32_MAX) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t textSize = static_cast<uint32_t>(length) + 1;
    if (form != BLF_DEFAULT && form != BLF_HEX) {
        *size = textSize;
        return BLS_BAD_ARGUMENT;
    }
    uint32_t count = textSize;
    uint8_t* bytes = form == BLF_HEX ? BLHexListToBytes(text, &count) : BLHexToBytes(text, &count);
    if (bytes == nullptr) {
        *size = textSize;
        return BLS_FAILED;
    }
    BLStatus status = BLS_OK;
    if (count > *size) {
        status = BLS_BUFFER_TOO_SMALL;
    } else if (count > 0) {
        memcpy(out, bytes, count);
    }
    *size = count;
    BLMemFree(bytes);
    return status;
}

BLStatus ToString(const char* text, void* out, uint32_t* size) {
    const size_t needed = strlen(text) + 1;
    if (needed > UINT32_MAX) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t capacity = *size;
    *size = static_cast<uint32_t>(needed);
    if (capacity < needed) {
        return BLS_BUFFER_TOO_SMALL;
    }
    memcpy(out, text, needed);
    return BLS_OK;
}

} // namespace

extern "C" {

BLStatus BLTextToValue(const char* text, void* out, uint32_t* size, ValueType type) {
    if (text == nullptr || size == nullptr || (out == nullptr && *size != 0)) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t code = type & BLT_TYPE_MASK;
    const uint32_t form = type & BLF_FORM_MASK;
    if (code > BLT_HEXBYTES || code == BLT_TIME) {
        *size = 0;
        return BLS_BAD_ARGUMENT;
    }
    switch (code) {
    case BLT_BYTES:
        return ToBytes(text, out, size, form);
    case BLT_HEXBYTES:
        return ToBytes(text, out, size, BLF_DEFAULT);
    case BLT_STRING:
        return ToString(text, out, size);
    case BLT_WSTRING:
        return BLUtf8ToWide(static_cast<BLWChar*>(out), size, text);
    default:
        return ToFixed(text, out, size, code, form);
    }
}

} // extern "C"

// Typed values to text.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/fmt/blformat.h"
#include "brenlib/fmt/bllocale.h"
#include "brenlib/text/bltext.h"
#include "brenlib/text/text_internal.h"

#include <string.h>

namespace {

// Fixed capacities that hold every rendering of the type, so callers can allocate once.
constexpr uint32_t kSignedRoom = 17;
// Room for the longest form, octal 37777777777, which takes 12 with its terminator.
constexpr uint32_t kUnsignedRoom = 16;
// 32 digits and the terminator.
constexpr uint32_t kBinaryRoom = 33;
constexpr uint32_t kInt64Room = 33;
constexpr uint32_t kUInt64Room = 32;
// A minimum rather than a limit: DoubleToText asks for more when the text is longer.
constexpr uint32_t kDoubleRoom = 32;
constexpr uint32_t kLanguageRoom = 16;
// BLTimeToText gives 24 characters and a terminator, so it never has to cut the text here.
constexpr uint32_t kTimeRoom = 64;

// At most this many bytes of a BLT_HEXBYTES value are shown.
constexpr uint32_t kHexBytesShown = 63;

// Copied rather than dereferenced, so value need not be aligned for T. It reads sizeof(T) bytes
// whatever valueLen says, and the caller must supply them.
template <class T> T Load(const void* value) {
    T loaded;
    memcpy(&loaded, value, sizeof loaded);
    return loaded;
}

// False, with the need in *size, when there is no out or it is smaller than the need.
bool HasRoom(const char* out, uint32_t* size, uint32_t needed) {
    // With enough room *size keeps the capacity, which the renderers still pass on to BLFormat.
    if (out == nullptr || *size < needed) {
        *size = needed;
        return false;
    }
    return true;
}

// Replaces the capacity in *size with the length used, so it must come after the rendering: "-1"
// turns 17 into 3.
BLStatus Produced(const char* out, uint32_t* size) {
    *size = static_cast<uint32_t>(strlen(out)) + 1;
    return BLS_OK;
}

// For text that already exists, so the need is exact. It counts the terminator, which must be part
// of the text copied.
BLStatus CopyOut(const void* text, uint32_t needed, char* out, uint32_t* size) {
    if (!HasRoom(out, size, needed)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    memcpy(out, text, needed);
    *size = needed;
    return BLS_OK;
}

BLStatus BoolToText(uint16_t value, char* out, uint32_t* size) {
    // Only 1 is true; 2 gives "false".
    const char* text = value == 1 ? "true" : "false";
    return CopyOut(text, static_cast<uint32_t>(strlen(text)) + 1, out, size);
}

// Signedness matters in decimal alone, and forms not named here are decimal as well.
const char* IntegerFormat(uint32_t form, bool isSigned) {
    if (form == BLF_OCTAL) {
        return "%lo";
    }
    if (form == BLF_HEX) {
        return "%#lx";
    }
    return isSigned ? "%ld" : "%lu";
}

// An 8-, 16- or 32-bit integer, already widened to its 32-bit pattern.
BLStatus IntegerToText(uint32_t bits, bool isSigned, uint32_t form, char* out, uint32_t* size) {
    const bool binary = form == BLF_BINARY;
    if (!HasRoom(out, size, binary ? kBinaryRoom : isSigned ? kSignedRoom : kUnsignedRoom)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    if (binary) {
        blconvert::RadixToText(out, bits, false, 2);
    } else {
        BLFormat(out, *size, IntegerFormat(form, isSigned), bits);
    }
    return Produced(out, size);
}

template <class T>
BLStatus SmallIntegerToText(const void* value, uint32_t form, char* out, uint32_t* size) {
    constexpr bool isSigned = static_cast<T>(-1) < 0;
    const T loaded = Load<T>(value);
    // Going through int32_t extends the sign: int8 -128 becomes 0xFFFFFF80, while uint8 255
    // becomes 0x000000FF.
    const uint32_t bits = isSigned ? static_cast<uint32_t>(static_cast<int32_t>(loaded))
                                   : static_cast<uint32_t>(loaded);
    return IntegerToText(bits, isSigned, form, out, size);
}

template <class T, void (*Render)(char*, T)>
BLStatus WideIntegerToText(const void* value, uint32_t room, char* out, uint32_t* size) {
    if (!HasRoom(out, size, room)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    // Render is given no capacity, so the room check above is all that bounds what it writes.
    Render(out, Load<T>(value));
    return Produced(out, size);
}

// The fixed capacity holds "%.3f" of magnitudes below 10^26; a longer text is answered with the
// size it needs, rather than cut short and reported as a success.
BLStatus DoubleToText(double value, char* out, uint32_t* size) {
    // A measuring pass without a buffer; the length leaves out the terminator. 1.5 measures 5 and
    // still asks for 32, while 1e30 measures 35 and asks for 36. The format must stay the same as
    // in BLDoubleToText, or the size would not fit the text.
    const uint32_t length = static_cast<uint32_t>(BLFormat(nullptr, INT32_MAX, "%.3f", value));
    if (!HasRoom(out, size, length + 1 > kDoubleRoom ? length + 1 : kDoubleRoom)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    BLDoubleToText(out, *size, value);
    return Produced(out, size);
}

BLStatus LanguageIdToText(uint32_t languageId, char* out, uint32_t* size) {
    if (!HasRoom(out, size, kLanguageRoom)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    BLFormat(out, *size, "%s", BLLanguageIdToLocale(languageId));
    return Produced(out, size);
}

BLStatus TimeToText(const void* value, char* out, uint32_t* size) {
    if (!HasRoom(out, size, kTimeRoom)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    const int64_t time = Load<int64_t>(value);
    const BLStatus status = BLTimeToText(&time, out, *size);
    // On failure *size still holds the capacity, as no text was made.
    return status == BLS_OK ? Produced(out, size) : status;
}

// Plain hex digits, a hex dump or a "0x%02X," list, rendered by the text service.
BLStatus BytesToText(const uint8_t* bytes, uint32_t count, uint32_t form, char* out,
                     uint32_t* size) {
    char* rendered = nullptr;
    if (form == BLF_DEFAULT) {
        // count goes in as the number of bytes and comes back as the size of the text with its
        // terminator: the two bytes 01 AB give 5. CopyOut relies on that.
        rendered = BLBytesToHex(bytes, &count);
    } else if (form == BLF_BINARY) {
        rendered = BLHexDumpAlloc(bytes, &count, 0);
    } else if (form == BLF_HEX) {
        rendered = BLBytesToHexList(bytes, &count);
    } else {
        return BLS_BAD_ARGUMENT;
    }
    // Null means a failed allocation, or no bytes for the two renderings that refuse an empty
    // value.
    if (rendered == nullptr) {
        return BLS_FAILED;
    }
    // The status is kept until the rendering is freed, so a buffer that is too small leaks
    // nothing.
    const BLStatus status = CopyOut(rendered, count, out, size);
    BLMemFree(rendered);
    return status;
}

BLStatus WideStringToText(const BLWChar* text, char* out, uint32_t* size) {
    if (out != nullptr) {
        return BLWideToUtf8(out, size, text);
    }
    // Measured into a local, so *size stays as it was if the text does not convert. A successful
    // measurement is still answered as too small, like a missing out for the other types.
    uint32_t needed = 0;
    const BLStatus status = BLWideToUtf8(nullptr, &needed, text);
    if (status != BLS_OK) {
        return status;
    }
    *size = needed;
    return BLS_BUFFER_TOO_SMALL;
}

BLStatus HexBytesToText(const uint8_t* bytes, uint32_t count, char* out, uint32_t* size) {
    // The cut is silent: 80 bytes give 126 digits and BLS_OK, with nothing to tell the caller that
    // 17 were dropped.
    const uint32_t shown = count < kHexBytesShown ? count : kHexBytesShown;
    if (!HasRoom(out, size, 2 * shown + 1)) {
        return BLS_BUFFER_TOO_SMALL;
    }
    bltext::PutHexDigits(out, bytes, shown);
    return Produced(out, size);
}

BLStatus ToText(const void* value, uint32_t valueLen, char* out, uint32_t* size, uint32_t code,
                uint32_t form) {
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    // valueLen matters to BLT_BYTES, BLT_STRING and BLT_HEXBYTES. The numbers have fixed widths,
    // and a wide string ends at its zero unit.
    switch (code) {
    case BLT_BOOL:
        return BoolToText(Load<uint16_t>(value), out, size);
    case BLT_INT8:
        return SmallIntegerToText<int8_t>(value, form, out, size);
    case BLT_INT16:
        return SmallIntegerToText<int16_t>(value, form, out, size);
    case BLT_INT32:
        return SmallIntegerToText<int32_t>(value, form, out, size);
    case BLT_INT64:
        return WideIntegerToText<int64_t, BLInt64ToText>(value, kInt64Room, out, size);
    case BLT_UINT8:
        return SmallIntegerToText<uint8_t>(value, form, out, size);
    case BLT_UINT16:
        return SmallIntegerToText<uint16_t>(value, form, out, size);
    case BLT_UINT32:
        return SmallIntegerToText<uint32_t>(value, form, out, size);
    case BLT_UINT64:
        return WideIntegerToText<uint64_t, BLUInt64ToText>(value, kUInt64Room, out, size);
    case BLT_DOUBLE:
        return DoubleToText(Load<double>(value), out, size);
    case BLT_LANGID:
        return LanguageIdToText(Load<uint32_t>(value), out, size);
    case BLT_TIME:
        return TimeToText(value, out, size);
    case BLT_BYTES:
        return BytesToText(bytes, valueLen, form, out, size);
    case BLT_STRING:
        // Copied as given, so valueLen must include the terminator: "abc" is passed with 4.
        return CopyOut(value, valueLen, out, size);
    case BLT_WSTRING:
        return WideStringToText(static_cast<const BLWChar*>(value), out, size);
    case BLT_IPV4:
        return blconvert::IPv4ToText(Load<uint32_t>(value), out, size);
    // BLT_HEXBYTES ends up here, and so would a new code below it that was given no case.
    default:
        return HexBytesToText(bytes, valueLen, out, size);
    }
}

} // namespace

extern "C" {

BLStatus BLValueToText(const void* value, uint32_t valueLen, char* out, uint32_t* size,
                       ValueType type) {
    // A null out is let through, because that is how a caller asks for the need; without size
    // there is nowhere to put it.
    if (value == nullptr || size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    const uint32_t code = type & BLT_TYPE_MASK;
    // Refused before *size is touched. This check also keeps codes past the last type out of the
    // default case of ToText.
    if (code > BLT_HEXBYTES) {
        return BLS_BAD_ARGUMENT;
    }
    return ToText(value, valueLen, out, size, code, type & BLF_FORM_MASK);
}

// Unlike BLValueToText it demands no minimum capacity and returns whatever BLFormat returns.
int32_t BLDoubleToText(char* out, uint32_t capacity, double value) {
    return BLFormat(out, capacity, "%.3f", value);
}

} // extern "C"

// The typed layer: booleans, integers, floating-point numbers, byte arrays and UTF-16 strings
// stored as text through the text layer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brenlib/convert/blconvert.h"
#include "brenlib/ini/blini.h"
#include "brenlib/ini/ini_lines.h"
#include "brenlib/text/bltext.h"

namespace {

// A value's text as read; the byte readers allow for a whole line piece.
constexpr uint32_t kTextScratch = blini::kMaxValue + 1;
// One byte more than the line scratch, so values beyond kMaxValue, which only a hand-written file
// can hold, still reach the byte decoder.
constexpr uint32_t kBytesScratch = blini::kLineCapacity + 1;
// Limit on the bytes a setter accepts, checked before they are turned into text. The getters do
// not apply it: they are bounded by the scratch and the caller's buffer.
constexpr uint32_t kMaxBinary = 2048;
// Room for a rendered number: "%.8f" of a double below about 1e86.
constexpr uint32_t kRenderSize = 96;
// The largest width in the type rows below. GetFixed parses into a local array of this size, so a
// wider type needs this raised first.
constexpr size_t kWidest = 8;

using ParseText = BLStatus (*)(const char* text, uint8_t* value);
using RenderValue = BLStatus (*)(const uint8_t* value, char* text);

// Describes one fixed-width type to GetFixed and SetFixed. parse must write exactly width bytes
// and render must read no more than that, because the callers check and copy only width bytes.
// render gets a buffer of kRenderSize.
struct FixedType {
    uint32_t width;
    ParseText parse;
    RenderValue render;
};

// ---- Conversions ----

bool EqualsIgnoringCase(const char* text, size_t length, const char* word) {
    // The lengths are compared first because text is not terminated at the word's end and
    // BLStrNICmp looks at length characters only: without this "TRU" would match "TRUE".
    return strlen(word) == length && BLStrNICmp(text, word, static_cast<uint32_t>(length)) == 0;
}

// Takes the first word between spaces and ignores what follows: "  true x" skips two spaces, finds
// a word of 4 characters and gives 1. Only spaces count as blanks. Words such as "1" or "yes", and
// empty text, are BLS_BAD_VALUE, which makes GetFixed use the default.
BLStatus ParseBool(const char* text, uint8_t* value) {
    while (*text == ' ') {
        ++text;
    }
    const size_t length = strcspn(text, " ");
    // 16 bits wide to match the width of 2 in kBool.
    uint16_t flag = 0;
    if (EqualsIgnoringCase(text, length, "TRUE")) {
        flag = 1;
    } else if (!EqualsIgnoringCase(text, length, "FALSE")) {
        return BLS_BAD_VALUE;
    }
    memcpy(value, &flag, sizeof flag);
    return BLS_OK;
}

// "%lu" and "%ld" read 32 bits and wrap; the 64-bit reader wraps modulo 2^64, so its low half is
// the same number.
BLStatus ParseUInt32(const char* text, uint8_t* value) {
    // Serves both 32-bit types, as only the bits are kept: "-1" becomes 0xFFFFFFFF, which is
    // 4294967295 to a caller of the unsigned getter and -1 to one of the signed getter.
    const uint32_t number = static_cast<uint32_t>(BLParseInt64(text));
    memcpy(value, &number, sizeof number);
    return BLS_OK;
}

BLStatus ParseUInt64(const char* text, uint8_t* value) {
    const uint64_t number = BLParseUInt64(text);
    memcpy(value, &number, sizeof number);
    return BLS_OK;
}

BLStatus ParseInt64(const char* text, uint8_t* value) {
    const int64_t number = BLParseInt64(text);
    memcpy(value, &number, sizeof number);
    return BLS_OK;
}

// strtod gets no end pointer, so text after the number is ignored and text without a number gives
// 0.0 with BLS_OK, not the default. The decimal point follows the C locale here as it does in
// RenderDouble.
BLStatus ParseDouble(const char* text, uint8_t* value) {
    const double number = strtod(text, nullptr);
    memcpy(value, &number, sizeof number);
    return BLS_OK;
}

// Copies the bytes instead of casting the pointer, since the caller's data comes as void* and need
// not be aligned for T.
template <class T> T Load(const uint8_t* value) {
    T number;
    memcpy(&number, value, sizeof number);
    return number;
}

// Reads two bytes, and only the value 1 is written as TRUE: 0, 2 and 0xFFFF all become FALSE.
BLStatus RenderBool(const uint8_t* value, char* text) {
    strcpy(text, Load<uint16_t>(value) == 1 ? "TRUE" : "FALSE");
    return BLS_OK;
}

BLStatus RenderUInt32(const uint8_t* value, char* text) {
    // The cast makes the argument match "%lu" whatever the width of long on the platform.
    snprintf(text, kRenderSize, "%lu", static_cast<unsigned long>(Load<uint32_t>(value)));
    return BLS_OK;
}

// Differs from RenderUInt32 only in the sign: the bits 0xFFFFFFFF come out as "-1", which
// ParseUInt32 turns back into the same bits.
BLStatus RenderInt32(const uint8_t* value, char* text) {
    snprintf(text, kRenderSize, "%ld", static_cast<long>(Load<int32_t>(value)));
    return BLS_OK;
}

// The conversion is given no capacity. It relies on kRenderSize being ample: a 64-bit number takes
// at most 20 characters and the terminator, with or without a sign.
BLStatus RenderUInt64(const uint8_t* value, char* text) {
    BLUInt64ToText(text, Load<uint64_t>(value));
    return BLS_OK;
}

BLStatus RenderInt64(const uint8_t* value, char* text) {
    BLInt64ToText(text, Load<int64_t>(value));
    return BLS_OK;
}

// A rendering that does not fit is refused rather than cut: a cut number would read back as
// another number.
BLStatus RenderDouble(const uint8_t* value, char* text) {
    // snprintf returns the length the whole text would have. 2e86 has 87 digits, and with the
    // point and 8 decimals that makes 96, which leaves no room for the terminator, so it is
    // refused. Digits past the eighth decimal are rounded away: 0.000000001 is stored as
    // 0.00000000.
    const int length = snprintf(text, kRenderSize, "%.8f", Load<double>(value));
    return length >= 0 && static_cast<uint32_t>(length) < kRenderSize ? BLS_OK : BLS_BAD_VALUE;
}

// The widths are part of the interface: they are the least size a caller may pass to the getter or
// setter of the type. A boolean takes 2 bytes, not 1 or 4.
constexpr FixedType kBool = {2, ParseBool, RenderBool};
constexpr FixedType kUInt32 = {4, ParseUInt32, RenderUInt32};
constexpr FixedType kInt32 = {4, ParseUInt32, RenderInt32};
constexpr FixedType kUInt64 = {8, ParseUInt64, RenderUInt64};
constexpr FixedType kInt64 = {8, ParseInt64, RenderInt64};
constexpr FixedType kDouble = {8, ParseDouble, RenderDouble};

// ---- Reading ----

BLStatus ReadText(const char* section, const char* key, char* scratch, uint32_t capacity,
                  const char* path, uint16_t wait) {
    // The null check sits here so that the callers can pass on a fresh allocation untested.
    // Running out of memory then takes the same path as a failed read, and the caller's default is
    // still delivered.
    if (scratch == nullptr) {
        return BLS_FAILED;
    }
    uint32_t size = capacity;
    // No default is passed on: it is in the type's binary form, not text, so the callers apply it
    // themselves once this has failed. The size read is dropped, as the parsers rely on the
    // terminator.
    return BLIniRead(section, key, scratch, &size, nullptr, 0, path, wait);
}

// Reads the text, parses it into a local and copies it out. On entry *size is the room in out, and
// less than the type's width is refused before anything is read. A null section or key is left for
// BLIniRead to judge.
BLStatus GetFixed(const FixedType& type, const char* section, const char* key, void* out,
                  uint32_t* size, const void* defaultValue, uint32_t defaultSize, const char* path,
                  uint16_t wait) {
    if (out == nullptr || size == nullptr || path == nullptr || *size < type.width) {
        return BLS_BAD_ARGUMENT;
    }
    char* scratch = static_cast<char*>(BLMemAlloc(kTextScratch));
    // Parsing goes here first, so a value that does not parse never reaches out.
    uint8_t value[kWidest];
    BLStatus status = ReadText(section, key, scratch, kTextScratch, path, wait);
    if (status == BLS_OK) {
        status = type.parse(scratch, value);
    }
    BLMemFree(scratch);
    if (status == BLS_OK) {
        memcpy(out, value, type.width);
        return BLS_OK;
    }
    // The default fills out but does not turn the failure into success: for a missing key the
    // caller gets the default, *size equal to the width, and still the error status. A default
    // shorter than the type is not used, and *size is then 0.
    if (defaultValue != nullptr && defaultSize >= type.width) {
        memcpy(out, defaultValue, type.width);
        *size = type.width;
    } else {
        *size = 0;
    }
    return status;
}

// Turns the stored hex list into bytes. On entry *size is the room in out. When the bytes do not
// fit, nothing is copied and *size becomes the count needed, so the caller can retry with a larger
// buffer.
BLStatus DecodeBytes(const char* text, void* out, uint32_t* size) {
    // count goes in as the text's length with its terminator and comes back as the number of bytes
    // decoded.
    uint32_t count = static_cast<uint32_t>(strlen(text)) + 1;
    uint8_t* bytes = BLHexListToBytes(text, &count);
    if (bytes == nullptr) {
        return BLS_FAILED;
    }
    BLStatus status = BLS_OK;
    // Text that yields no bytes counts as a bad value, so an empty value leads to the default and
    // not to an empty result.
    if (count == 0) {
        status = BLS_BAD_VALUE;
    } else if (count > *size) {
        status = BLS_BUFFER_TOO_SMALL;
    } else {
        memcpy(out, bytes, count);
    }
    // A bad value leaves *size alone because GetBytes still needs it as the room in out when it
    // copies the default.
    if (status != BLS_BAD_VALUE) {
        *size = count;
    }
    BLMemFree(bytes);
    return status;
}

// The counterpart of GetFixed for data of varying length. A *size of 0 is refused, so asking for
// the needed size takes a buffer of at least one byte.
BLStatus GetBytes(const char* section, const char* key, void* out, uint32_t* size,
                  const void* defaultValue, uint32_t defaultSize, const char* path, uint16_t wait) {
    if (out == nullptr || size == nullptr || path == nullptr || *size == 0) {
        return BLS_BAD_ARGUMENT;
    }
    char* scratch = static_cast<char*>(BLMemAlloc(kBytesScratch));
    BLStatus status = ReadText(section, key, scratch, kBytesScratch, path, wait);
    if (status == BLS_OK) {
        status = DecodeBytes(scratch, out, size);
    }
    BLMemFree(scratch);
    // A value that is there but too long must not be hidden by the default, and the needed count
    // in *size must survive, so this returns before the default is looked at.
    if (status == BLS_OK || status == BLS_BUFFER_TOO_SMALL) {
        return status;
    }
    if (defaultValue != nullptr && defaultSize != 0) {
        // Unlike in GetFixed, a default that does not fit is cut: with 10 default bytes and room
        // for 4, the first 4 are copied and *size is 4. The status remains that of the failed
        // read.
        const uint32_t count = *size < defaultSize ? *size : defaultSize;
        memcpy(out, defaultValue, count);
        *size = count;
    } else {
        *size = 0;
    }
    return status;
}

// True when size bytes hold a UTF-16 string whose terminator is their last unit: the same test
// as length * 2 + 2 == size, without reading past the size given.
bool IsWideOfSize(const void* text, uint32_t size) {
    // An odd size cannot be whole UTF-16 units, and below 2 there is no room for a terminator. The
    // caller has already ruled out a null text.
    if (size < 2 || size % 2 != 0) {
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(text);
    // Steps by whole units, so the zero bytes of 41 00 00 42 are not mistaken for a terminator.
    // The first zero unit decides: 41 00 00 00 passes with size 4, but fails with size 6 as bytes
    // follow it. Comparing bytes avoids any need for alignment.
    for (uint32_t at = 0; at + 2 <= size; at += 2) {
        if (bytes[at] == 0 && bytes[at + 1] == 0) {
            return at + 2 == size;
        }
    }
    return false;
}

// ---- Writing ----

bool HasNames(const char* section, const char* key, const char* path) {
    // The key is required because a null key means the whole section to Rewrite: a typed setter
    // must not drop a section when it was meant to set one value.
    return section != nullptr && key != nullptr && path != nullptr;
}

BLStatus WriteText(const char* section, const char* key, const char* text, const char* path,
                   uint16_t wait) {
    // The size passed on counts the terminator.
    return BLIniWrite(section, key, text, static_cast<uint32_t>(strlen(text)) + 1, path, wait);
}

// The order of the checks matters: null data with size 0 asks for the key to be deleted, so it is
// handled before null data is refused. Null data with any other size is an error, not a deletion.
BLStatus SetFixed(const FixedType& type, const char* section, const char* key, const void* data,
                  uint32_t size, const char* path, uint16_t wait) {
    if (!HasNames(section, key, path)) {
        return BLS_BAD_ARGUMENT;
    }
    if (data == nullptr && size == 0) {
        return BLIniWrite(section, key, nullptr, 0, path, wait);
    }
    // Data longer than the type is accepted and only its first width bytes are used.
    if (data == nullptr || size < type.width) {
        return BLS_BAD_VALUE;
    }
    char text[kRenderSize];
    const BLStatus rendered = type.render(static_cast<const uint8_t*>(data), text);
    // A value that cannot be rendered is refused before the write, so the key keeps what it had.
    return rendered == BLS_OK ? WriteText(section, key, text, path, wait) : rendered;
}

// Shared by the binary and wide setters, which deal with missing names and deletion first. Here
// size 0 is an error even with non-null data, as an empty list would not read back.
BLStatus SetBytes(const char* section, const char* key, const void* data, uint32_t size,
                  const char* path, uint16_t wait) {
    if (data == nullptr || size == 0 || size > kMaxBinary) {
        return BLS_BAD_VALUE;
    }
    uint32_t count = size;
    // The text is a new block owned by this function, freed below whether or not the write
    // succeeds.
    char* text = BLBytesToHexList(static_cast<const uint8_t*>(data), &count);
    if (text == nullptr) {
        return BLS_FAILED;
    }
    const BLStatus status = WriteText(section, key, text, path, wait);
    BLMemFree(text);
    return status;
}

using Getter = BLStatus (*)(const char*, const char*, void*, uint32_t*, const void*, uint32_t,
                            const char*, uint16_t);
using Setter = BLStatus (*)(const char*, const char*, const void*, uint32_t, const char*, uint16_t);

} // namespace

extern "C" {

// Makes the exported getter and setter of one fixed type, with the signatures of Getter and Setter
// so that they fit the tables below. The line for Bool gives BLIniGetBool and BLIniSetBool, both
// bound to kBool.
#define BL_INI_FIXED_TYPE(Name, type)                                                              \
    BLStatus BLIniGet##Name(const char* section, const char* key, void* out, uint32_t* size,       \
                            const void* defaultValue, uint32_t defaultSize, const char* path,      \
                            uint16_t wait) {                                                       \
        return GetFixed(type, section, key, out, size, defaultValue, defaultSize, path, wait);     \
    }                                                                                              \
    BLStatus BLIniSet##Name(const char* section, const char* key, const void* data, uint32_t size, \
                            const char* path, uint16_t wait) {                                     \
        return SetFixed(type, section, key, data, size, path, wait);                               \
    }

BL_INI_FIXED_TYPE(Bool, kBool)
BL_INI_FIXED_TYPE(UInt32, kUInt32)
BL_INI_FIXED_TYPE(Int32, kInt32)
BL_INI_FIXED_TYPE(UInt64, kUInt64)
BL_INI_FIXED_TYPE(Int64, kInt64)
BL_INI_FIXED_TYPE(Double, kDouble)

#undef BL_INI_FIXED_TYPE

BLStatus BLIniGetBinary(const char* section, const char* key, void* out, uint32_t* size,
                        const void* defaultValue, uint32_t defaultSize, const char* path,
                        uint16_t wait) {
    return GetBytes(section, key, out, size, defaultValue, defaultSize, path, wait);
}

BLStatus BLIniGetWide(const char* section, const char* key, void* out, uint32_t* size,
                      const void* defaultValue, uint32_t defaultSize, const char* path,
                      uint16_t wait) {
    // The default is checked before the file is read, so a malformed one fails the call even when
    // the key has a value.
    if (defaultValue != nullptr && !IsWideOfSize(defaultValue, defaultSize)) {
        return BLS_BAD_ARGUMENT;
    }
    return GetBytes(section, key, out, size, defaultValue, defaultSize, path, wait);
}

BLStatus BLIniSetBinary(const char* section, const char* key, const void* data, uint32_t size,
                        const char* path, uint16_t wait) {
    if (!HasNames(section, key, path)) {
        return BLS_BAD_ARGUMENT;
    }
    // Deletion is handled here because SetBytes refuses null data and size 0.
    if (data == nullptr && size == 0) {
        return BLIniWrite(section, key, nullptr, 0, path, wait);
    }
    return SetBytes(section, key, data, size, path, wait);
}

BLStatus BLIniSetWide(const char* section, const char* key, const void* data, uint32_t size,
                      const char* path, uint16_t wait) {
    if (!HasNames(section, key, path)) {
        return BLS_BAD_ARGUMENT;
    }
    if (data == nullptr && size == 0) {
        return BLIniWrite(section, key, nullptr, 0, path, wait);
    }
    // The null and size tests come first, as IsWideOfSize reads the data and would otherwise scan
    // whatever size was claimed. The limit of 2048 bytes leaves room for 1023 units and the
    // terminator; "hi" must come with size 6.
    if (data == nullptr || size > kMaxBinary || !IsWideOfSize(data, size)) {
        return BLS_BAD_VALUE;
    }
    return SetBytes(section, key, data, size, path, wait);
}

// Rows by type code, BLINI_WSTRING to BLINI_DOUBLE.
static constexpr Getter kGetters[] = {BLIniGetWide,  BLIniGetBinary, BLIniGetBool,  BLIniGetUInt32,
                                      BLIniGetInt32, BLIniGetUInt64, BLIniGetInt64, BLIniGetDouble};
// Must keep the order of kGetters: both are indexed by the type code less BLINI_WSTRING, so a new
// type needs a row at the same place in each.
static constexpr Setter kSetters[] = {BLIniSetWide,  BLIniSetBinary, BLIniSetBool,  BLIniSetUInt32,
                                      BLIniSetInt32, BLIniSetUInt64, BLIniSetInt64, BLIniSetDouble};

BLStatus BLIniGet(const char* section, const char* key, IniValueType type, void* out,
                  uint32_t* size, const void* defaultValue, uint32_t defaultSize, const char* path,
                  uint16_t wait) {
    // Strings stay out of the table: they are stored as they are and go straight to the text
    // layer.
    if (type == BLINI_STRING) {
        return BLIniRead(section, key, static_cast<char*>(out), size,
                         static_cast<const char*>(defaultValue), defaultSize, path, wait);
    }
    // Guards the table index, since a caller can pass any integer cast to the enum.
    if (type < BLINI_WSTRING || type > BLINI_DOUBLE) {
        return BLS_BAD_ARGUMENT;
    }
    return kGetters[type - BLINI_WSTRING](section, key, out, size, defaultValue, defaultSize, path,
                                          wait);
}

BLStatus BLIniSet(const char* section, const char* key, IniValueType type, const void* data,
                  uint32_t size, const char* path, uint16_t wait) {
    if (type == BLINI_STRING) {
        return BLIniWrite(section, key, static_cast<const char*>(data), size, path, wait);
    }
    // The same range as in BLIniGet, so a code is either known to both calls or refused by both.
    if (type < BLINI_WSTRING || type > BLINI_DOUBLE) {
        return BLS_BAD_ARGUMENT;
    }
    return kSetters[type - BLINI_WSTRING](section, key, data, size, path, wait);
}

} // extern "C"

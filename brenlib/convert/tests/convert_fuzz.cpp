// Feeds arbitrary text to BLTextToValue for every type and form, and arbitrary values to
// BLValueToText, each output in a block of exactly the capacity given so that the sanitizer sees
// any write past it. The number readers are compared with the C library's strtod, strtol and
// strtoul (the host's long is 64-bit, so their answers are brought to the 32-bit rules), and
// integers must come back from their own rendering.
#include "brenlib/convert/blconvert.h"
#include "brenlib/convert/convert_internal.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

constexpr uint16_t kForms[] = {BLF_DEFAULT, BLF_BINARY, BLF_OCTAL, BLF_DECIMAL, BLF_HEX};

uint32_t WidthOf(uint32_t code) {
    static constexpr uint32_t kWidths[] = {2, 1, 2, 4, 8, 1, 2, 4, 8, 8, 4, 0, 0, 0, 0, 4, 0};
    return code < 17 ? kWidths[code] : 0;
}

// The value comes back from its decimal rendering.
void RequireIntegerRoundTrip(const uint8_t* value, uint32_t code, uint16_t form) {
    if (code > BLT_UINT64 || (form != BLF_DEFAULT && form != BLF_DECIMAL)) {
        return;
    }
    char text[40];
    uint32_t size = sizeof text;
    Require(BLValueToText(value, 0, text, &size, static_cast<ValueType>(code)) == BLS_OK);
    Require(size == strlen(text) + 1);
    uint8_t back[8] = {};
    size = sizeof back;
    const BLStatus status = BLTextToValue(text, back, &size, static_cast<ValueType>(code));
    Require(status == BLS_OK && memcmp(back, value, WidthOf(code)) == 0);
}

void FuzzTextToValue(const char* text, uint32_t code, uint16_t form, uint32_t capacity) {
    const ValueType type = static_cast<ValueType>(code | form);
    std::vector<uint8_t> out(capacity);
    uint32_t size = capacity;
    const BLStatus status = BLTextToValue(text, capacity != 0 ? out.data() : nullptr, &size, type);
    const uint32_t width = WidthOf(code);
    if (code > BLT_HEXBYTES || code == BLT_TIME) {
        Require(status == BLS_BAD_ARGUMENT && size == 0);
        return;
    }
    if (width != 0) {
        Require(size == width);
        Require(status != BLS_BUFFER_TOO_SMALL || capacity < width);
        if (status == BLS_OK) {
            RequireIntegerRoundTrip(out.data(), code, form);
        }
    } else if (status == BLS_OK && capacity != 0) { // no out: a measurement
        Require(size <= capacity);
    }
}

void RequireSameDouble(double ours, double theirs) {
    if (std::isnan(theirs)) {
        Require(std::isnan(ours) && std::signbit(ours) == std::signbit(theirs));
        return;
    }
    Require(memcmp(&ours, &theirs, sizeof ours) == 0);
}

void CompareWithCLibrary(const char* text) {
    const char* ourEnd = nullptr;
    char* theirEnd = nullptr;
    RequireSameDouble(blconvert::ReadDouble(text, &ourEnd), strtod(text, &theirEnd));
    Require(ourEnd == theirEnd);

    const char* first = text;
    while (blconvert::IsCSpace(*first)) {
        ++first;
    }
    const bool negative = *first == '-';
    for (int base : {8, 10, 16}) {
        const long wide = strtol(text, &theirEnd, base);
        const int32_t expected = wide > INT32_MAX   ? INT32_MAX
                                 : wide < INT32_MIN ? INT32_MIN
                                                    : static_cast<int32_t>(wide);
        Require(blconvert::ReadLong(text, base, &ourEnd) == expected && ourEnd == theirEnd);

        const unsigned long unsignedWide = strtoul(text, &theirEnd, base);
        const uint64_t magnitude =
            negative ? (wide == LONG_MIN ? UINT64_MAX : 0 - static_cast<uint64_t>(wide))
                     : unsignedWide;
        const uint32_t expectedUnsigned = magnitude > UINT32_MAX ? UINT32_MAX
                                          : negative ? 0u - static_cast<uint32_t>(magnitude)
                                                     : static_cast<uint32_t>(magnitude);
        Require(blconvert::ReadULong(text, base, &ourEnd) == expectedUnsigned &&
                ourEnd == theirEnd);
    }
}

// A decimal number built from the bytes, so that long digit strings and extreme exponents are
// tried far more often than random text would try them.
std::string DecimalFrom(const uint8_t* data, size_t size) {
    std::string text;
    if (size < 2) {
        return text;
    }
    const size_t point = data[0] % (size + 1);
    for (size_t i = 2; i < size; ++i) {
        if (i == point) {
            text += '.';
        }
        text += static_cast<char>('0' + data[i] % 10);
    }
    text += 'e';
    text += std::to_string(static_cast<int>(data[1]) * 3 - 400);
    return text;
}

void FuzzValueToText(const uint8_t* data, size_t size, uint32_t code, uint16_t form,
                     uint32_t capacity) {
    std::vector<uint8_t> value(data, data + size);
    value.resize(size + 8);
    value.push_back(0); // a terminator for the string types
    value.push_back(0);
    std::vector<char> out(capacity);
    uint32_t outSize = capacity;
    const BLStatus status = BLValueToText(value.data(), static_cast<uint32_t>(size),
                                          capacity != 0 ? out.data() : nullptr, &outSize,
                                          static_cast<ValueType>(code | form));
    if (status == BLS_OK && code != BLT_STRING) {
        Require(outSize <= capacity && strlen(out.data()) + 1 == outSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const uint32_t code = data[0] % 19; // two codes past the last type
    const uint16_t form = data[1] < 250 ? kForms[data[1] % 5] : static_cast<uint16_t>(data[1] << 8);
    const uint32_t capacity = data[2] % 48;
    data += 3;
    size -= 3;

    std::vector<char> text(data, data + size);
    text.push_back(0);
    text.shrink_to_fit();
    FuzzTextToValue(text.data(), code, form, capacity);
    CompareWithCLibrary(text.data());
    CompareWithCLibrary(DecimalFrom(data, size).c_str());
    FuzzValueToText(data, size, code, form, capacity);
    return 0;
}

// Numbers and times as UTF-16 text, and UTF-16 number text read back.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/fmt/blformat.h"
#include "brenlib/text/bltext.h"

#include <stdarg.h>

namespace {

// Number renderings are made in a fixed scratch first.
constexpr uint32_t kNumberScratch = 128;

// The narrow rendering converted into the caller's UTF-16 out; every failure is BLS_FAILED.
BLStatus ConvertRendering(const char* rendering, BLWChar* out, uint32_t* size) {
    if (size == nullptr || BLUtf8ToWide(out, size, rendering) != BLS_OK || *size < 2) {
        return BLS_FAILED;
    }
    return BLS_OK;
}

// Formats into the scratch; false when the text did not fit.
bool RenderInto(char (&scratch)[kNumberScratch], const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t truncated = 0;
    BLFormatV(scratch, kNumberScratch, &truncated, format, args);
    va_end(args);
    return truncated == 0;
}

// The UTF-16 text as UTF-8 in a scratch of one byte per unit and the terminator, so text beyond
// ASCII does not convert and reads as no number. Null when it does not convert.
char* NarrowCopy(const BLWChar* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = BLWcsLen(text);
    if (length >= UINT32_MAX) {
        return nullptr;
    }
    uint32_t size = static_cast<uint32_t>(length) + 1;
    char* copy = static_cast<char*>(BLMemAlloc(size));
    if (copy != nullptr && BLWideToUtf8(copy, &size, text) != BLS_OK) {
        BLMemFree(copy);
        copy = nullptr;
    }
    return copy;
}

template <class T, T (*Read)(const char*)> T ReadWide(const BLWChar* text) {
    char* copy = NarrowCopy(text);
    if (copy == nullptr) {
        return T{0};
    }
    const T value = Read(copy);
    BLMemFree(copy);
    return value;
}

int32_t ReadDecimalLong(const char* text) {
    return blconvert::ReadLong(text, 10, nullptr);
}

uint32_t ReadDecimalULong(const char* text) {
    return blconvert::ReadULong(text, 10, nullptr);
}

double ReadAnyDouble(const char* text) {
    return blconvert::ReadDouble(text, nullptr);
}

BLStatus RadixToWide(uint32_t bits, bool isSigned, int32_t radix, BLWChar* out, uint32_t* size) {
    char scratch[kNumberScratch];
    if (!blconvert::RadixToText(scratch, bits, isSigned, radix)) {
        return BLS_FAILED;
    }
    return ConvertRendering(scratch, out, size);
}

} // namespace

extern "C" {

BLStatus BLTimeToWide(const int64_t* time, BLWChar* out, uint32_t* size) {
    char scratch[kNumberScratch];
    if (BLTimeToText(time, scratch, kNumberScratch) != BLS_OK) {
        return BLS_FAILED;
    }
    return ConvertRendering(scratch, out, size);
}

BLStatus BLLongToWide(int32_t value, int32_t radix, BLWChar* out, uint32_t* size) {
    return RadixToWide(static_cast<uint32_t>(value), true, radix, out, size);
}

BLStatus BLULongToWide(uint32_t value, int32_t radix, BLWChar* out, uint32_t* size) {
    return RadixToWide(value, false, radix, out, size);
}

BLStatus BLDoubleToWide(double value, int32_t decimals, BLWChar* out, uint32_t* size) {
    char scratch[kNumberScratch];
    if (decimals < 0 || !RenderInto(scratch, "%.*f", decimals, value)) {
        return BLS_FAILED;
    }
    return ConvertRendering(scratch, out, size);
}

int32_t BLWideToLong(const BLWChar* text) {
    return ReadWide<int32_t, ReadDecimalLong>(text);
}

uint32_t BLWideToULong(const BLWChar* text) {
    return ReadWide<uint32_t, ReadDecimalULong>(text);
}

int64_t BLWideToInt64(const BLWChar* text) {
    return ReadWide<int64_t, BLParseInt64>(text);
}

uint64_t BLWideToUInt64(const BLWChar* text) {
    return ReadWide<uint64_t, BLParseUInt64>(text);
}

double BLWideToDouble(const BLWChar* text) {
    return ReadWide<double, ReadAnyDouble>(text);
}

} // extern "C"

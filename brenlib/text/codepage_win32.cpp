// Code-page conversions through the operating system: the ANSI code page of the moment and the
// OEM code page 437.
#include "brenlib/text/bltext.h"

#include <windows.h>

namespace {

constexpr UINT kOemCodePage = 437;

BLStatus NarrowToWide(UINT codePage, BLWChar* out, uint32_t* size, const char* text) {
    if (size == nullptr || text == nullptr) {
        return BLS_FAILED;
    }
    // Fewer than two bytes hold no unit: such a call measures like a zero size.
    const int units = out != nullptr ? static_cast<int>(*size / sizeof(BLWChar)) : 0;
    if (text[0] == 0) {
        if (units > 0) {
            out[0] = 0;
        }
        *size = sizeof(BLWChar);
        return BLS_OK;
    }
    const int converted = MultiByteToWideChar(
        codePage, 0, text, -1, units > 0 ? reinterpret_cast<LPWSTR>(out) : nullptr, units);
    if (converted <= 0) {
        return BLS_FAILED;
    }
    *size = static_cast<uint32_t>(converted) * sizeof(BLWChar);
    return BLS_OK;
}

// measureOnNullOut: whether a null out with a non-zero size measures (OEM) or fails (ANSI).
BLStatus WideToNarrow(UINT codePage, char* out, uint32_t* size, const BLWChar* text,
                      bool measureOnNullOut) {
    if (size == nullptr || text == nullptr) {
        return BLS_FAILED;
    }
    const bool measure = *size == 0 || (out == nullptr && measureOnNullOut);
    if (text[0] == 0) {
        if (!measure && out != nullptr) {
            out[0] = 0;
        }
        *size = 1;
        return BLS_OK;
    }
    const int capacity = measure ? 0 : static_cast<int>(*size);
    const int converted = WideCharToMultiByte(codePage, 0, reinterpret_cast<LPCWSTR>(text), -1,
                                              measure ? nullptr : out, capacity, nullptr, nullptr);
    if (converted <= 0) {
        return BLS_FAILED;
    }
    *size = static_cast<uint32_t>(converted);
    return BLS_OK;
}

} // namespace

extern "C" {

BLStatus BLAnsiToWide(BLWChar* out, uint32_t* size, const char* text) {
    return NarrowToWide(GetACP(), out, size, text);
}

BLStatus BLOemToWide(BLWChar* out, uint32_t* size, const char* text) {
    return NarrowToWide(kOemCodePage, out, size, text);
}

BLStatus BLWideToAnsi(char* out, uint32_t* size, const BLWChar* text) {
    return WideToNarrow(GetACP(), out, size, text, false);
}

BLStatus BLWideToOem(char* out, uint32_t* size, const BLWChar* text) {
    return WideToNarrow(kOemCodePage, out, size, text, true);
}

} // extern "C"

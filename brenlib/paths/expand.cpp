// The "@nvinstallpath@" marker: found in any letter case and replaced by the suite's install
// path.
#include "brenlib/paths/paths_internal.h"

#include <cstring>

namespace blpaths {

namespace {

// Must stay in lower case: MarkerAt folds only the text, so a capital here would never match.
constexpr char kMarker[] = "@nvinstallpath@";
static_assert(sizeof kMarker - 1 == kMarkerLength);

// Texts this long or longer are refused before any lookup.
constexpr size_t kTextLimit = 255;

// Folds only A to Z, whatever the locale; other bytes pass through unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MarkerAt(const char* text) {
    for (size_t i = 0; i < kMarkerLength; ++i) {
        if (Lower(text[i]) != kMarker[i]) {
            return false; // also at the text's end: no marker character is zero
        }
    }
    return true;
}

// Writes no terminating zero; returns the position where the next piece goes.
char* Append(char* at, const char* text, size_t length) {
    std::memcpy(at, text, length);
    return at + length;
}

} // namespace

ptrdiff_t FindMarker(const char* text) {
    for (const char* at = text; *at != 0; ++at) {
        if (MarkerAt(at)) {
            return at - text;
        }
    }
    return -1;
}

// For "@NVInstallPath@\bin" and the path "C:\suite", head is 0, tail 15 and pathLength 8, so
// needed is 0 + 8 + 4 + 1 = 13. Without a marker, head and tail both equal the length, and path is
// not read.
BLStatus WriteExpansion(const char* text, ptrdiff_t markerAt, const char* path, char* out,
                        uint32_t* size) {
    const size_t length = std::strlen(text);
    const size_t head = markerAt < 0 ? length : static_cast<size_t>(markerAt);
    const size_t tail = markerAt < 0 ? head : head + kMarkerLength;
    const size_t pathLength = markerAt < 0 ? 0 : std::strlen(path);
    const auto needed = static_cast<uint32_t>(head + pathLength + (length - tail) + 1);
    // Tested before out, so a null out with size 0 still learns the size needed; a null out with a
    // large enough size is refused below.
    if (*size < needed) {
        *size = needed;
        return BLS_BUFFER_TOO_SMALL;
    }
    if (out == nullptr) {
        *size = 0;
        return BLS_INVALID_PARAM;
    }
    // Copies with memcpy, so out must not overlap text.
    char* at = Append(out, text, head);
    at = Append(at, path, pathLength);
    at = Append(at, text + tail, length - tail);
    *at = 0;
    *size = needed;
    return BLS_OK;
}

} // namespace blpaths

extern "C" BLStatus BLInstallPathExpand(const char* text, char* out, uint32_t* size) {
    if (size == nullptr) {
        return BLS_INVALID_PARAM;
    }
    if (text == nullptr) {
        *size = 0;
        return BLS_INVALID_PARAM;
    }
    if (std::strlen(text) >= blpaths::kTextLimit) {
        *size = 0;
        return BLS_FAILED;
    }
    const ptrdiff_t markerAt = blpaths::FindMarker(text);
    char path[blpaths::kPathCapacity] = "";
    // A text without the marker needs no lookup, so it expands even when the install path is
    // unknown.
    if (markerAt >= 0) {
        // The lookup gets its own buffer and size, which keeps the caller's capacity in *size
        // intact for WriteExpansion.
        uint32_t pathSize = sizeof path;
        const BLStatus status =
            BLInstallPathQuery(BL_PRODUCT_ULMO, BL_PATH_INSTALL, path, &pathSize);
        if (status != BLS_OK) {
            *size = 0;
            return status;
        }
    }
    return blpaths::WriteExpansion(text, markerAt, path, out, size);
}

// Feeds arbitrary bytes to the decoders of outside text: UTF-8 and UTF-16 conversions and the
// two hex parsers. Every input is copied into a block of its exact size so that the sanitizer
// catches any read past it; the checks are the promises callers rely on.
#include "brenlib/text/bltext.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition) {
    if (!condition) {
        abort();
    }
}

// Every capacity below the need answers BLS_BUFFER_TOO_SMALL with the need, and writes nothing
// past itself (the area is exactly as large as the capacity).
void FuzzUtf8ToWide(const char* text, uint32_t shortBy) {
    uint32_t need = 0;
    if (BLUtf8ToWide(nullptr, &need, text) != BLS_OK) {
        return;
    }
    std::vector<BLWChar> exact(need / 2);
    uint32_t size = need;
    Require(BLUtf8ToWide(exact.data(), &size, text) == BLS_OK && size == need);
    Require(exact.back() == 0);
    const uint32_t capacity = need - 1 - shortBy % need;
    if (capacity >= 2) {
        std::vector<BLWChar> shorter(capacity / 2);
        size = capacity;
        Require(BLUtf8ToWide(shorter.data(), &size, text) == BLS_BUFFER_TOO_SMALL && size == need);
    }
}

// Valid UTF-16 must come back unchanged through UTF-8.
void FuzzWideToUtf8(const BLWChar* text, uint32_t shortBy) {
    uint32_t need = 0;
    if (BLWideToUtf8(nullptr, &need, text) != BLS_OK) {
        return;
    }
    std::vector<char> utf8(need);
    uint32_t size = need;
    Require(BLWideToUtf8(utf8.data(), &size, text) == BLS_OK && size == need);
    const uint32_t capacity = need - 1 - shortBy % need;
    if (capacity >= 1) {
        std::vector<char> shorter(capacity);
        size = capacity;
        Require(BLWideToUtf8(shorter.data(), &size, text) == BLS_BUFFER_TOO_SMALL && size == need);
    }
    uint32_t wideSize = 0;
    Require(BLUtf8ToWide(nullptr, &wideSize, utf8.data()) == BLS_OK);
    std::vector<BLWChar> back(wideSize / 2);
    Require(BLUtf8ToWide(back.data(), &wideSize, utf8.data()) == BLS_OK);
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    Require(back.size() == length + 1 && memcmp(back.data(), text, length * sizeof(BLWChar)) == 0);
}

void FuzzHexParsers(const char* text, size_t length, uint32_t sizeHint) {
    // The size the caller should give, and one from the input that may disagree with the text.
    const uint32_t sizes[] = {static_cast<uint32_t>(length + 1), sizeHint,
                              static_cast<uint32_t>((length + 1) / 5 * 5)};
    for (uint32_t given : sizes) {
        uint32_t size = given;
        uint8_t* bytes = BLHexToBytes(text, &size);
        Require(bytes != nullptr ? size <= given / 2 + 1 : size == 0);
        BLMemFree(bytes);
        size = given;
        bytes = BLHexListToBytes(text, &size);
        Require(bytes != nullptr ? size <= given / 5 : size == 0);
        BLMemFree(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint32_t sizeHint = data[0];
    ++data;
    --size;
    std::vector<char> narrow(data, data + size);
    narrow.push_back(0);
    narrow.shrink_to_fit();
    FuzzUtf8ToWide(narrow.data(), sizeHint);
    FuzzHexParsers(narrow.data(), strlen(narrow.data()), sizeHint);

    std::vector<BLWChar> wide(size / 2 + 1);
    memcpy(wide.data(), data, size / 2 * sizeof(BLWChar));
    wide.back() = 0;
    FuzzWideToUtf8(wide.data(), sizeHint);
    return 0;
}

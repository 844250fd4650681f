// Narrow string utilities: duplication, search, trimming and a case-folding comparison.
#include "brenlib/text/bltext.h"

#include <string.h>

namespace {

// Copies, searches, trims and compares null-terminated narrow strings. A copy is a new BLMemAlloc
// block handed to the caller, while the search and the trims answer pointers into the text they
// were given. Null arguments are dealt with before any character is read.
bool IsBlank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int FoldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

extern "C" {

// The size includes the terminator, so "abc" reports 4; it stays 0 for a null text or a failed
// allocation.
char* BLStrDupLen(const char* text, uint32_t* size) {
    if (size != nullptr) {
        *size = 0;
    }
    if (text == nullptr) {
        return nullptr;
    }
    const size_t bytes = strlen(text) + 1;
    char* copy = static_cast<char*>(BLMemAlloc(bytes));
    if (copy == nullptr) {
        return nullptr;
    }
    memcpy(copy, text, bytes);
    if (size != nullptr) {
        *size = static_cast<uint32_t>(bytes);
    }
    return copy;
}

char* BLStrDup(const char* text) {
    return BLStrDupLen(text, nullptr);
}

char* BLStrFind(const char* haystack, const char* needle) {
    if (haystack == nullptr || needle == nullptr) {
        return nullptr;
    }
    const size_t needleLength = strlen(needle);
    const size_t haystackLength = strlen(haystack);
    if (needleLength > haystackLength) {
        return nullptr;
    }
    // An empty needle matches at offset 0, even in an empty haystack.
    for (size_t at = 0; at + needleLength <= haystackLength; ++at) {
        if (strncmp(haystack + at, needle, needleLength) == 0) {
            return const_cast<char*>(haystack + at);
        }
    }
    return nullptr;
}

char* BLTrimLeft(char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // Blanks become terminators as the pointer moves on, so " ab" answers text + 1 and the old
    // pointer then reads as empty.
    while (IsBlank(*text)) {
        *text++ = 0;
    }
    return text;
}

char* BLTrimRight(char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) {
        text[--length] = 0;
    }
    return text;
}

int32_t BLStrNICmp(const char* a, const char* b, uint32_t n) {
    // A null string compares as an empty one rather than crashing.
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    int folded = 0;
    for (uint32_t i = 0; i < n; ++i) {
        folded = FoldAscii(static_cast<unsigned char>(a[i])) -
                 FoldAscii(static_cast<unsigned char>(b[i]));
        // If b ends first the difference is already nonzero, so neither string is read past its
        // terminator.
        if (folded != 0 || a[i] == 0) {
            break;
        }
    }
    return folded;
}

} // extern "C"

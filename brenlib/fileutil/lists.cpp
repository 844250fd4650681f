// Separated lists and zero-separated lists ("a\0b\0\0").
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/text/bltext.h"

#include <string.h>

namespace {

// Either pointer may be null, so the callers pass their optional outputs straight through.
void Report(uint32_t* count, uint32_t countValue, uint32_t* length, uint32_t lengthValue) {
    if (count != nullptr) {
        *count = countValue;
    }
    if (length != nullptr) {
        *length = lengthValue;
    }
}

// The bytes of a zero-separated list's items with their terminators, and how many there are.
size_t MeasureList(const char* list, uint32_t* items) {
    size_t total = 0;
    *items = 0;
    // A zero where an item would start ends the list. For "a\0b\0\0" total goes 0, 2, 4 and two
    // items are counted; the closing zero is not in the total.
    while (list[total] != 0) {
        total += strlen(list + total) + 1;
        ++*items;
    }
    return total;
}

// Writes each non-empty trimmed piece of text (cut at separator) followed by joinSeparator.
// text is modified; answers the end of what was written.
char* WritePieces(char* text, char separator, char joinSeparator, char* out, uint32_t* pieces) {
    char* rest = text;
    while (*rest != 0) {
        char* piece = rest;
        char* end = strchr(piece, separator);
        if (end != nullptr) {
            *end = 0;
            rest = end + 1;
        } else {
            rest = piece + strlen(piece);
        }
        char* kept = BLTrimLeft(piece);
        (void)BLTrimRight(kept);
        const size_t keptLength = strlen(kept);
        if (keptLength != 0) {
            memcpy(out, kept, keptLength);
            out += keptLength;
            *out++ = joinSeparator;
            ++*pieces;
        }
    }
    return out;
}

} // namespace

extern "C" {

char* BLJoinList(const char* list, char separator, uint32_t* count, uint32_t* length) {
    Report(count, 0, length, 0);
    if (list == nullptr || list[0] == 0) {
        return nullptr;
    }
    uint32_t items = 0;
    const size_t total = MeasureList(list, &items);
    char* joined = static_cast<char*>(BLMemAlloc(total + 1));
    if (joined == nullptr) {
        return nullptr;
    }
    memcpy(joined, list, total + 1);
    // The last item's terminator is left alone to end the string: with total 4, only joined[1]
    // changes and "a\0b\0" becomes "a,b".
    for (size_t i = 0; i + 1 < total; ++i) {
        if (joined[i] == 0) {
            joined[i] = separator;
        }
    }
    // The count is of separators, not items, and the length includes the terminator: 1 and 4 for
    // "a,b".
    Report(count, items - 1, length, static_cast<uint32_t>(total));
    return joined;
}

char* BLConvertList(const char* text, char splitSeparator, char joinSeparator, uint32_t* count,
                    uint32_t* length) {
    if (splitSeparator == 0 && text != nullptr) {
        // strchr and strlen stop at the first zero, so a zero-separated list needs the other walk.
        return BLJoinList(text, joinSeparator, count, length);
    }
    Report(count, 0, length, 0);
    if (text == nullptr) {
        return nullptr;
    }
    char* copy = BLStrDup(text);
    // Two bytes beyond the text: a last piece that had no separator gains one, and the terminator
    // follows. "a" becomes "a," in three bytes.
    char* result = static_cast<char*>(BLMemAlloc(strlen(text) + 2));
    if (copy == nullptr || result == nullptr) {
        BLMemFree(copy);
        BLMemFree(result);
        return nullptr;
    }
    uint32_t pieces = 0;
    char* end = WritePieces(copy, splitSeparator, joinSeparator, result, &pieces);
    *end = 0;
    BLMemFree(copy);
    // Here the count is of pieces, and the last one keeps its separator too: "a, b" cut and joined
    // at ',' gives "a,b,", count 2 and length 5.
    Report(count, pieces, length, static_cast<uint32_t>(end - result) + 1);
    return result;
}

} // extern "C"

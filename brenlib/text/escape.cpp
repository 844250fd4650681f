// Escapes UTF-16 text into printable ASCII.
#include "brenlib/text/bltext.h"

#include <string.h>

namespace {

constexpr uint32_t kEscapeScratch = 6144;
constexpr char kLowerDigits[] = "0123456789abcdef";

// The units written as a backslash and a letter.
struct ShortEscape {
    BLWChar unit;
    char letter;
};
constexpr ShortEscape kShortEscapes[] = {{'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'\\', '\\'}};

// Writes the escaped form of one unit into piece and answers its length (1, 2 or 6).
uint32_t EscapeUnit(BLWChar unit, char* piece) {
    for (const ShortEscape& escape : kShortEscapes) {
        if (unit == escape.unit) {
            piece[0] = '\\';
            piece[1] = escape.letter;
            return 2;
        }
    }
    if (unit >= 0x20 && unit <= 0x7F) {
        piece[0] = static_cast<char>(unit);
        return 1;
    }
    piece[0] = '\\';
    piece[1] = 'u';
    for (int i = 0; i < 4; ++i) {
        piece[2 + i] = kLowerDigits[(unit >> (12 - 4 * i)) & 0x0F];
    }
    return 6;
}

} // namespace

extern "C" {

BLStatus BLEscapeWide(char* out, uint32_t* size, const BLWChar* text) {
    if (text == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    TextBuffer escaped;
    BLTextBufferInit(&escaped, kEscapeScratch);
    for (; *text != 0; ++text) {
        char piece[6];
        const uint32_t length = EscapeUnit(*text, piece);
        if (BLTextBufferAppend(&escaped, piece, length) == nullptr) {
            BLTextBufferFree(&escaped);
            return BLS_FAILED;
        }
    }
    if (escaped.data == nullptr) { // the scratch buffer itself could not be had
        return BLS_FAILED;
    }
    const uint32_t needed = escaped.length + 1;
    BLStatus status = BLS_OK;
    if (size != nullptr) {
        const uint32_t capacity = *size;
        *size = needed;
        if (capacity < needed) {
            status = BLS_BUFFER_TOO_SMALL;
        }
    }
    if (status == BLS_OK && out != nullptr) {
        memcpy(out, escaped.data, needed);
    }
    BLTextBufferFree(&escaped);
    return status;
}

} // extern "C"

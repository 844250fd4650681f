// Lines and identifiers of the text formats, and whether a path exists.
#include "brenlib/convert/convert_internal.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"

#include <sys/stat.h>

namespace blfileutil {

namespace {

void SkipRestOfLine(FILE* stream) {
    int c = 0;
    do {
        c = fgetc(stream);
    } while (c != EOF && c != '\n');
}

bool IsHexDigit(char c) {
    return blconvert::DigitValue(c) < 16;
}

} // namespace

bool ReadLine(FILE* stream, char* buffer, uint32_t maxPiece) {
    // A mark in the last byte tells a full buffer from a short line even when the line holds
    // zero bytes: fgets puts its terminator there only when it filled the buffer.
    buffer[maxPiece] = 1;
    if (fgets(buffer, static_cast<int>(maxPiece + 1), stream) == nullptr) {
        return false;
    }
    if (buffer[maxPiece] == 0 && buffer[maxPiece - 1] != '\n') {
        SkipRestOfLine(stream);
    }
    return true;
}

uint32_t ReadHexIdentifier(const char* field) {
    while (blconvert::IsCSpace(*field)) {
        ++field;
    }
    uint32_t width = 4;
    const bool negative = *field == '-';
    if (*field == '+' || *field == '-') {
        ++field;
        --width;
    }
    // "0x" counts towards the width; with no digit after it the field reads as 0.
    const bool prefixed = field[0] == '0' && (field[1] == 'x' || field[1] == 'X');
    if (prefixed) {
        field += 2;
        width -= 2;
    }
    if (!prefixed && !IsHexDigit(*field)) {
        return kNoIdentifier;
    }
    uint32_t value = 0;
    for (; width > 0 && IsHexDigit(*field); --width, ++field) {
        value = value * 16 + static_cast<uint32_t>(blconvert::DigitValue(*field));
    }
    return (negative ? 0u - value : value) & 0xFFFFu;
}

bool PathExists(const char* path) {
    struct stat status = {};
    return BLFileUtilOs()->fileStatus(path, &status) == 0;
}

} // namespace blfileutil

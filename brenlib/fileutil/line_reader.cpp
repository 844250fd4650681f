#include "brenlib/fileutil/blfileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"

#include <ctype.h>
#include <sys/stat.h>

namespace blfileutil {

namespace {

void SkipRestOfLine(FILE* stream) {
    int c = 0;
    do {
        c = fgetc(stream);
    } while (c != EOF && c != '\n');
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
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
    while (isspace(static_cast<unsigned char>(*field))) {
        ++field;
    }
    uint32_t width = 4;
    if (field[0] == '0' && (field[1] == 'x' || field[1] == 'X') && HexDigitValue(field[2]) >= 0) {
        field += 2;
        width -= 2;
    }
    if (HexDigitValue(*field) < 0) {
        return kNoIdentifier;
    }
    uint32_t value = 0;
    for (; width > 0 && HexDigitValue(*field) >= 0; --width, ++field) {
        value = value * 16 + static_cast<uint32_t>(HexDigitValue(*field));
    }
    return value;
}

bool PathExists(const char* path) {
    struct stat status = {};
    return BLFileUtilOs()->fileStatus(path, &status) == 0;
}

} // namespace blfileutil

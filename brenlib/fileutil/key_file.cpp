// One key's value from a text file of "key=value" lines, read as bytes: a Ctrl-Z is data.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/fileutil_internal.h"
#include "brenlib/text/bltext.h"

#include <string.h>

namespace {

const char* SkipBlanks(const char* text) {
    return text + strspn(text, " \t");
}

// The value of line when its key is key, else null.
const char* ValueOf(const char* line, const char* key, size_t keyLength) {
    const char* start = SkipBlanks(line);
    if (*start == ';' || *start == '#') {
        return nullptr;
    }
    const char* equals = strchr(start, '=');
    if (equals == nullptr || static_cast<size_t>(equals - start) != keyLength ||
        memcmp(start, key, keyLength) != 0) {
        return nullptr;
    }
    return SkipBlanks(equals + 1);
}

// A copy of value without its line end (LF or CR LF) and trailing blanks.
char* CopyTrimmedValue(const char* value) {
    size_t length = strlen(value);
    if (length > 0 && value[length - 1] == '\n') {
        --length;
        if (length > 0 && value[length - 1] == '\r') {
            --length;
        }
    }
    while (length > 0 && (value[length - 1] == ' ' || value[length - 1] == '\t')) {
        --length;
    }
    char* copy = static_cast<char*>(BLMemAlloc(length + 1));
    if (copy != nullptr) {
        memcpy(copy, value, length);
        copy[length] = 0;
    }
    return copy;
}

// The first matching line's value, trimmed; null with *found false when no line matches.
char* FindValue(FILE* stream, char* line, const char* key, bool* found) {
    const size_t keyLength = strlen(key);
    while (blfileutil::ReadLine(stream, line, blfileutil::kKeyLinePiece)) {
        const char* value = ValueOf(line, key, keyLength);
        if (value != nullptr) {
            *found = true;
            return CopyTrimmedValue(value);
        }
    }
    *found = false;
    return nullptr;
}

} // namespace

extern "C" char* BLKeyFileValue(const char* path, const char* key, const char* defaultValue) {
    char* line = static_cast<char*>(BLMemAlloc(blfileutil::kLineBufferSize));
    if (line == nullptr) {
        return nullptr;
    }
    const BLFileUtilOsCalls* os = BLFileUtilOs();
    FILE* stream = path != nullptr && key != nullptr ? os->openStream(path, "rb") : nullptr;
    bool found = false;
    char* value = nullptr;
    if (stream != nullptr) {
        value = FindValue(stream, line, key, &found);
        (void)os->closeStream(stream);
    }
    BLMemFree(line);
    if (found || defaultValue == nullptr) {
        return value;
    }
    return BLStrDup(defaultValue);
}

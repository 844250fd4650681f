// The convenience layer: files under a product's installation, whole values in new buffers, and
// values mapped to numbers through a table of names.
#include <stdio.h>
#include <string.h>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/ini/blini.h"
#include "brenlib/ini/ini_lines.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/text/bltext.h"

namespace {

constexpr uint32_t kInstalledPathSize = 256;
// Room for the longest value the text layer accepts plus its terminator, so a second read is
// needed just for longer ones.
constexpr uint32_t kFirstTry = blini::kMaxValue + 1;
constexpr uint32_t kLargestValue = 32768;

// "<ini root>\ini\<fileName>" into path (kInstalledPathSize bytes).
BLStatus InstalledPath(int32_t productId, const char* fileName, char* path) {
    if (fileName == nullptr) {
        return BLS_BAD_ARGUMENT;
    }
    char root[kInstalledPathSize];
    uint32_t size = sizeof root;
    if (BLInstallPathGet(productId, BL_PATH_INIROOT, root, &size) != BLS_OK || size == 0) {
        return BLS_FAILED;
    }
    if (size + strlen(fileName) + 6 > kInstalledPathSize) {
        return BLS_BUFFER_TOO_SMALL;
    }
    snprintf(path, kInstalledPathSize, "%s\\ini\\%s", root, fileName);
    return BLS_OK;
}

// The lengths are compared first, so a name that is merely the beginning of the other does not
// match: "ON" differs from "ONE".
bool EqualsIgnoringCase(const char* a, const char* b) {
    const size_t length = strlen(a);
    return length == strlen(b) && BLStrNICmp(a, b, static_cast<uint32_t>(length)) == 0;
}

// The first row from row 1 on whose name matches text, or null.
const IniChoice* FindChoice(const IniChoice* table, uint32_t rowCount, const char* text) {
    // Row 0 is skipped because it carries the result for no match. With duplicate names the lowest
    // row wins, and rows with a null name are passed over.
    for (uint32_t row = 1; row < rowCount; ++row) {
        if (table[row].name != nullptr && EqualsIgnoringCase(table[row].name, text)) {
            return &table[row];
        }
    }
    return nullptr;
}

// The OR of the values of the rows named in a ","-separated list; unknown names add nothing.
uint32_t CombineFlags(const IniChoice* table, uint32_t rowCount, const char* text) {
    uint32_t count = 0;
    uint32_t length = 0;
    char* list = BLConvertList(text, ',', '\0', &count, &length);
    if (list == nullptr) {
        return BLINI_CHOICE_FAILED;
    }
    uint32_t result = 0;
    // Each step passes one piece and its terminator; the walk ends at the first empty piece.
    for (const char* piece = list; *piece != '\0'; piece += strlen(piece) + 1) {
        const IniChoice* choice = FindChoice(table, rowCount, piece);
        if (choice != nullptr) {
            // Rows with the values 1 and 4 combine to 5. A list without a known name gives 0, not
            // the value of row 0.
            result |= choice->value;
        }
    }
    BLMemFree(list);
    return result;
}

} // namespace

extern "C" {

// When the path cannot be built, the call returns before BLIniGet runs, so the default is not
// delivered and out and *size stay untouched.
BLStatus BLIniGetInstalled(const char* section, const char* key, IniValueType type, void* out,
                           uint32_t* size, const void* defaultValue, uint32_t defaultSize,
                           int32_t productId, const char* fileName, uint16_t wait) {
    char path[kInstalledPathSize];
    const BLStatus status = InstalledPath(productId, fileName, path);
    if (status != BLS_OK) {
        return status;
    }
    return BLIniGet(section, key, type, out, size, defaultValue, defaultSize, path, wait);
}

// The data is handed on unchecked, so the rules of BLIniSet apply, including deletion by null data
// with size 0.
BLStatus BLIniSetInstalled(const char* section, const char* key, IniValueType type,
                           const void* data, uint32_t size, int32_t productId, const char* fileName,
                           uint16_t wait) {
    char path[kInstalledPathSize];
    const BLStatus status = InstalledPath(productId, fileName, path);
    if (status != BLS_OK) {
        return status;
    }
    return BLIniSet(section, key, type, data, size, path, wait);
}

char* BLIniGetStringAlloc(const char* section, const char* key, const char* defaultValue,
                          uint32_t* outSize, const char* path, uint16_t wait) {
    uint32_t ignored = 0;
    uint32_t* reported = outSize != nullptr ? outSize : &ignored;
    *reported = 0;
    if (path == nullptr) {
        return nullptr;
    }
    const uint32_t defaultSize =
        defaultValue != nullptr ? static_cast<uint32_t>(strlen(defaultValue)) + 1 : 0;
    char* buffer = static_cast<char*>(BLMemAlloc(kFirstTry));
    if (buffer == nullptr) {
        return nullptr;
    }
    uint32_t size = kFirstTry;
    BLStatus status =
        BLIniGet(section, key, BLINI_STRING, buffer, &size, defaultValue, defaultSize, path, wait);
    // The first call has replaced size with the size needed, which is used to grow the buffer for
    // one more try. If the file changed in between and the value no longer fits, there is no third
    // try.
    if (status == BLS_BUFFER_TOO_SMALL && size <= kLargestValue) {
        char* grown = static_cast<char*>(BLMemRealloc(buffer, size));
        if (grown == nullptr) {
            // After a failed grow the first block is still owned here and must be freed.
            BLMemFree(buffer);
            return nullptr;
        }
        buffer = grown;
        status = BLIniGet(section, key, BLINI_STRING, buffer, &size, defaultValue, defaultSize,
                          path, wait);
    }
    // A failed read can still have delivered the default, recognised by its size: for "abc" that
    // is 4, terminator included. The failure status itself does not reach the caller.
    const bool defaultUsed = defaultValue != nullptr && size == defaultSize;
    if (status != BLS_OK && !defaultUsed) {
        BLMemFree(buffer);
        return nullptr;
    }
    *reported = size;
    return buffer;
}

uint32_t BLIniGetChoice(const char* section, const char* key, const IniChoice* table,
                        uint32_t rowCount, uint16_t flagsMode, const char* path, uint16_t wait) {
    // At least two rows are required because row 1 is read below without a further check.
    if (section == nullptr || key == nullptr || table == nullptr || path == nullptr ||
        rowCount < 2) {
        return BLINI_CHOICE_FAILED;
    }
    uint32_t size = 0;
    // Passing no default makes a missing value come back as null, which selects row 1.
    char* text = BLIniGetStringAlloc(section, key, nullptr, &size, path, wait);
    if (text == nullptr) {
        // The reason for the null is not known here, so a lock timeout or a lack of memory gives
        // row 1's value as well.
        return table[1].value;
    }
    uint32_t result = 0;
    if (flagsMode == 1) {
        result = CombineFlags(table, rowCount, text);
    } else {
        const IniChoice* choice = FindChoice(table, rowCount, text);
        // Text that was read but matches no name gives row 0's value, unlike a missing value,
        // which gives row 1's.
        result = choice != nullptr ? choice->value : table[0].value;
    }
    BLMemFree(text);
    return result;
}

} // extern "C"

// Separated and zero-separated lists of any content: the first two bytes are the separators.
#include "brenlib/fileutil/blfileutil.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The items of a zero-separated list, up to its first empty one.
size_t ListItems(const char* list, size_t length) {
    size_t items = 0;
    for (size_t at = 0; at < length && list[at] != 0; at += strlen(list + at) + 1) {
        ++items;
    }
    return items;
}

void CheckConverted(const std::string& text, char split, char join) {
    uint32_t count = 0;
    uint32_t length = 0;
    char* result = BLConvertList(text.c_str(), split, join, &count, &length);
    if (result == nullptr) {
        if (split != 0 || text[0] != 0) {
            abort(); // only an empty zero-separated list gives no result
        }
        return;
    }
    if (length == 0 || result[length - 1] != 0 || length > text.size() + 2) {
        abort();
    }
    if (split != 0 && join == 0 && ListItems(result, length) != count) {
        abort();
    }
    if (split != 0 && join != 0 && strlen(result) + 1 != length) {
        abort();
    }
    BLMemFree(result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const char split = static_cast<char>(data[0]);
    const char join = static_cast<char>(data[1]);
    // The rest as a text (up to its first zero) and as a zero-separated list.
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (split != 0) {
        CheckConverted(rest.c_str(), split, join);
    }
    rest.append(2, '\0');
    CheckConverted(rest, 0, join);
    return 0;
}

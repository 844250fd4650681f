// The search for a language-specific file: base\directory\language\subdirectory\file, with a
// language "ll_CC" tried as the two directories ll\CC and then as ll alone, then the same path
// without the language.
#include "brenlib/fmt/bllocale.h"
#include "brenlib/paths/paths_os.h"
#include "brenlib/paths/paths_internal.h"
#include "brenlib/text/bltext.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint32_t kResultBytes = 256;
constexpr size_t kLanguageLimit = 8;

// The parts joined by backslashes into result; false when they do not fit, so that a cut-off
// path (which would name another file) is never tried.
bool JoinPath(char* result, std::initializer_list<const char*> parts) {
    size_t used = 0;
    size_t separator = 0; // none before the first part
    for (const char* part : parts) {
        const size_t length = std::strlen(part);
        if (used + separator + length + 1 > kResultBytes) {
            return false;
        }
        if (separator != 0) {
            result[used++] = '\\';
        }
        std::memcpy(result + used, part, length);
        used += length;
        separator = 1;
    }
    result[used] = 0;
    return true;
}

bool Exists(char* result, std::initializer_list<const char*> parts) {
    return JoinPath(result, parts) && BLPathsOs()->pathExists(result) != 0;
}

// language is the caller's working copy; its first "_" becomes a directory separator.
char* FindCandidate(const char* base, const char* directory, char* language,
                    const char* subdirectory, const char* file) {
    char* result = static_cast<char*>(BLMemAlloc(kResultBytes));
    if (result == nullptr) {
        return nullptr;
    }
    char* underscore = std::strchr(language, '_');
    if (underscore != nullptr) {
        *underscore = '\\';
    }
    if (Exists(result, {base, directory, language, subdirectory, file})) {
        return result;
    }
    if (underscore != nullptr) {
        *underscore = 0;
        if (Exists(result, {base, directory, language, subdirectory, file})) {
            return result;
        }
    }
    if (Exists(result, {base, directory, subdirectory, file})) {
        return result;
    }
    BLMemFree(result);
    return nullptr;
}

} // namespace

extern "C" char* BLLocalizedFilePath(const char* baseDirectory, const char* directory,
                                     const char* language, const char* subdirectory,
                                     const char* fileName) {
    if (directory == nullptr || fileName == nullptr) {
        return nullptr;
    }
    if (language != nullptr && std::strlen(language) > kLanguageLimit) {
        return nullptr;
    }
    char* languageCopy = language != nullptr ? BLStrDup(language) : BLSystemLocaleName();
    if (languageCopy == nullptr) {
        return nullptr;
    }
    char* result =
        FindCandidate(baseDirectory != nullptr ? baseDirectory : ".", directory, languageCopy,
                      subdirectory != nullptr ? subdirectory : "", fileName);
    BLMemFree(languageCopy);
    return result;
}

// Locale names: the table between language ids and locale names, in both directions.
#include "brenlib/fmt/bllocale.h"
#include "brenlib/fmt/locale_os.h"
#include "brenlib/text/bltext.h"

#include <cstring>

namespace {

struct LocaleRow {
    uint32_t languageId;
    const char* name;
};

// In the order names are searched; each id and each name appears once, so the order changes no
// result.
constexpr LocaleRow kLocales[] = {
    {1034, "es"}, {1031, "de"}, {1033, "en_US"}, {2057, "en_GB"}, {1036, "fr"},
    {1041, "ja"}, {2066, "ko"}, {1046, "pt_BR"}, {2052, "zh"},    {1028, "zh_TW"},
};

constexpr uint32_t kDefaultLanguageId = 1033;
constexpr const char* kDefaultLocale = "en_US";

} // namespace

extern "C" {

uint16_t BLSystemLanguageId(void) {
    return BLLocaleOs()->systemDefaultLangId();
}

const char* BLLanguageIdToLocale(uint32_t languageId) {
    for (const LocaleRow& row : kLocales) {
        if (row.languageId == languageId) {
            return row.name;
        }
    }
    return kDefaultLocale;
}

uint32_t BLLocaleToLanguageId(const char* localeName, BLStatus* status) {
    BLStatus found = BLS_FAILED;
    uint32_t languageId = kDefaultLanguageId;
    for (const LocaleRow& row : kLocales) {
        if (localeName != nullptr && std::strcmp(localeName, row.name) == 0) {
            found = BLS_OK;
            languageId = row.languageId;
            break;
        }
    }
    if (status != nullptr) {
        *status = found;
    }
    return languageId;
}

char* BLSystemLocaleName(void) {
    return BLStrDup(BLLanguageIdToLocale(BLSystemLanguageId()));
}

} // extern "C"

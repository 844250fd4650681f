/* Locale names: the fixed two-way table between Windows language identifiers and the short
 * locale names ("en_US") used in the names of localised directories, and the system's default
 * language.
 *
 * The names returned are constant strings that callers must not free or change. Any thread may
 * call any operation; nothing here keeps state. */
#ifndef BRENLIB_FMT_BLLOCALE_H
#define BRENLIB_FMT_BLLOCALE_H

#include "brenlib/core/blcore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The system default language id; 0x0409 in the native build, which has no system language. */
uint16_t BLSystemLanguageId(void);
/* The table's name for the id; "en_US" for an id the table does not hold. */
const char* BLLanguageIdToLocale(uint32_t languageId);
/* The table's id for an exact, case-sensitive name, with *status BLS_OK; for any other name (null
 * included) 1033 with *status BLS_FAILED. A null status is not written. */
uint32_t BLLocaleToLanguageId(const char* localeName, BLStatus* status);
/* A copy of the system default language's name from BLMemAlloc, which the caller frees with
 * BLMemFree; null when memory runs out. */
char* BLSystemLocaleName(void);

#ifdef __cplusplus
}
#endif

#endif

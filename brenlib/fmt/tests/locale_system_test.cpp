// The system language as the operating system reports it.
#include "brenlib/fmt/bllocale.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Wine derives the language from the Unix locale (US English under the test runner's C locale),
// so only the pass-through is shown here; other languages are shown through the test seam.
TEST(LocaleSystem, LanguageIdIsTheSystemDefault) {
    EXPECT_EQ(GetSystemDefaultLangID(), BLSystemLanguageId());
    char* name = BLSystemLocaleName();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ(BLLanguageIdToLocale(GetSystemDefaultLangID()), name);
    BLMemFree(name);
}

} // namespace

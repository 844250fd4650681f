// Locale names: both directions of the table, unknown ids and names, and the system locale name
// under chosen system languages.
#include "brenlib/fmt/bllocale.h"
#include "brenlib/core/memory_seam.h"
#include "brenlib/fmt/locale_os.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    uint32_t languageId;
    const char* name;
};

// The expected pairs are written out here instead of being taken from the library, so a changed
// row in the library's table fails the test.
constexpr Row kTable[] = {
    {0x0404, "zh_TW"}, {0x0407, "de"},    {0x0409, "en_US"}, {0x040A, "es"},    {0x040C, "fr"},
    {0x0411, "ja"},    {0x0416, "pt_BR"}, {0x0804, "zh"},    {0x0809, "en_GB"}, {0x0812, "ko"},
};

TEST(LocaleTable, EveryRowInBothDirections) {
    for (const Row& row : kTable) {
        EXPECT_STREQ(row.name, BLLanguageIdToLocale(row.languageId)) << row.languageId;
        // Starting from an unlikely value shows that the status is written on success too.
        BLStatus status = 12345;
        EXPECT_EQ(row.languageId, BLLocaleToLanguageId(row.name, &status)) << row.name;
        EXPECT_EQ(BLS_OK, status) << row.name;
    }
}

TEST(LocaleTable, UnknownIdsGiveUsEnglish) {
    // 1042 and 3082 are Windows' usual ids for Korean and Spanish; the table has others.
    const uint32_t unknown[] = {0, 1042, 3082, 1032, 0x10409, 0xFFFFFFFFu};
    for (const uint32_t languageId : unknown) {
        EXPECT_STREQ("en_US", BLLanguageIdToLocale(languageId)) << languageId;
    }
}

TEST(LocaleTable, OnlyExactNamesMatch) {
    // Near misses: wrong case, a prefix, a trailing blank or line end, a hyphen for the
    // underscore, the empty name and null.
    const char* unknown[] = {"EN_US",  "en",   "en_us", "",      "en_US ", "zh_T",
                             "zh_TW_", "ko\n", "Es",    "pt-BR", nullptr};
    for (const char* name : unknown) {
        // A std::string cannot be built from null, so the null entry gets its own label.
        const std::string shown = name != nullptr ? "\"" + std::string(name) + "\"" : "null";
        BLStatus status = 12345;
        // 1033 is 0x0409, the id of en_US, so the status alone tells an unknown name from a real
        // en_US.
        EXPECT_EQ(1033u, BLLocaleToLanguageId(name, &status)) << shown;
        EXPECT_EQ(BLS_FAILED, status) << shown;
    }
    // The status pointer may be null, both for a name that is found and for one that is not.
    EXPECT_EQ(2052u, BLLocaleToLanguageId("zh", nullptr));
    EXPECT_EQ(1033u, BLLocaleToLanguageId("xx", nullptr));
}

// Replaces the system language for one test.
class SystemLanguage : public ::testing::Test {
protected:
    // The replacement reads pretended_ when it is called, so a test can call Pretend repeatedly,
    // as the loop below does.
    void Pretend(uint16_t languageId) {
        pretended_ = languageId;
        seams_.Override(BLLocaleOs(), &BLLocaleOsCalls::systemDefaultLangId,
                        [] { return pretended_; });
    }

private:
    // Static so that the lambda can read it without a capture, as a lambda must have none to
    // convert to a plain function pointer.
    static inline uint16_t pretended_ = 0;
    bltest::Seams seams_;
};

TEST_F(SystemLanguage, LocaleNameIsAFreshCopyOfTheSystemLanguagesName) {
    const Row rows[] = {{0x0812, "ko"}, {0x0404, "zh_TW"}, {1042, "en_US"}, {0, "en_US"}};
    for (const Row& row : rows) {
        Pretend(static_cast<uint16_t>(row.languageId));
        // The id comes back unchanged even when the table lacks it; the fallback to en_US affects
        // the name alone.
        EXPECT_EQ(row.languageId, BLSystemLanguageId());
        const int32_t before = BLMemLiveBlocks();
        char* name = BLSystemLocaleName();
        ASSERT_NE(nullptr, name);
        EXPECT_STREQ(row.name, name);
        // Compares addresses, not text: the caller frees the result, so it must not be the table's
        // string.
        EXPECT_NE(BLLanguageIdToLocale(row.languageId), name) << "the table's own string";
        EXPECT_EQ(before + 1, BLMemLiveBlocks());
        BLMemFree(name);
    }
}

TEST_F(SystemLanguage, LocaleNameIsNullWhenMemoryRunsOut) {
    Pretend(0x0809);
    // Declared outside both lambdas because the first one sets it and the second checks and frees
    // it.
    char* name = nullptr;
    bltest::ForEachAllocationFailure(
        [&] {
            name = BLSystemLocaleName();
            return name != nullptr;
        },
        [&] {
            EXPECT_STREQ("en_GB", name);
            BLMemFree(name);
        });
}

} // namespace

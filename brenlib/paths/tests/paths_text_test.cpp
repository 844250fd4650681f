// The marker expansion, product keys and ids, and the search for a language-specific file,
// over a made-up machine.
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/tests/fake_machine.h"
#include "brenlib/paths/tests/paths_test_support.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pathstest::FakeMachine;

// The suite installed at C:\A.
class PathsExpandTest : public ::testing::Test {
protected:
    // The variable is set before BLInstallPathStart because lookups answer from the loaded table;
    // tests that change it afterwards call BLInstallPathReload. The directory is added as well,
    // since a lookup whose directory does not exist gives BLS_BAD_STATE.
    void SetUp() override {
        machine_.SetVariable("ulmoinstallpath", "C:\\A");
        machine_.AddPath("C:\\A");
        ASSERT_EQ(1, BLInstallPathStart());
    }
    // Runs while machine_ still exists, because gtest destroys the fixture's members only after
    // TearDown.
    void TearDown() override { BLInstallPathStop(); }
    FakeMachine machine_;
};

TEST_F(PathsExpandTest, TextsSizesAndMarkers) {
    // Both texts have 254 characters, the longest input accepted: the marker is 15 and 15 + 239 =
    // 254. One more character gives BLS_FAILED even where the result would fit, as longMarked plus
    // q would expand to only 244 characters.
    const std::string longPlain(254, 'p');
    const std::string longMarked = "@nvinstallpath@" + std::string(239, 'm');
    struct Case {
        std::string text;
        uint32_t size;
        BLStatus status;
        // The bytes needed with the terminating zero, both on success and when the buffer is too
        // small: C:\A\bin has 8 characters, so 9. A text that is too long gives 0.
        uint32_t sizeAfter;
        std::string out; // "#" when nothing is written
    };
    // Only the first complete marker is replaced, in any letter case. In
    // @nvinstallpath@x@NvInstallPath@ the first becomes C:\A and the second stays, giving 4 + 1 +
    // 15 characters and a zero, 21 in all.
    const Case cases[] = {
        {"@NVINSTALLPATH@\\bin", 64, BLS_OK, 9, "C:\\A\\bin"},
        {"@NVINSTALLPATH@\\bin", 9, BLS_OK, 9, "C:\\A\\bin"},
        {"@NVINSTALLPATH@\\bin", 8, BLS_BUFFER_TOO_SMALL, 9, "#"},
        {"plain text", 64, BLS_OK, 11, "plain text"},
        {"plain text", 11, BLS_OK, 11, "plain text"},
        {"plain text", 10, BLS_BUFFER_TOO_SMALL, 11, "#"},
        {"", 1, BLS_OK, 1, ""},
        {"", 0, BLS_BUFFER_TOO_SMALL, 1, "#"},
        {"@nvinstallpath@x@NvInstallPath@", 64, BLS_OK, 21, "C:\\Ax@NvInstallPath@"},
        {"Pre@nVinStalLpaTh@Post", 64, BLS_OK, 12, "PreC:\\APost"},
        {"@@nvinstallpath@@", 64, BLS_OK, 7, "@C:\\A@"},
        {"@nvinstallpath", 64, BLS_OK, 15, "@nvinstallpath"},
        {"nvinstallpath@", 64, BLS_OK, 15, "nvinstallpath@"},
        {"@nvinstall\\path@", 64, BLS_OK, 17, "@nvinstall\\path@"},
        {longPlain, 255, BLS_OK, 255, longPlain},
        {longPlain + "q", 512, BLS_FAILED, 0, "#"},
        {longMarked, 244, BLS_OK, 244, "C:\\A" + std::string(239, 'm')},
        {longMarked + "q", 512, BLS_FAILED, 0, "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + " size " + std::to_string(c.size));
        // Exactly the stated room, so the sanitizer sees a write past it.
        std::vector<char> out(std::max<uint32_t>(c.size, 2), '#');
        // Ends the untouched buffer after one #, so a call that writes nothing leaves the string
        // "#". This is why the buffer has at least two bytes even when the stated size is 0 or 1.
        out[1] = 0;
        uint32_t size = c.size;
        EXPECT_EQ(c.status, BLInstallPathExpand(c.text.c_str(), out.data(), &size));
        EXPECT_EQ(c.sizeAfter, size);
        EXPECT_EQ(c.out, std::string(out.data()));
    }
}

// A bad argument zeroes the size when there is one to write to. A null output is an error only
// when the caller claims room for it; with size 0 the call reports how much is needed.
TEST_F(PathsExpandTest, MissingArguments) {
    char out[16];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_INVALID_PARAM, BLInstallPathExpand(nullptr, out, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(BLS_INVALID_PARAM, BLInstallPathExpand("x", out, nullptr));
    // One text without the marker and one with it, because only the second needs a lookup and both
    // must treat a null output alike.
    for (const char* text : {"plain", "@nvinstallpath@"}) {
        SCOPED_TRACE(text);
        size = sizeof out;
        EXPECT_EQ(BLS_INVALID_PARAM, BLInstallPathExpand(text, nullptr, &size));
        EXPECT_EQ(0u, size);
        size = 0; // a null output with no room measures
        EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLInstallPathExpand(text, nullptr, &size));
        // The 5 characters of "plain" need 6 bytes; the marker alone becomes C:\A and needs 5.
        EXPECT_EQ(std::strlen(text) == 5 ? 6u : 5u, size);
    }
}

TEST_F(PathsExpandTest, TheLookupsFailureIsReturned) {
    // No reload follows, so the table still names C:\A: the product is found but its directory is
    // not, which is BLS_BAD_STATE and not BLS_NOT_FOUND.
    machine_.RemovePath("C:\\A");
    char out[64] = "#";
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_BAD_STATE, BLInstallPathExpand("@nvinstallpath@\\x", out, &size));
    EXPECT_EQ(0u, size);
    // A text without the marker needs no lookup.
    size = sizeof out;
    EXPECT_EQ(BLS_OK, BLInstallPathExpand("plain", out, &size));

    machine_.UnsetVariable("ulmoinstallpath");
    // Drops the product from the table, so that the next expansion is a miss.
    ASSERT_EQ(1, BLInstallPathReload());
    // Read after the explicit reload, so that only key opens made by the expansion itself can
    // change the count.
    const int opens = machine_.keyOpens;
    size = sizeof out;
    EXPECT_EQ(BLS_NOT_FOUND, BLInstallPathExpand("@nvinstallpath@\\x", out, &size));
    EXPECT_EQ(0u, size);
    EXPECT_NE(opens, machine_.keyOpens); // the miss reloaded once
}

TEST_F(PathsExpandTest, AnInstallPathOf255CharactersIsSubstitutedWhole) {
    // 3 + 252 characters make 255. The text below has 120 + 15 + 119 = 254, the longest accepted,
    // so the result has 494 characters and needs 495 bytes: the limit on the input does not bound
    // the output.
    const std::string path = "C:\\" + std::string(252, 'L');
    machine_.SetVariable("ulmoinstallpath", path);
    machine_.AddPath(path);
    ASSERT_EQ(1, BLInstallPathReload());
    const std::string text = std::string(120, 't') + "@nvinstallpath@" + std::string(119, 't');
    const std::string expected = std::string(120, 't') + path + std::string(119, 't');
    std::vector<char> out(expected.size() + 1);
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_EQ(BLS_OK, BLInstallPathExpand(text.c_str(), out.data(), &size));
    EXPECT_EQ(expected, out.data());
    EXPECT_EQ(expected.size() + 1, size);
}

TEST_F(PathsExpandTest, AReloadingExpansionUnderEveryAllocationFailure) {
    // The helper must start from a table without the product, and it counts the live blocks at
    // that point. C:\A stays on the machine throughout, so setting the variable is enough for a
    // reload to find the product.
    machine_.UnsetVariable("ulmoinstallpath");
    ASSERT_EQ(1, BLInstallPathReload());
    pathstest::ForEachReloadFailure([&] { machine_.SetVariable("ulmoinstallpath", "C:\\A"); },
                                    [&] { machine_.UnsetVariable("ulmoinstallpath"); },
                                    [](uint32_t* size) {
                                        // Filled anew each round and as large as the size of 64
                                        // the helper passes in.
                                        char out[64] = "#";
                                        const BLStatus status =
                                            BLInstallPathExpand("@nvinstallpath@\\bin", out, size);
                                        EXPECT_STREQ(status == BLS_OK ? "C:\\A\\bin" : "#", out);
                                        return status;
                                    });
}

// Keys match as a whole and in any letter case: kiv and kivoo both miss kivo. A miss is 0 and not
// a negative number, because -1 is the id of ulmo.
TEST(PathsProductTest, KeysToIds) {
    struct Case {
        const char* key;
        int32_t id;
    };
    const Case cases[] = {
        {"ulmo", -1},      {"ULMO", -1},      {"peku", 33}, {"NvCorvex", 34}, {"nvcorvex", 34},
        {"Sondarium", 35}, {"SONDARIUM", 35}, {"vexa", 44}, {"brenlib", 45},  {"BrenLib", 45},
        {"KIVO", 88},      {"kivo", 88},      {"kiv", 0},   {"kivoo", 0},     {"", 0},
        {"Nuvora", 0},     {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, BLProductIdByKey(c.key)) << (c.key != nullptr ? c.key : "null");
    }
}

TEST(PathsProductTest, IdsToKeys) {
    struct Case {
        int32_t id;
        const char* key;
    };
    const Case cases[] = {
        {-1, "ulmo"},  {33, "peku"},    {34, "NvCorvex"}, {35, "Sondarium"},
        {44, "vexa"},  {45, "brenlib"}, {88, "kivo"},     {0, nullptr},
        {-2, nullptr}, {36, nullptr},   {89, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The key comes back in its one stored spelling, as a block the caller must free.
        char* key = BLProductKeyById(c.id);
        if (c.key == nullptr) {
            EXPECT_EQ(nullptr, key);
        } else {
            ASSERT_NE(nullptr, key);
            EXPECT_STREQ(c.key, key);
            EXPECT_EQ(c.id, BLProductIdByKey(key));
        }
        // Also reached with null, for the ids that have no key.
        BLMemFree(key);
    }
}

TEST(PathsProductTest, KeyCopyUnderEveryAllocationFailure) {
    char* key = nullptr;
    // The first callback tells whether the call succeeded, so a failed copy must show as null; the
    // second checks the key and frees it. Both share the variable declared outside them.
    bltest::ForEachAllocationFailure(
        [&] {
            key = BLProductKeyById(45);
            return key != nullptr;
        },
        [&] {
            EXPECT_STREQ("brenlib", key);
            BLMemFree(key);
        });
}

// The candidates a search probes, in order, and the one it returns.
struct SearchCase {
    const char* name;
    const char* base;
    const char* language;
    const char* subdirectory;
    std::vector<std::string> existing;
    // Ends with the found path when there is one, because the search stops at the first hit.
    std::vector<std::string> probes;
    const char* found; // null: none
};

// Each path is base\d\language\country\subdirectory\f, where d and f are the arguments
// CandidatesInOrder passes. For de_DE the search drops first the country, then the language. A
// language of nine characters is refused outright: nothing is probed, although the path without a
// language exists.
const std::vector<SearchCase>& SearchCases() {
    static const std::vector<SearchCase> cases = {
        {"country directory first",
         "B",
         "de_DE",
         "s",
         {"B\\d\\de\\DE\\s\\f", "B\\d\\de\\s\\f", "B\\d\\s\\f"},
         {"B\\d\\de\\DE\\s\\f"},
         "B\\d\\de\\DE\\s\\f"},
        {"then the language directory",
         "B",
         "de_DE",
         "s",
         {"B\\d\\de\\s\\f", "B\\d\\s\\f"},
         {"B\\d\\de\\DE\\s\\f", "B\\d\\de\\s\\f"},
         "B\\d\\de\\s\\f"},
        {"then no language",
         "B",
         "de_DE",
         "s",
         {"B\\d\\s\\f"},
         {"B\\d\\de\\DE\\s\\f", "B\\d\\de\\s\\f", "B\\d\\s\\f"},
         "B\\d\\s\\f"},
        {"nothing exists",
         "B",
         "de_DE",
         "s",
         {},
         {"B\\d\\de\\DE\\s\\f", "B\\d\\de\\s\\f", "B\\d\\s\\f"},
         nullptr},
        {"a language without a country has two candidates",
         "B",
         "fr",
         "s",
         {},
         {"B\\d\\fr\\s\\f", "B\\d\\s\\f"},
         nullptr},
        {"only the first underscore splits",
         "B",
         "a_b_c",
         "s",
         {},
         {"B\\d\\a\\b_c\\s\\f", "B\\d\\a\\s\\f", "B\\d\\s\\f"},
         nullptr},
        {"no base is the current directory",
         nullptr,
         "fr",
         "s",
         {".\\d\\s\\f"},
         {".\\d\\fr\\s\\f", ".\\d\\s\\f"},
         ".\\d\\s\\f"},
        {"no language is the system's",
         "B",
         nullptr,
         "s",
         {},
         {"B\\d\\en\\US\\s\\f", "B\\d\\en\\s\\f", "B\\d\\s\\f"},
         nullptr},
        {"no subdirectory is an empty one",
         "B",
         "fr",
         nullptr,
         {"B\\d\\\\f"},
         {"B\\d\\fr\\\\f", "B\\d\\\\f"},
         "B\\d\\\\f"},
        {"eight characters are a language",
         "B",
         "abcdefgh",
         "s",
         {},
         {"B\\d\\abcdefgh\\s\\f", "B\\d\\s\\f"},
         nullptr},
        {"nine are not", "B", "abcdefghi", "s", {"B\\d\\s\\f"}, {}, nullptr},
    };
    return cases;
}

TEST(PathsLocalizedTest, CandidatesInOrder) {
    for (const SearchCase& c : SearchCases()) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so that neither paths nor recorded probes carry over.
        FakeMachine machine;
        for (const std::string& path : c.existing) {
            machine.AddPath(path);
        }
        char* found = BLLocalizedFilePath(c.base, "d", c.language, c.subdirectory, "f");
        EXPECT_EQ(c.probes, machine.Probes());
        if (c.found == nullptr) {
            EXPECT_EQ(nullptr, found);
        } else {
            ASSERT_NE(nullptr, found);
            EXPECT_STREQ(c.found, found);
        }
        BLMemFree(found);
    }
}

TEST(PathsLocalizedTest, RequiredArguments) {
    FakeMachine machine;
    // With every path present, a null result can only come from the missing argument, and the
    // empty probe list shows that it is refused before the search.
    machine.AllPathsExist(true);
    EXPECT_EQ(nullptr, BLLocalizedFilePath("B", nullptr, "fr", "s", "f"));
    EXPECT_EQ(nullptr, BLLocalizedFilePath("B", "d", "fr", "s", nullptr));
    EXPECT_TRUE(machine.Probes().empty());
}

// Candidates are tried only when they fit the 256-byte result: a base of 246 characters leaves
// room for base\d\de\s\f (255 characters) but not for base\d\de\DE\s\f; one more and only
// base\d\s\f fits.
TEST(PathsLocalizedTest, CandidatesThatDoNotFitAreNotTried) {
    for (size_t baseLength : {246u, 247u}) {
        SCOPED_TRACE(baseLength);
        FakeMachine machine;
        // Every path exists, so the first candidate that fits is returned and must be the only
        // probe.
        machine.AllPathsExist(true);
        const std::string base(baseLength, 'b');
        char* found = BLLocalizedFilePath(base.c_str(), "d", "de_DE", "s", "f");
        const std::string expected = base + (baseLength == 246 ? "\\d\\de\\s\\f" : "\\d\\s\\f");
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(expected, found);
        EXPECT_EQ(std::vector<std::string>{expected}, machine.Probes());
        BLMemFree(found);
    }
    FakeMachine machine;
    machine.AllPathsExist(true);
    // Even the shortest candidate, base\d\s\f, has 250 + 6 = 256 characters and no room for its
    // zero, so nothing is probed.
    const std::string base(250, 'b');
    EXPECT_EQ(nullptr, BLLocalizedFilePath(base.c_str(), "d", "de_DE", "s", "f"));
    EXPECT_TRUE(machine.Probes().empty());
}

TEST(PathsLocalizedTest, SearchUnderEveryAllocationFailure) {
    // The cast gives both list elements the type const char*; a bare nullptr would leave the list
    // without a common type. The null round also covers fetching the system language.
    for (const char* language : {"de_DE", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(language != nullptr ? language : "system language");
        FakeMachine machine;
        // Only the last candidate exists, so a successful search has to go through all three.
        machine.AddPath("B\\d\\s\\f");
        char* found = nullptr;
        bltest::ForEachAllocationFailure(
            [&] {
                found = BLLocalizedFilePath("B", "d", language, "s", "f");
                return found != nullptr;
            },
            [&] {
                EXPECT_STREQ("B\\d\\s\\f", found);
                BLMemFree(found);
            });
    }
}

} // namespace

// The convenience layer on real files: files under a product's installation (the install-path
// table over a made-up machine), whole values in new buffers, and name tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brenlib/core/services.h"
#include "brenlib/ini/blini.h"
#include "brenlib/ini/tests/ini_files.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/tests/fake_machine.h"
#include "tests/support/fault_injection.h"

namespace {

using initest::TempDirectory;
using initest::WriteBytes;

// The install-path table started over a machine whose "kivo" product is installed at root.
class InstalledProduct {
public:
    // The machine is filled before the start, because the table is built over it. The check is an
    // EXPECT as gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit InstalledProduct(const std::string& root) {
        machine_.AllPathsExist(true);
        machine_.SetVariable("kivoinstallpath", root);
        EXPECT_EQ(1, BLInstallPathStart());
    }
    // Runs before machine_ is destroyed, so the table is stopped while the machine under it still
    // exists.
    ~InstalledProduct() { BLInstallPathStop(); }
    InstalledProduct(const InstalledProduct&) = delete;
    InstalledProduct& operator=(const InstalledProduct&) = delete;

private:
    pathstest::FakeMachine machine_;
};

TEST(IniConvenience, InstalledFileRoundTrip) {
    TempDirectory dir;
    InstalledProduct product(dir.Path());
    const uint32_t value = 12345;
    ASSERT_EQ(BLS_OK,
              BLIniSetInstalled("s", "k", BLINI_UINT32, &value, 4, BL_PRODUCT_KIVO, "p.ini", 1));
    // The file goes into the "ini" directory under the product's root. It is new, so no blank line
    // precedes the section.
    EXPECT_EQ("[s]\r\nk=12345\r\n", initest::ReadBytes(dir.Path() + "\\ini\\p.ini"));
    uint32_t out = 0;
    uint32_t size = 4;
    EXPECT_EQ(BLS_OK, BLIniGetInstalled("s", "k", BLINI_UINT32, &out, &size, nullptr, 0,
                                        BL_PRODUCT_KIVO, "p.ini", 1));
    EXPECT_EQ(value, out);
    EXPECT_EQ(BLS_FAILED, BLIniGetInstalled("s", "k", BLINI_UINT32, &out, &size, nullptr, 0,
                                            BL_PRODUCT_PEKU, "p.ini", 1))
        << "a product without a path";
    EXPECT_EQ(BLS_BAD_ARGUMENT,
              BLIniSetInstalled("s", "k", BLINI_UINT32, &value, 4, BL_PRODUCT_KIVO, nullptr, 1));
    // The file goes first, as RemoveDirectoryA only removes an empty directory.
    DeleteFileA((dir.Path() + "\\ini\\p.ini").c_str());
    RemoveDirectoryA((dir.Path() + "\\ini").c_str());
}

TEST(IniConvenience, InstalledPathLimit) {
    // size 241 (240 characters and the zero) + name + 6 must not exceed 256.
    InstalledProduct product("C:\\" + std::string(237, 'p'));
    char out[8];
    uint32_t size = sizeof out;
    // 241 + 10 + 6 = 257, one over the limit.
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLIniGetInstalled("s", "k", BLINI_STRING, out, &size, nullptr,
                                                      0, BL_PRODUCT_KIVO, "0123456789", 1));
    size = sizeof out;
    // One character less gives 241 + 9 + 6 = 256, which is just allowed, so the call gets as far
    // as opening the file.
    EXPECT_EQ(BLS_OPEN_FAILED, BLIniGetInstalled("s", "k", BLINI_STRING, out, &size, nullptr, 0,
                                                 BL_PRODUCT_KIVO, "012345678", 1))
        << "the path fits; the file is simply not there";
}

TEST(IniConvenience, StringAlloc) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    // 8300 characters: more than the first buffer holds, written by hand since the writer
    // refuses values above 8192.
    const std::string longValue(8300, 'x');
    // The long line has 8307 characters with its key and CR LF, so it still fits one line piece of
    // 8450.
    WriteBytes(path, "[s]\r\nhello=hello\r\nlong=" + longValue + "\r\nempty=\r\n");
    struct Row {
        const char* key;
        const char* defaultValue;
        const char* value; // null: no buffer
        uint32_t size;
    } const rows[] = {
        {"hello", "dflt", "hello", 6},    {"long", nullptr, longValue.c_str(), 8301},
        {"empty", "dflt", "", 1},         {"missing", "dflt", "dflt", 5},
        {"missing", nullptr, nullptr, 0},
    };
    // The sizes count the terminator. An existing key with an empty value gives "" and size 1, not
    // the default; only a missing key uses it.
    for (const Row& row : rows) {
        // Starts at a value no row expects, so a call that leaves the size unset is noticed.
        uint32_t size = 99;
        char* value = BLIniGetStringAlloc("s", row.key, row.defaultValue, &size, path.c_str(), 1);
        EXPECT_EQ(row.size, size) << row.key;
        if (row.value == nullptr) {
            EXPECT_EQ(nullptr, value) << row.key;
        } else {
            ASSERT_NE(nullptr, value) << row.key;
            EXPECT_STREQ(row.value, value);
        }
        BLMemFree(value);
    }
    uint32_t size = 99;
    // A null path gives no buffer, and the size must still be cleared.
    EXPECT_EQ(nullptr, BLIniGetStringAlloc("s", "hello", nullptr, &size, nullptr, 1));
    EXPECT_EQ(0u, size);

    // Uses the long value because it takes more than the first buffer. The call counts as
    // successful only if all 8300 characters came back, and a null size pointer is accepted.
    bltest::ForEachAllocationFailure(
        [&] {
            char* value = BLIniGetStringAlloc("s", "long", nullptr, nullptr, path.c_str(), 1);
            const bool ok = value != nullptr && longValue == value;
            BLMemFree(value);
            return ok;
        },
        [] {});
}

TEST(IniConvenience, Choice) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    // "B" in capitals with blanks around it checks that words are trimmed and compared without
    // regard to case.
    WriteBytes(path, "[s]\nflags=a, B ,zz\nb=B\nc=c\nempty=\n");
    // The values 1 and 4 are separate bits, so a combined result shows which words were matched.
    const IniChoice table[] = {{"none", 0, 0}, {"a", 1, 0}, {"b", 4, 0}};
    // Mode 1 combines the words of a list: "a, B ,zz" gives 1 + 4 = 5, and the unknown "zz" adds
    // nothing. A single "B" gives 4 in either mode. An unknown word gives 0, whereas a missing key
    // gives 1.
    struct Row {
        const char* key;
        uint16_t mode;
        uint32_t result;
    } const rows[] = {
        {"flags", 1, 5}, {"b", 0, 4},     {"b", 1, 4},       {"c", 0, 0},
        {"c", 1, 0},     {"empty", 1, 0}, {"missing", 0, 1}, {"missing", 1, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.result, BLIniGetChoice("s", row.key, table, 3, row.mode, path.c_str(), 1))
            << row.key << " mode " << row.mode;
    }
    // The count is 1 here, and this must fail outright, unlike an unknown word looked up in the
    // full table, which gives 0. A null table and a null key fail the same way.
    EXPECT_EQ(BLINI_CHOICE_FAILED, BLIniGetChoice("s", "b", table, 1, 0, path.c_str(), 1));
    EXPECT_EQ(BLINI_CHOICE_FAILED, BLIniGetChoice("s", "b", nullptr, 3, 0, path.c_str(), 1));
    EXPECT_EQ(BLINI_CHOICE_FAILED, BLIniGetChoice("s", nullptr, table, 3, 0, path.c_str(), 1));

    const int32_t before = BLMemLiveBlocks();
    // Arms a failure at a different allocation each time. The result may be the full 5, the 1 of a
    // missing key or the failure code, depending on which one is hit, but never a partial
    // combination such as 4.
    for (uint32_t n = 1; n <= 4; ++n) {
        BLMemFailOnce(n);
        const uint32_t result = BLIniGetChoice("s", "flags", table, 3, 1, path.c_str(), 1);
        // Disarmed at once, so a failure that was not used up cannot hit a later allocation.
        BLMemFailOnce(0);
        EXPECT_TRUE(result == 5 || result == 1 || result == BLINI_CHOICE_FAILED) << n;
        // Whichever allocation failed, the blocks obtained before it must have been freed.
        EXPECT_EQ(before, BLMemLiveBlocks()) << n;
    }
}

} // namespace

// The file utilities that are pure logic, or logic over calls a test can stand in for: backup
// names, lists, elapsed time, product file paths and the choice of a temporary name.
#include "brenlib/core/services.h"
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/paths_os.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Takes over a returned string: copies it, then frees it, so that a failed expectation cannot leak
// it. Null turns into "<null>", which keeps "no result" apart from an empty one in a comparison of
// strings.
std::string Owned(char* text) {
    std::string copy = text != nullptr ? text : "<null>";
    BLMemFree(text);
    return copy;
}

// ---- Backup names ----

TEST(BackupName, Table) {
    struct Row {
        std::string path;
        std::string backup;
    };
    // The long rows sit on both sides of a 256-character result: 252 characters and ".bak" make
    // 256, 253 make 257. In the last row the extension goes first, so 400 + 4 characters are
    // expected.
    const Row rows[] = {
        {"D:\\a\\cfg.ini", "D:\\a\\cfg.bak"},
        {"x.data", "x.bak"},
        {"name.", "name.bak"},
        {"D:\\a.b\\cfg", "D:\\a.bak"}, // the last "." of the whole path
        {"D:\\a\\cfg", "D:\\a\\cfg.bak"},
        {"", ".bak"},
        {std::string(252, 'p'), std::string(252, 'p') + ".bak"},
        // Never cut short: a cut name could be another file's backup.
        {std::string(253, 'p'), std::string(253, 'p') + ".bak"},
        {std::string(400, 'p') + ".ini", std::string(400, 'p') + ".bak"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.backup, Owned(BLBackupName(row.path.c_str()))) << row.path;
    }
    // No path gives no name, unlike the empty path above, which still gives ".bak".
    EXPECT_EQ(nullptr, BLBackupName(nullptr));
}

TEST(BackupName, LongPathsInOneFolderKeepApart) {
    // Two files of a 251-character folder: cut to one length, both would back up to one name.
    const std::string folder = "C:\\" + std::string(248, 'f');
    // The expected names have 251 + 6 = 257 characters and differ only in the letter after the
    // folder, so any cut before that letter would make them equal.
    EXPECT_EQ(folder + "\\a.bak", Owned(BLBackupName((folder + "\\a.ini").c_str())));
    EXPECT_EQ(folder + "\\b.bak", Owned(BLBackupName((folder + "\\b.ini").c_str())));
}

TEST(BackupName, AllocationFailure) {
    char* name = nullptr;
    // The first callback tells whether the call succeeded and keeps its result in name, where the
    // second one can free it. The expected 1 pins the number of allocations a backup name takes; a
    // change that adds one must change it here.
    EXPECT_EQ(1u, bltest::ForEachAllocationFailure(
                      [&] { return (name = BLBackupName("c.ini")) != nullptr; },
                      [&] { BLMemFree(name); }));
}

// ---- Lists ----

struct ListResult {
    // Kept apart from bytes, because a null result is also recorded with empty bytes.
    bool null;
    std::string bytes; // length bytes of the result
    uint32_t count;
    uint32_t length;
};

// Copies by the reported length and not up to the first zero, so zeros between items and at the
// end take part in the comparison. The copy must be made before the text is freed.
ListResult Take(char* text, uint32_t count, uint32_t length) {
    ListResult result{text == nullptr, text != nullptr ? std::string(text, length) : "", count,
                      length};
    BLMemFree(text);
    return result;
}

// Both numbers start at 77, a value no row expects, so a call that leaves one of them unset fails
// its row. The text passed has one zero more than list itself: "a\0bc\0" arrives with the two
// zeros that end a zero-separated list.
ListResult Join(const std::string& list, char separator) {
    uint32_t count = 77;
    uint32_t length = 77;
    char* text = BLJoinList(list.c_str(), separator, &count, &length);
    return Take(text, count, length);
}

// With split 0 the text is read as a zero-separated list and must end in two zeros; with any other
// split it is plain text up to its first zero.
ListResult Convert(const char* text, char split, char join) {
    uint32_t count = 77;
    uint32_t length = 77;
    char* result = BLConvertList(text, split, join, &count, &length);
    return Take(result, count, length);
}

using namespace std::string_literals;

TEST(Lists, Join) {
    struct Row {
        std::string list; // c_str() adds the final zero
        char separator;
        ListResult expected;
    };
    // The count is that of the separators between items, not of the items: "a" and "bc" give 1,
    // "abc" alone gives 0. The length includes the final zero, so "a,bc" is 5. A list without
    // items gives null and not an empty text.
    const Row rows[] = {
        {"a\0bc\0"s, ',', {false, "a,bc\0"s, 1, 5}}, {"abc\0"s, ';', {false, "abc\0"s, 0, 4}},
        {"a\0\0b\0"s, ',', {false, "a\0"s, 0, 2}}, // the first empty item ends the list
        {"a\0bc\0"s, 0, {false, "a\0bc\0"s, 1, 5}},  {""s, ',', {true, "", 0, 0}},
    };
    for (const Row& row : rows) {
        const ListResult got = Join(row.list, row.separator);
        EXPECT_EQ(row.expected.null, got.null);
        EXPECT_EQ(row.expected.bytes, got.bytes);
        EXPECT_EQ(row.expected.count, got.count);
        EXPECT_EQ(row.expected.length, got.length);
    }
    // A null list must still set both numbers to 0, which the starting 77 makes visible.
    uint32_t count = 77;
    uint32_t length = 77;
    EXPECT_EQ(nullptr, BLJoinList(nullptr, ',', &count, &length));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, length);
}

TEST(Lists, Convert) {
    struct Row {
        const char* text;
        char split;
        char join;
        ListResult expected;
    };
    // Items are trimmed of blanks, empty ones are dropped, and the join character follows each
    // item, the last one too: " a , , b " becomes "a;b;" with count 2 and, with its zero, length
    // 5. With split 0 the result is that of a join instead: "a,bc", no separator at the end and
    // count 1. An empty text gives a lone zero, a null text gives null.
    const Row rows[] = {
        {" a , , b ", ',', 0, {false, "a\0b\0\0"s, 2, 5}},
        {" a , , b ", ',', ';', {false, "a;b;\0"s, 2, 5}},
        {",,,", ',', 0, {false, "\0"s, 0, 1}},
        {"", ',', ';', {false, "\0"s, 0, 1}},
        {" \t\r\n ,\t", ',', ';', {false, "\0"s, 0, 1}},
        {"abc", ',', ';', {false, "abc;\0"s, 1, 5}}, // the longest result: text length + 2
        {"x  y", ' ', ',', {false, "x,y,\0"s, 2, 5}},
        {"in ner , x", ',', '|', {false, "in ner|x|\0"s, 2, 10}},
        {"a\0bc\0", 0, ',', {false, "a,bc\0"s, 1, 5}}, // a zero-separated list
        {nullptr, ',', ';', {true, "", 0, 0}},
        {nullptr, 0, ';', {true, "", 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text != nullptr ? row.text : "<null>");
        const ListResult got = Convert(row.text, row.split, row.join);
        EXPECT_EQ(row.expected.null, got.null);
        EXPECT_EQ(row.expected.bytes, got.bytes);
        EXPECT_EQ(row.expected.count, got.count);
        EXPECT_EQ(row.expected.length, got.length);
    }
}

TEST(Lists, NullOutPointersAreSkipped) {
    // The literal's own final zero is the second of the two that end the list. Only the texts can
    // be compared here, since no length comes back.
    EXPECT_EQ("a,b", Owned(BLJoinList("a\0b\0", ',', nullptr, nullptr)));
    EXPECT_EQ("a,b,", Owned(BLConvertList("a;b", ';', ',', nullptr, nullptr)));
}

TEST(Lists, AllocationFailures) {
    uint32_t count = 0;
    uint32_t length = 0;
    char* text = nullptr;
    // Run when a call gave null: without a text, neither number may claim that there is one.
    const auto failed = [&] {
        EXPECT_EQ(0u, count);
        EXPECT_EQ(0u, length);
    };
    // Converting a separated text takes two allocations, and each is made to fail in turn; the
    // join below takes one.
    EXPECT_EQ(2u, bltest::ForEachAllocationFailure(
                      [&] {
                          text = BLConvertList("a, b", ',', 0, &count, &length);
                          if (text == nullptr) {
                              failed();
                          }
                          return text != nullptr;
                      },
                      [&] { BLMemFree(text); }));
    EXPECT_EQ(1u, bltest::ForEachAllocationFailure(
                      [&] {
                          text = BLJoinList("a\0b\0", ',', &count, &length);
                          if (text == nullptr) {
                              failed();
                          }
                          return text != nullptr;
                      },
                      [&] { BLMemFree(text); }));
}

// ---- Elapsed time ----

TEST(Elapsed, IsSetAndElapsed) {
    EXPECT_EQ(0, BLTimeIsSet(BL_TIME_UNSET));
    // Zero is a time like any other and must not be taken for "unset".
    EXPECT_EQ(1, BLTimeIsSet(0));
    EXPECT_EQ(1, BLTimeIsSet(0xFFFFFFFFll));                                // low half only
    EXPECT_EQ(1, BLTimeIsSet(static_cast<int64_t>(0xFFFFFFFF00000000ull))); // high half only
    struct Row {
        int64_t start;
        int64_t end;
        int64_t elapsed;
    };
    // The difference is held between 0 and INT64_MAX. An end before its start gives 0 and not
    // -150. From -1 to INT64_MAX the true difference is one more than an int64_t can hold, so the
    // largest value is given.
    const Row rows[] = {
        {100, 250, 150},
        {250, 100, 0},
        {5, 5, 0},
        {-10, 10, 20},
        {INT64_MIN, INT64_MAX, INT64_MAX}, // would overflow a signed difference
        {-1, INT64_MAX, INT64_MAX},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.elapsed, BLElapsed(row.start, row.end)) << row.start << " " << row.end;
    }
}

TEST(Elapsed, CheckTable) {
    constexpr int64_t kUnset = BL_TIME_UNSET;
    struct Row {
        int64_t start, now, limit;
        // 1 when both times are set, otherwise 0. With 0 the three outputs keep what they held,
        // hence the -7, 7, 7 of the last rows.
        uint16_t answer;
        int64_t elapsed;
        uint16_t due, exceeded;
    };
    // Both flags need more time to have passed than the limit: 100 of 100 is not enough, 101 is.
    // Without a limit, due is set as soon as some time has passed, while exceeded stays 0. A clock
    // that went back, 250 to 100, counts as 0 elapsed.
    const Row rows[] = {
        {100, 250, 100, 1, 150, 1, 1},   {100, 250, kUnset, 1, 150, 1, 0},
        {250, 100, 100, 1, 0, 0, 0},     {250, 100, kUnset, 1, 0, 0, 0},
        {100, 200, 100, 1, 100, 0, 0}, // at the limit is not past it
        {100, 201, 100, 1, 101, 1, 1},   {100, 100, 0, 1, 0, 0, 0},
        {100, 100, -5, 1, 0, 1, 1}, // a negative limit is always exceeded
        {kUnset, 250, 100, 0, -7, 7, 7}, {100, kUnset, 100, 0, -7, 7, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << " " << row.now << " " << row.limit);
        // The starting values differ from every result a set pair of times gives in the table, so
        // an output left alone can be told from one written as 0 or 1.
        int64_t elapsed = -7;
        uint16_t due = 7;
        uint16_t exceeded = 7;
        EXPECT_EQ(row.answer,
                  BLCheckElapsed(row.start, row.now, row.limit, &elapsed, &due, &exceeded));
        EXPECT_EQ(row.elapsed, elapsed);
        EXPECT_EQ(row.due, due);
        EXPECT_EQ(row.exceeded, exceeded);
        // The answer must not depend on the outputs: each of them may be null.
        EXPECT_EQ(row.answer,
                  BLCheckElapsed(row.start, row.now, row.limit, nullptr, nullptr, nullptr));
    }
}

// ---- Product file paths ----

// An install-path table loaded from one environment variable and no registry.
class InstalledVexa : public testing::Test {
protected:
    void SetUp() override {
        BLPathsOsCalls* os = BLPathsOs();
        seams_.Override(os, &BLPathsOsCalls::getEnvironment,
                        [](const char* name, char* value, uint32_t size) -> int32_t {
                            if (strcmp(name, "vexainstallpath") != 0) {
                                // Any other variable counts as not set, which leaves the other
                                // products without a path; the table below relies on this for
                                // BL_PRODUCT_KIVO.
                                return -1;
                            }
                            snprintf(value, size, "%s", kInstall);
                            // The answer is the length of the value without its final zero.
                            return static_cast<int32_t>(strlen(kInstall));
                        });
        seams_.Override(os, &BLPathsOsCalls::openKey, [](const char*) -> void* { return nullptr; });
        // Every path is said to exist, so the result does not depend on the folders of the machine
        // the test runs on.
        seams_.Override(os, &BLPathsOsCalls::pathExists, [](const char*) -> int32_t { return 1; });
        ASSERT_EQ(1, BLInstallPathStart());
    }
    // TearDown runs before the fixture's members are destroyed, so the table is stopped while
    // seams_ still exists.
    void TearDown() override { BLInstallPathStop(); }

    static constexpr const char* kInstall = "C:\\Tavrin\\vexa";
    bltest::Seams seams_;
};

TEST_F(InstalledVexa, ProductFilePathTable) {
    struct Row {
        int32_t product;
        uint32_t kind;
        const char* subdirectory;
        const char* file;
        const char* path; // null: no path
    };
    // A null and an empty subdirectory both add nothing, not even a second backslash. An empty
    // file name is allowed and leaves a path that ends in a backslash, while a null one gives no
    // path at all.
    const Row rows[] = {
        {BL_PRODUCT_VEXA, BL_PATH_INSTALL, nullptr, "a.ini", "C:\\Tavrin\\vexa\\a.ini"},
        {BL_PRODUCT_VEXA, BL_PATH_INSTALL, "", "a.ini", "C:\\Tavrin\\vexa\\a.ini"},
        {BL_PRODUCT_VEXA, BL_PATH_LOGROOT, "log", "tqsys32.log",
         "C:\\Tavrin\\vexa\\log\\tqsys32.log"},
        {BL_PRODUCT_VEXA, BL_PATH_INIROOT, "ini\\x", "", "C:\\Tavrin\\vexa\\ini\\x\\"},
        {BL_PRODUCT_VEXA, BL_PATH_INSTALL, "log", nullptr, nullptr},
        {BL_PRODUCT_KIVO, BL_PATH_INSTALL, "log", "a", nullptr}, // no path for the product
        {BL_PRODUCT_VEXA, 3, nullptr, "a", nullptr},             // no such kind
        {12345, BL_PATH_INSTALL, nullptr, "a", nullptr},
    };
    for (const Row& row : rows) {
        char* path = BLProductFilePath(row.product, row.kind, row.subdirectory, row.file);
        // A row without a path is compared with the "<null>" that Owned makes of a null result.
        EXPECT_EQ(row.path != nullptr ? row.path : "<null>", Owned(path));
    }
}

TEST_F(InstalledVexa, ProductFilePathAllocationFailure) {
    char* path = nullptr;
    // The whole path is built in one allocation, subdirectory and file included.
    EXPECT_EQ(1u, bltest::ForEachAllocationFailure(
                      [&] {
                          path = BLProductFilePath(BL_PRODUCT_VEXA, BL_PATH_INSTALL, "log", "f");
                          return path != nullptr;
                      },
                      [&] { BLMemFree(path); }));
}

// ---- Temporary names, over stand-in directories and name generator ----

class FakeTempOs : public testing::Test {
protected:
    void SetUp() override {
        current_ = this;
        BLFileUtilOsCalls* os = BLFileUtilOs();
        seams_.Override(os, &BLFileUtilOsCalls::isDirectory, [](const char* path) -> int32_t {
            return current_->directories.count(path) != 0;
        });
        // Hands out the prepared names in order and uses each one up, so a test that calls more
        // than once has to refill names. When none is left it fails with the error code in
        // exhausted.
        seams_.Override(os, &BLFileUtilOsCalls::uniqueName,
                        [](char* out, uint32_t capacity) -> int32_t {
                            if (current_->names.empty()) {
                                return current_->exhausted;
                            }
                            snprintf(out, capacity, "%s", current_->names.front().c_str());
                            current_->names.erase(current_->names.begin());
                            return 0;
                        });
        // Answers like a status call, 0 for a path in taken and -1 for a free one, and records
        // each path it is asked about. The tests read from that record where the name was looked
        // for.
        seams_.Override(os, &BLFileUtilOsCalls::fileStatus,
                        [](const char* path, struct stat*) -> int32_t {
                            current_->examined.push_back(path);
                            return current_->taken.count(path) != 0 ? 0 : -1;
                        });
    }
    void TearDown() override { current_ = nullptr; }

    // Fills the buffer with '#' first, so a failure that wrote nothing gives back "#". Only the
    // first character is copied then, because the untouched buffer has no final zero. The size the
    // call reports stays in the member size for the test to check. The capacity must not be more
    // than the 64 bytes of out.
    BLStatus TempName(const char* directory, std::string* name, uint32_t capacity = 64) {
        char out[64];
        memset(out, '#', sizeof out);
        size = capacity;
        const BLStatus status = BLTempName(directory, out, &size);
        *name = status == BLS_OK ? std::string(out) : std::string(out, 1);
        return status;
    }

    static inline FakeTempOs* current_ = nullptr;
    bltest::Seams seams_;
    std::set<std::string> directories = {"C:\\work", "C:\\tmp", "C:\\"};
    std::set<std::string> taken;
    std::vector<std::string> names = {"\\s1a4.", "\\s1a4.1"};
    std::vector<std::string> examined;
    int32_t exhausted = EINVAL;
    uint32_t size = 0;
};

// The name is looked for in the directory itself: no working directory is involved.
TEST_F(FakeTempOs, NameIsTheFinalComponentLookedForInTheDirectory) {
    std::string name;
    EXPECT_EQ(BLS_OK, TempName("C:\\tmp", &name));
    EXPECT_EQ("s1a4.", name);
    // Five characters and the final zero.
    EXPECT_EQ(6u, size);
    EXPECT_EQ((std::vector<std::string>{"C:\\tmp\\s1a4."}), examined);
    // "C:\\" already ends in a backslash and the generated name begins with one; the path looked
    // up must hold just one of them.
    names = {"\\r"};
    EXPECT_EQ(BLS_OK, TempName("C:\\", &name));
    EXPECT_EQ("C:\\r", examined.back());
}

TEST_F(FakeTempOs, Capacities) {
    struct Row {
        uint32_t capacity;
        BLStatus status;
        uint32_t size;
    };
    // The room asked for is that of the full path, although only the name comes back: "C:\\tmp"
    // has 6 characters, "\\s1a4." has 7, and the final zero makes 14. So 13 bytes are refused and
    // 14 reported as needed, while a success reports the 6 bytes of the name itself.
    const Row rows[] = {{64, BLS_OK, 6},
                        {14, BLS_OK, 6},
                        {13, BLS_BUFFER_TOO_SMALL, 14},
                        {0, BLS_BUFFER_TOO_SMALL, 14}};
    for (const Row& row : rows) {
        // Each call that gets as far as the generator uses up a name, so every row starts with a
        // fresh one.
        names = {"\\s1a4."};
        std::string name;
        EXPECT_EQ(row.status, TempName("C:\\tmp", &name, row.capacity)) << row.capacity;
        EXPECT_EQ(row.size, size);
        if (row.status != BLS_OK) {
            EXPECT_EQ("#", name);
        }
    }
}

TEST_F(FakeTempOs, NameInUseInTheDirectoryIsAskedForAgain) {
    // The first prepared name is found in the directory, so the generator is asked again and its
    // second name is the answer.
    taken = {"C:\\tmp\\s1a4."};
    std::string name;
    EXPECT_EQ(BLS_OK, TempName("C:\\tmp", &name));
    EXPECT_EQ("s1a4.1", name);
}

TEST_F(FakeTempOs, Failures) {
    struct Row {
        const char* what;
        const char* directory;
        std::vector<std::string> names;
        int32_t exhausted;
        BLStatus status;
    };
    // ENOMEM from the generator is told apart from its other errors, which end as BLS_EXISTS. The
    // hundred equal names give BLS_EXISTS too, whether the search gives up first or the list runs
    // out and EINVAL follows.
    const Row rows[] = {
        {"missing directory", "C:\\none", {"\\a"}, EINVAL, BLS_NOT_FOUND},
        {"generator fails", "C:\\tmp", {}, EINVAL, BLS_EXISTS},
        {"generator out of memory", "C:\\tmp", {}, ENOMEM, BLS_NO_RESOURCE},
        {"every name in use", "C:\\tmp", std::vector<std::string>(100, "\\t"), EINVAL, BLS_EXISTS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        taken = {"C:\\tmp\\t"};
        names = row.names;
        exhausted = row.exhausted;
        std::string name;
        EXPECT_EQ(row.status, TempName(row.directory, &name));
        // No failure may leave part of a name in the caller's buffer.
        EXPECT_EQ("#", name);
    }
}

TEST_F(FakeTempOs, RefusedArguments) {
    char out[16];
    uint32_t capacity = sizeof out;
    EXPECT_EQ(BLS_INVALID_PARAM, BLTempName(nullptr, out, &capacity));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTempName("C:\\tmp", nullptr, &capacity));
    EXPECT_EQ(BLS_INVALID_PARAM, BLTempName("C:\\tmp", out, nullptr));
    // The arguments are refused before any name is looked for.
    EXPECT_TRUE(examined.empty());
}

TEST_F(FakeTempOs, AllocationFailures) {
    std::string name;
    // The name goes into the caller's buffer, so there is nothing to free between rounds. The
    // names are refilled in each round, since a round may use one up; without that, a later round
    // would fail for want of names and not of memory.
    EXPECT_EQ(1u, bltest::ForEachAllocationFailure(
                      [&] {
                          names = {"\\s1"};
                          const BLStatus status = TempName("C:\\tmp", &name);
                          EXPECT_TRUE(status == BLS_OK || status == BLS_NO_RESOURCE);
                          return status == BLS_OK;
                      },
                      [] {}));
}

} // namespace

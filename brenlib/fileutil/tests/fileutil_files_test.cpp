// The file utilities on real files under Wine, in a directory the test makes and removes.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/fileutil/tests/temp_directory.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"
#include "tests/support/handles.h"

#include <gtest/gtest.h>

#include <direct.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using fileutiltest::Exists;
using fileutiltest::ReadFile;
using fileutiltest::TempDirectory;
using fileutiltest::WriteFile;

// Every test built on this fixture also checks for leaked handles: the count is taken at the end
// of SetUp, once the directory exists, and must be the same in TearDown. A test therefore has to
// close whatever it opens before its body ends.
class Files : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Made());
        // GoogleTest's per-thread trace opens a handle of its own on first use.
        { SCOPED_TRACE("first use"); }
        handles = bltest::OpenHandleCount();
    }
    // Runs before dir is destroyed, so the directory is still there for both counts.
    void TearDown() override { EXPECT_EQ(handles, bltest::OpenHandleCount()); }

    TempDirectory dir;
    DWORD handles = 0;
};

std::string WorkingDirectory() {
    char path[MAX_PATH];
    return _getcwd(path, sizeof path) != nullptr ? path : "<unreadable>";
}

// ---- Directories ----

TEST_F(Files, EnsureDirectory) {
    ASSERT_TRUE(WriteFile(dir / "file", "x"));
    struct Row {
        std::string path;
        BLStatus status;
    };
    // The rows run in order and share one directory: the first creates "new" and the next two find
    // it there.
    const Row rows[] = {
        {dir / "new", BLS_OK},
        {dir / "new", BLS_OK},   // already there
        {dir / "new\\", BLS_OK}, // the same, spelt with a trailing backslash
        {dir.Path(), BLS_OK},
        {dir / "file", BLS_FAILED},       // a file is in the way
        {dir / "no\\deeper", BLS_FAILED}, // one level only
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, BLEnsureDirectory(row.path.c_str())) << row.path;
    }
    EXPECT_TRUE(GetFileAttributesA((dir / "new").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // The refused two-level path must not leave its first level behind.
    EXPECT_FALSE(Exists(dir / "no"));
    EXPECT_EQ(BLS_FAILED, BLEnsureDirectory(nullptr));
}

TEST_F(Files, DirectoryRemoval) {
    ASSERT_TRUE(CreateDirectoryA((dir / "empty").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir / "full").c_str(), nullptr));
    ASSERT_TRUE(WriteFile(dir / "full\\f", "x"));
    ASSERT_TRUE(WriteFile(dir / "file", "x"));
    struct Row {
        std::string path;
        BLStatus status;
    };
    // Order matters here: the first row removes "empty", so the same path is not found in the
    // second.
    const Row rows[] = {
        {dir / "empty", BLS_OK},       {dir / "empty", BLS_NOT_FOUND},
        {dir / "full", BLS_BAD_STATE}, {dir / "missing\\deeper", BLS_NOT_FOUND},
        {dir / "file", BLS_FAILED},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, BLRemoveDirectory(row.path.c_str())) << row.path;
    }
    // The refused removal of "full" must not have deleted what is in it.
    EXPECT_TRUE(Exists(dir / "full\\f"));
    EXPECT_EQ(BLS_FAILED, BLRemoveDirectory(nullptr));
}

// ---- Sizes, bits, deletion, status ----

TEST_F(Files, FileSize) {
    const size_t sizes[] = {0, 5, 70000};
    for (size_t bytes : sizes) {
        ASSERT_TRUE(WriteFile(dir / "f", std::string(bytes, '\n'))); // text-mode bytes, binary read
        // A value that no row expects, so a call that leaves size unwritten is noticed. The
        // failing calls below must overwrite it with 0.
        uint32_t size = 12345;
        EXPECT_EQ(BLS_OK, BLFileSize((dir / "f").c_str(), &size));
        EXPECT_EQ(bytes, size);
    }
    uint32_t size = 12345;
    EXPECT_EQ(BLS_FAILED, BLFileSize((dir / "missing").c_str(), &size));
    EXPECT_EQ(0u, size);
    size = 12345;
    EXPECT_EQ(BLS_FAILED, BLFileSize(dir.Path().c_str(), &size)); // a directory
    EXPECT_EQ(0u, size);
    EXPECT_EQ(BLS_FAILED, BLFileSize((dir / "f").c_str(), nullptr));
}

TEST_F(Files, StreamSizeKeepsThePosition) {
    ASSERT_TRUE(WriteFile(dir / "f", "0123456789"));
    FILE* stream = fopen((dir / "f").c_str(), "rb");
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(0, fseek(stream, 3, SEEK_SET));
    EXPECT_EQ(10, BLStreamSize(stream));
    EXPECT_EQ(3, ftell(stream));
    // Reading on gives the byte at offset 3, so the stream itself, not only the reported position,
    // is back where it was.
    EXPECT_EQ('3', fgetc(stream));
    fclose(stream);
    EXPECT_EQ(-1, BLStreamSize(nullptr));
}

TEST_F(Files, ModeDeleteAndStatus) {
    ASSERT_TRUE(WriteFile(dir / "f", "abc"));
    // A newly written file has all the bits of the mask, so the default of 0 cannot be mistaken
    // for the answer.
    EXPECT_EQ(BL_FILE_MODE_MASK, BLFileMode((dir / "f").c_str(), 0));
    EXPECT_EQ(0x1234u, BLFileMode((dir / "missing").c_str(), 0x1234)); // unmasked default
    EXPECT_EQ(0x1234u, BLFileMode(nullptr, 0x1234));

    struct stat status = {};
    EXPECT_EQ(0, BLFileStatus(&status, 0xDEADBEEF, (dir / "f").c_str()));
    EXPECT_EQ(3, status.st_size);
    EXPECT_EQ(-1, BLFileStatus(&status, 0, (dir / "missing").c_str()));
    EXPECT_EQ(-1, BLFileStatus(nullptr, 0, (dir / "f").c_str()));

    EXPECT_EQ(BLS_OK, BLDeleteFile((dir / "f").c_str()));
    EXPECT_FALSE(Exists(dir / "f"));
    EXPECT_EQ(BLS_FAILED, BLDeleteFile((dir / "f").c_str()));
    EXPECT_EQ(BLS_FAILED, BLDeleteFile(nullptr));
}

// ---- Replacing a file ----

// One chosen call of the service's rename, delete or permission change made to fail.
using FailingRename = bltest::FailingCall<BLFileUtilOs, &BLFileUtilOsCalls::renameFile>;
using FailingDelete = bltest::FailingCall<BLFileUtilOs, &BLFileUtilOsCalls::deleteFile>;
using FailingSetMode = bltest::FailingCall<BLFileUtilOs, &BLFileUtilOsCalls::setMode>;

// Adds three names in the test's directory. backup has to be the name BLBackupName derives from
// path: everything up to and including the last ".", then "bak", so cfg.ini gives cfg.bak. If path
// changes, backup must change with it, or State would look at the wrong file.
class Replace : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        path = dir / "cfg.ini";
        backup = dir / "cfg.bak";
        fresh = dir / "cfg.new";
    }
    // All three names are cleared first because the rows of a table reuse them, and a cfg.bak left
    // by one row would block the replacement in the next. The deletions are unchecked, since a
    // name may well be absent.
    void Lay(bool withOld, bool withNew, bool withBackup) {
        DeleteFileA(path.c_str());
        DeleteFileA(fresh.c_str());
        DeleteFileA(backup.c_str());
        if (withOld) {
            ASSERT_TRUE(WriteFile(path, "old"));
        }
        if (withNew) {
            ASSERT_TRUE(WriteFile(fresh, "new"));
        }
        if (withBackup) {
            ASSERT_TRUE(WriteFile(backup, "stale"));
        }
    }
    // The contents of the file, the backup and the new file.
    std::string State() const {
        return ReadFile(path) + "|" + ReadFile(backup) + "|" + ReadFile(fresh);
    }

    std::string path, backup, fresh;
};

TEST_F(Replace, Outcomes) {
    struct Row {
        const char* what;
        bool old, fresh, backup;
        BLStatus status;
        const char* state; // file|backup|new file
    };
    // The statuses tell which rename failed. A stale backup or a missing old file stops the first
    // one, path to backup, and gives BLS_FAILED with nothing moved. A missing new file stops only
    // the second, when the old content has already moved, and gives BLS_EXISTS.
    const Row rows[] = {
        {"replaced", true, true, false, BLS_OK, "new|<missing>|<missing>"},
        {"stale backup: nothing changes", true, true, true, BLS_FAILED, "old|stale|new"},
        {"no file to replace", false, true, false, BLS_FAILED, "<missing>|<missing>|new"},
        {"no new file: the old content under the backup name", true, false, false, BLS_EXISTS,
         "<missing>|old|<missing>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Lay(row.old, row.fresh, row.backup);
        EXPECT_EQ(row.status, BLReplaceFile(path.c_str(), fresh.c_str()));
        EXPECT_EQ(row.state, State());
    }
    EXPECT_EQ(BLS_INVALID_PARAM, BLReplaceFile(nullptr, fresh.c_str()));
    EXPECT_EQ(BLS_INVALID_PARAM, BLReplaceFile(path.c_str(), nullptr));
}

// Whichever step fails, the old content is still on disk, under one of the two names.
TEST_F(Replace, InjectedFailuresNeverLoseTheOldContent) {
    struct Row {
        const char* what;
        // Arms the failure of one service call; nth counts the calls of that function from 1.
        void (*arm)(bltest::Seams& seams, int nth, int32_t failure);
        int failing;
        BLStatus status;
        const char* state;
    };
    // ReplaceThrough renames twice, so failing call 1 is path to backup and call 2 is the new file
    // to path. A failed setMode still gives BLS_OK because its result is ignored.
    const Row rows[] = {
        {"moving the file aside", FailingRename::Arm, 1, BLS_FAILED, "old|<missing>|new"},
        {"moving the new file in", FailingRename::Arm, 2, BLS_EXISTS, "<missing>|old|new"},
        {"deleting the backup", FailingDelete::Arm, 1, BLS_REMOVE_FAILED, "new|old|<missing>"},
        {"restoring the bits", FailingSetMode::Arm, 1, BLS_OK, "new|<missing>|<missing>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Lay(true, true, false);
        {
            // The seams live only in this block, so State and the next row's Lay run with the real
            // calls again.
            bltest::Seams seams;
            // Any nonzero result counts as failure in ReplaceThrough; -1 will do.
            row.arm(seams, row.failing, -1);
            EXPECT_EQ(row.status, BLReplaceFile(path.c_str(), fresh.c_str()));
        }
        EXPECT_EQ(row.state, State());
    }
}

// A backup left behind blocks the next replacement until it is removed.
TEST_F(Replace, StaleBackupBlocksUntilRemoved) {
    Lay(true, true, false);
    {
        bltest::Seams seams;
        FailingDelete::Arm(seams, 1, -1);
        EXPECT_EQ(BLS_REMOVE_FAILED, BLReplaceFile(path.c_str(), fresh.c_str()));
    }
    // The first replacement already moved the new file into place and failed only at the deletion,
    // so another one is needed here.
    ASSERT_TRUE(WriteFile(fresh, "newer"));
    // cfg.bak still exists, so the first rename is refused and cfg.ini keeps "new".
    EXPECT_EQ(BLS_FAILED, BLReplaceFile(path.c_str(), fresh.c_str()));
    EXPECT_EQ(BLS_OK, BLDeleteFile(backup.c_str()));
    EXPECT_EQ(BLS_OK, BLReplaceFile(path.c_str(), fresh.c_str()));
    EXPECT_EQ("newer|<missing>|<missing>", State());
}

TEST_F(Replace, AllocationFailure) {
    // One allocation can fail: the backup name. It is made before the first rename, so the files
    // must be exactly as laid. They are laid again on each run because a successful run consumes
    // the new file.
    EXPECT_EQ(1u, bltest::ForEachAllocationFailure(
                      [&] {
                          Lay(true, true, false);
                          const BLStatus status = BLReplaceFile(path.c_str(), fresh.c_str());
                          if (status == BLS_NO_RESOURCE) {
                              EXPECT_EQ("old|<missing>|new", State());
                          }
                          return status == BLS_OK;
                      },
                      [] {}));
}

// ---- Temporary names ----

TEST_F(Files, TempNamesAreFreeInTheDirectory) {
    const std::string before = WorkingDirectory();
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char name[BL_TEMP_NAME_SIZE];
        // Going in, size is the room in name; on success it comes back as the length with the
        // terminator.
        uint32_t size = sizeof name;
        ASSERT_EQ(BLS_OK, BLTempName(dir.Path().c_str(), name, &size));
        EXPECT_EQ(strlen(name) + 1, size);
        EXPECT_LT(strlen(name), BL_TEMP_NAME_SIZE);
        // Only the final component is handed out, never a path.
        EXPECT_EQ(nullptr, strchr(name, '\\'));
        EXPECT_FALSE(Exists(dir / name));
        EXPECT_TRUE(seen.insert(name).second) << name;
        // Taking each name shows the next one is free of it too.
        ASSERT_TRUE(WriteFile(dir / name, "t"));
    }
    EXPECT_EQ(before, WorkingDirectory());
}

TEST_F(Files, TempNameRefusals) {
    const std::string before = WorkingDirectory();
    char name[32] = "#";
    // One byte less than BL_TEMP_NAME_SIZE. The refusal reports the 14 bytes needed and leaves
    // name untouched, which the "#" shows.
    uint32_t size = 13;
    EXPECT_EQ(BLS_BUFFER_TOO_SMALL, BLTempName(dir.Path().c_str(), name, &size));
    EXPECT_EQ(14u, size);
    EXPECT_STREQ("#", name);
    size = sizeof name;
    EXPECT_EQ(BLS_NOT_FOUND, BLTempName((dir / "missing").c_str(), name, &size));
    EXPECT_EQ(before, WorkingDirectory());
}

TEST_F(Files, TempNameAllocationFailures) {
    const std::string before = WorkingDirectory();
    bltest::ForEachAllocationFailure(
        [&] {
            char name[BL_TEMP_NAME_SIZE];
            uint32_t size = sizeof name;
            const BLStatus status = BLTempName(dir.Path().c_str(), name, &size);
            // An allocation that fails, here or in the runtime's generator (ENOMEM), must surface
            // as BLS_NO_RESOURCE and not as a name clash.
            EXPECT_TRUE(status == BLS_OK || status == BLS_NO_RESOURCE);
            EXPECT_EQ(before, WorkingDirectory());
            return status == BLS_OK;
        },
        [] {});
}

// ---- File watch ----

// Rewrites the file until the file system shows a new modification time (its times have a
// resolution of seconds), for at most five seconds.
bool RewriteUntilTimeMoves(const std::string& path, int64_t seen) {
    for (int tries = 0; tries < 50; ++tries) {
        // The wait comes before the write: a write made at once would probably fall in the same
        // second and leave the time as it was.
        Sleep(100);
        if (!WriteFile(path, "changed")) {
            return false;
        }
        struct stat status = {};
        if (stat(path.c_str(), &status) == 0 && status.st_mtime != seen) {
            return true;
        }
    }
    return false;
}

TEST_F(Files, WatchSeesRealChanges) {
    const std::string path = dir / "watched";
    // A file that cannot be examined gets no watch, so the file must exist before the open below.
    EXPECT_EQ(nullptr, BLFileWatchOpen(path.c_str()));
    EXPECT_EQ(nullptr, BLFileWatchOpen(nullptr));
    ASSERT_TRUE(WriteFile(path, "first"));
    FileWatch* watch = BLFileWatchOpen(path.c_str());
    ASSERT_NE(nullptr, watch);
    EXPECT_EQ(path, watch->path);
    EXPECT_EQ(0, BLFileWatchChanged(watch));

    // The time the watch holds is the one to move away from; a rewrite within the same second
    // would not count as a change.
    ASSERT_TRUE(RewriteUntilTimeMoves(path, watch->modified));
    EXPECT_EQ(1, BLFileWatchChanged(watch));
    // Without that, one change would be reported on every call.
    EXPECT_EQ(0, BLFileWatchChanged(watch)); // the new time is remembered

    // An older time is a change too.
    HANDLE file =
        CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME old = {0xD53E8000u, 0x019DB1DEu}; // 2000-01-01
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
    // Closed before the test ends, since TearDown compares handle counts.
    CloseHandle(file);
    EXPECT_EQ(1, BLFileWatchChanged(watch));

    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_EQ(0, BLFileWatchChanged(watch)); // cannot be examined
    BLFileWatchClose(watch);
    BLFileWatchClose(nullptr);
    EXPECT_EQ(0, BLFileWatchChanged(nullptr));
}

TEST_F(Files, WatchAllocationFailures) {
    ASSERT_TRUE(WriteFile(dir / "watched", "x"));
    FileWatch* watch = nullptr;
    // Two allocations can fail before an open succeeds. Both lambdas share watch, so the second
    // can close what the first opened.
    EXPECT_EQ(2u,
              bltest::ForEachAllocationFailure(
                  [&] { return (watch = BLFileWatchOpen((dir / "watched").c_str())) != nullptr; },
                  [&] { BLFileWatchClose(watch); }));
}

// ---- The text formats from real files ----

// Read as bytes: CR LF and LF both end a line, and a Ctrl-Z is data, not the end of the file.
TEST_F(Files, KeyFileAsBytes) {
    const std::string path = dir / "keys.txt";
    ASSERT_TRUE(WriteFile(path, "  # port=1\r\nport =2\r\nport= 3 \r\nname=a b\r\n"
                                "z=a\x1a"
                                "b\nafter=1"));
    struct Row {
        const char* key;
        const char* defaultValue;
        const char* value;
    };
    const Row rows[] = {
        {"port", nullptr, "3"},
        {"port ", nullptr, "2"},
        {"name", nullptr, "a b"},
        {"none", "d", "d"},
        {"none", nullptr, nullptr},
        {"z", nullptr,
         "a\x1a"
         "b"},
        {"after", nullptr, "1"},
    };
    for (const Row& row : rows) {
        // The caller owns the value, whether it came from the file or is a copy of the default.
        char* value = BLKeyFileValue(path.c_str(), row.key, row.defaultValue);
        EXPECT_STREQ(row.value, value) << row.key;
        BLMemFree(value);
    }
    // A file that cannot be opened is treated like a missing key: the default is answered.
    char* value = BLKeyFileValue((dir / "missing").c_str(), "port", "9");
    EXPECT_STREQ("9", value);
    BLMemFree(value);
}

TEST_F(Files, DeviceTableFromFile) {
    const std::string path = dir / "devices.txt";
    // The first line is a comment holding a Ctrl-Z; were that taken as the end of the file, none
    // of the names below would be found.
    ASSERT_TRUE(WriteFile(path, "; table \x1a\r\nV\t0ABC\tVendor\r\nD\t0123\tDev\r\n"
                                "O\t0DEF\tOem\r\nS\t0001\tSub\r\nO\t0DEF\tOem\r\n"));
    char vendor[16];
    char device[16];
    uint32_t vendorSize = sizeof vendor;
    uint32_t deviceSize = sizeof device;
    EXPECT_EQ(BLS_OK, BLLookupDeviceNames(0x0ABC, 0x0123, 0x0DEF, 0x0001, path.c_str(), vendor,
                                          &vendorSize, device, &deviceSize));
    EXPECT_STREQ("Vendor", vendor);
    // The O and S lines give the more specific name, which wins over "Dev" from the D line. The
    // size is 3, without the terminator, unlike the size from BLTempName.
    EXPECT_STREQ("Sub", device);
    EXPECT_EQ(3u, deviceSize);
    // The first call overwrote both sizes with name lengths, so the capacities are set again; the
    // two buffers are equally large.
    vendorSize = deviceSize = sizeof vendor;
    EXPECT_EQ(BLS_CREATE_FAILED, BLLookupDeviceNames(1, 2, 3, 4, (dir / "missing").c_str(), vendor,
                                                     &vendorSize, device, &deviceSize));
}

} // namespace

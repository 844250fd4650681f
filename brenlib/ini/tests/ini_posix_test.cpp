// The whole service natively, under the sanitizers, on real files: the file utilities' calls are
// pointed at the host's file system for the test (a "\" in a path stands for "/"), so the text,
// typed and convenience layers run end to end, with every allocation made to fail in turn.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_os.h"
#include "brenlib/ini/blini.h"
#include "tests/support/fault_injection.h"
#include "tests/support/seams.h"

namespace {

std::string Posix(const char* path) {
    std::string converted(path);
    for (char& c : converted) {
        c = c == '\\' ? '/' : c;
    }
    return converted;
}

FILE* OpenStream(const char* path, const char* mode) {
    return fopen(Posix(path).c_str(), mode);
}
int32_t CloseStream(FILE* stream) {
    return fclose(stream);
}
int32_t FileStatus(const char* path, struct stat* status) {
    return stat(Posix(path).c_str(), status);
}
int32_t SetMode(const char* path, uint32_t mode) {
    // The mask keeps just the owner's read and write bits, so a mode of 0666 is applied as 0600.
    return chmod(Posix(path).c_str(), mode & (S_IRUSR | S_IWUSR));
}
int32_t RenameFile(const char* from, const char* to) {
    struct stat status {};
    // POSIX rename replaces an existing target without an error, so the target is looked up first
    // and the call refused.
    if (stat(Posix(to).c_str(), &status) == 0) {
        return -1; // as on Windows: an existing target makes a rename fail
    }
    return rename(Posix(from).c_str(), Posix(to).c_str());
}
int32_t DeleteFile(const char* path) {
    return unlink(Posix(path).c_str());
}
int32_t CreateDirectory(const char* path) {
    return mkdir(Posix(path).c_str(), 0700);
}
int32_t IsDirectory(const char* path) {
    struct stat status {};
    // When stat fails the mode is not looked at, so a missing path counts as no directory.
    return stat(Posix(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
BLStatus RemoveDirectory(const char* path) {
    return rmdir(Posix(path).c_str()) == 0 ? BLS_OK : BLS_FAILED;
}
int32_t UniqueName(char* out, uint32_t capacity) {
    // The counter lives as long as the process, so names do not repeat between tests: "\t1.", then
    // "\t2.". The leading backslash is a path separator, which Posix turns into "/".
    static int counter = 0;
    snprintf(out, capacity, "\\t%d.", ++counter);
    return 0;
}

class IniPosix : public ::testing::Test {
protected:
    IniPosix() {
        // The entries are matched to the struct's fields by position. DeleteFile, CreateDirectory
        // and IsDirectory have the same signature, so swapping them would still compile and would
        // run the wrong call.
        seams_.Replace(BLFileUtilOs(), BLFileUtilOsCalls{
                                           OpenStream,
                                           CloseStream,
                                           FileStatus,
                                           SetMode,
                                           RenameFile,
                                           DeleteFile,
                                           CreateDirectory,
                                           IsDirectory,
                                           RemoveDirectory,
                                           UniqueName,
                                       });
        char pattern[] = "/tmp/ini_posix_XXXXXX";
        // mkdtemp writes the chosen name over the X's, which is why the pattern is a writable
        // array and not a string literal.
        dir_ = mkdtemp(pattern);
        // Joined with a backslash, so the test's own direct file calls must also go through Posix
        // to reach the same file.
        path_ = dir_ + "\\a.ini";
    }
    ~IniPosix() override {
        // The file goes first, because rmdir removes only an empty directory. A test that left no
        // file just makes unlink fail, which is ignored.
        unlink(Posix(path_.c_str()).c_str());
        rmdir(dir_.c_str());
    }

    // Reads the bytes directly from the host, not through the service, so a fault in the service's
    // reader cannot hide one in its writer. "<missing>" tells a file that cannot be opened from an
    // empty one, which gives "".
    std::string Content() const {
        FILE* file = fopen(Posix(path_.c_str()).c_str(), "rb");
        if (file == nullptr) {
            return "<missing>";
        }
        std::string text;
        // An int, so that a byte 0xFF in the file is not taken for EOF.
        int c = 0;
        while ((c = fgetc(file)) != EOF) {
            text += static_cast<char>(c);
        }
        fclose(file);
        return text;
    }
    // The size counts the terminator, so "V" is passed with size 2. A null value goes with size 0
    // and asks for a deletion: of the key, or of the whole section when the key is null too.
    BLStatus Set(const char* section, const char* key, const char* value) {
        return BLIniWrite(section, key, value, value ? (uint32_t)strlen(value) + 1 : 0,
                          path_.c_str(), 1);
    }
    // No temporary or backup file is left beside the file.
    bool NothingElseInTheDirectory() const {
        DIR* directory = opendir(dir_.c_str());
        int others = 0;
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            // Each unexpected name adds 1. The INI file itself is allowed but not required.
            others += name != "." && name != ".." && name != "a.ini";
        }
        closedir(directory);
        return others == 0;
    }

    bltest::Seams seams_;
    std::string dir_;
    std::string path_;
};

// Each step works on the file the step before it left, so the rows cannot be reordered or removed
// alone.
TEST_F(IniPosix, TextLayerEndToEnd) {
    // Deleting a missing key from an existing section succeeds and changes nothing, while deleting
    // from a missing section, or from a file not yet there, is BLS_BAD_VALUE. A new section is set
    // off by a blank line, and a new key goes after the section's last key, before that blank
    // line.
    struct Step {
        const char* section;
        const char* key;
        const char* value;
        BLStatus status;
        const char* content;
    } const steps[] = {
        {"S", "K", nullptr, BLS_BAD_VALUE, "<missing>"},
        {"S", "K", "V", BLS_OK, "[S]\nK=V\n"},
        {"T", "K", "W", BLS_OK, "[S]\nK=V\n\n[T]\nK=W\n"},
        {"S", "L", "2", BLS_OK, "[S]\nK=V\nL=2\n\n[T]\nK=W\n"},
        {"S", "K", "X", BLS_OK, "[S]\nK=X\nL=2\n\n[T]\nK=W\n"},
        {"S", "K", nullptr, BLS_OK, "[S]\nL=2\n\n[T]\nK=W\n"},
        {"S", "none", nullptr, BLS_OK, "[S]\nL=2\n\n[T]\nK=W\n"},
        {"S", nullptr, nullptr, BLS_OK, "[T]\nK=W\n"},
        {"U", nullptr, nullptr, BLS_BAD_VALUE, "[T]\nK=W\n"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.status, Set(step.section, step.key, step.value))
            << step.section << " " << (step.key ? step.key : "-");
        EXPECT_EQ(step.content, Content()) << step.section << " " << (step.key ? step.key : "-");
    }
    char out[16];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_OK, BLIniRead("T", "K", out, &size, nullptr, 0, path_.c_str(), 1));
    EXPECT_STREQ("W", out);
    EXPECT_TRUE(NothingElseInTheDirectory());
}

TEST_F(IniPosix, TypedAndConvenienceLayers) {
    // Too large for 32 bits, so a conversion that narrowed the value would show.
    const int64_t i64 = -1234567890123;
    const uint16_t wide[] = {'h', 'i', 0};
    ASSERT_EQ(BLS_OK, BLIniSetInt64("s", "i", &i64, 8, path_.c_str(), 1));
    ASSERT_EQ(BLS_OK, BLIniSetWide("s", "w", wide, 6, path_.c_str(), 1));
    ASSERT_EQ(BLS_OK, Set("s", "f", "b,a"));
    int64_t readBack = 0;
    uint32_t size = 8;
    EXPECT_EQ(BLS_OK, BLIniGetInt64("s", "i", &readBack, &size, nullptr, 0, path_.c_str(), 1));
    EXPECT_EQ(i64, readBack);
    uint16_t wideBack[4] = {};
    // The capacity goes in as 8 bytes and the stored length comes back: two characters and the
    // terminator, 6 bytes.
    size = sizeof wideBack;
    EXPECT_EQ(BLS_OK, BLIniGetWide("s", "w", wideBack, &size, nullptr, 0, path_.c_str(), 1));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0, memcmp(wide, wideBack, 6));
    const IniChoice table[] = {{"none", 0, 0}, {"a", 1, 0}, {"b", 2, 0}};
    // The stored list names "b" (2) and "a" (1), in another order than the table, and the result
    // is 3.
    EXPECT_EQ(3u, BLIniGetChoice("s", "f", table, 3, 1, path_.c_str(), 1));
    EXPECT_EQ("[s]\ni=-1234567890123\nw=0x68,0x00,0x69,0x00,0x00,0x00\nf=b,a\n", Content());
}

TEST_F(IniPosix, AllocationFailuresLeaveTheFileAsItWas) {
    const std::string before = "[s]\na=1\n; c\n\n[t]\nb=2\n";
    // The comment and the blank line are there to show that a failed write keeps them too, and
    // where a successful one puts the new key.
    const auto reset = [&] {
        FILE* file = fopen(Posix(path_.c_str()).c_str(), "wb");
        fputs(before.c_str(), file);
        fclose(file);
    };
    reset();
    const uint8_t bytes[] = {1, 2};
    bltest::ForEachAllocationFailure(
        [&] {
            // A failed attempt must leave the old bytes whole and returns false; the attempt that
            // gets through returns true after checking the new content, where the key stands after
            // a=1 and before the comment.
            const BLStatus status = BLIniSetBinary("s", "k", bytes, 2, path_.c_str(), 1);
            if (status != BLS_OK) {
                EXPECT_EQ(before, Content());
                return false;
            }
            EXPECT_EQ("[s]\na=1\nk=0x01,0x02\n; c\n\n[t]\nb=2\n", Content());
            return true;
        },
        reset);
    bltest::ForEachAllocationFailure(
        [&] {
            uint32_t size = 0;
            char* value = BLIniGetStringAlloc("t", "b", nullptr, &size, path_.c_str(), 1);
            // The null check comes before strcmp, since a failed allocation gives no string. The
            // size is 2 because it counts the terminator of "2".
            const bool ok = value != nullptr && strcmp(value, "2") == 0 && size == 2;
            BLMemFree(value);
            return ok;
        },
        [] {});
    EXPECT_TRUE(NothingElseInTheDirectory());
}

} // namespace

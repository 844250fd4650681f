// Read-only files, run as an unprivileged user: Wine lets root write to them anyway.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/tests/temp_directory.h"

#include <gtest/gtest.h>

#include <io.h>
#include <sys/stat.h>

#include <string>

namespace {

using fileutiltest::Exists;
using fileutiltest::ReadFile;
using fileutiltest::TempDirectory;
using fileutiltest::WriteFile;

bool MakeReadOnly(const std::string& path) {
    return _chmod(path.c_str(), _S_IREAD) == 0;
}

bool Writable(const std::string& path) {
    FILE* file = fopen(path.c_str(), "ab");
    if (file != nullptr) {
        fclose(file);
    }
    return file != nullptr;
}

class ReadOnly : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Made());
        path = dir / "cfg.ini";
        fresh = dir / "cfg.new";
        ASSERT_TRUE(WriteFile(path, "old"));
        ASSERT_TRUE(MakeReadOnly(path));
        // Without this the run is not unprivileged, and nothing below would show anything.
        ASSERT_FALSE(Writable(path));
    }

    TempDirectory dir;
    std::string path, fresh;
};

TEST_F(ReadOnly, ModeBits) {
    EXPECT_EQ(BL_FILE_MODE_READ, BLFileMode(path.c_str(), 0));
    ASSERT_TRUE(WriteFile(fresh, "x"));
    EXPECT_EQ(BL_FILE_MODE_MASK, BLFileMode(fresh.c_str(), 0));
}

// A plain delete refuses a read-only file, as on Windows.
TEST_F(ReadOnly, DeleteRefused) {
    EXPECT_EQ(BLS_FAILED, BLDeleteFile(path.c_str()));
    EXPECT_EQ("old", ReadFile(path));
}

// The replacement stays read-only and leaves no backup behind, so the next one works too.
TEST_F(ReadOnly, ReplacementKeepsTheBitsAndLeavesNoBackup) {
    for (const char* content : {"new", "newer"}) {
        ASSERT_TRUE(WriteFile(fresh, content));
        EXPECT_EQ(BLS_OK, BLReplaceFile(path.c_str(), fresh.c_str()));
        EXPECT_EQ(content, ReadFile(path));
        EXPECT_FALSE(Exists(dir / "cfg.bak"));
        EXPECT_EQ(BL_FILE_MODE_READ, BLFileMode(path.c_str(), 0));
        EXPECT_FALSE(Writable(path));
    }
}

} // namespace

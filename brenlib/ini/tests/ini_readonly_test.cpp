// Permission bits under Wine as an ordinary user (as root a read-only file can still be opened
// for writing): a rewrite keeps a read-only file read-only, and a new section cannot be appended
// to it.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/ini/blini.h"
#include "brenlib/ini/tests/ini_files.h"

namespace {

using initest::ReadBytes;
using initest::TempDirectory;

TEST(IniReadOnly, RewriteKeepsTheBitsAndAppendingIsRefused) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    ASSERT_EQ(BLS_OK, BLIniWrite("s", "k", "1", 2, path.c_str(), 1));
    ASSERT_EQ(0, _chmod(path.c_str(), _S_IREAD));
    ASSERT_EQ(BL_FILE_MODE_READ, BLFileMode(path.c_str(), 0) & BL_FILE_MODE_MASK);

    EXPECT_EQ(BLS_CREATE_FAILED, BLIniWrite("t", "k", "1", 2, path.c_str(), 1));
    EXPECT_EQ("[s]\r\nk=1\r\n", ReadBytes(path));

    EXPECT_EQ(BLS_OK, BLIniWrite("s", "k", "2", 2, path.c_str(), 1));
    EXPECT_EQ("[s]\r\nk=2\r\n", ReadBytes(path));
    EXPECT_EQ(BL_FILE_MODE_READ, BLFileMode(path.c_str(), 0) & BL_FILE_MODE_MASK);
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
}

} // namespace

// Permission bits under Wine as an ordinary user (as root a read-only file can still be opened
// for writing): a read-only file is refused as Windows' own profile functions refuse it, since a
// rename would go around the attribute, and stays byte for byte as it was.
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

TEST(IniReadOnly, AReadOnlyFileIsRefusedAndUnchanged) {
    TempDirectory dir;
    const std::string path = dir.File("a.ini");
    ASSERT_EQ(BLS_OK, BLIniWrite("s", "k", "1", 2, path.c_str(), 1));
    ASSERT_EQ(0, _chmod(path.c_str(), _S_IREAD));
    ASSERT_EQ(BL_FILE_MODE_READ, BLFileMode(path.c_str(), 0) & BL_FILE_MODE_MASK);

    // The peer: Windows' own function refuses the file with access denied.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", path.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());

    const struct {
        const char* section;
        const char* key;
        const char* value;
    } writes[] = {{"t", "k", "1"}, {"s", "k", "2"}, {"s", "k", nullptr}, {"s", nullptr, nullptr}};
    for (const auto& write : writes) {
        const uint32_t size = write.value != nullptr ? 2 : 0;
        EXPECT_EQ(BLS_CREATE_FAILED,
                  BLIniWrite(write.section, write.key, write.value, size, path.c_str(), 1));
        EXPECT_EQ("[s]\r\nk=1\r\n", ReadBytes(path));
    }
    char out[4];
    uint32_t size = sizeof out;
    EXPECT_EQ(BLS_OK, BLIniRead("s", "k", out, &size, nullptr, 0, path.c_str(), 1));
    EXPECT_EQ(BL_FILE_MODE_READ, BLFileMode(path.c_str(), 0) & BL_FILE_MODE_MASK);
    EXPECT_EQ(std::vector<std::string>{"a.ini"}, dir.Names());
}

} // namespace

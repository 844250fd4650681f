// Runs as an unprivileged Unix user: a read-only file cannot be opened for writing, as on
// Windows. (Wine running as root would open it.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

TEST(UnprivilegedTest, AReadOnlyFileRefusesWriting) {
    wchar_t dir[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
    const std::wstring path =
        std::wstring(dir) + L"bl-readonly-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

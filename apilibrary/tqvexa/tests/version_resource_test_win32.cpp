// The version resource that packaging/ links into tqvexa32.dll, as Windows reports it.
#include "apilibrary/tqvexa/tests/dll_fixture.h"

#include <windows.h>

namespace tqvtest {
namespace {

TEST(VersionResourceTest, TheDllSaysFiveNinetyThree) {
    const std::wstring path = ProgramDirectory() + L"tqvexa32.dll";
    DWORD ignored = 0;
    // A size of 0 means the file or its version resource could not be read.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(0u, size);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The returned pointer points into data, so data must outlive both fixed and text.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word holds the major number and the low word the minor one, so 5.93 is stored as
    // 0x0005005D.
    EXPECT_EQ(5u, HIWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(93u, LOWORD(fixed->dwFileVersionMS));
    wchar_t* text = nullptr;
    // The string is looked up under its language and code page, so the resource must use this same
    // table name.
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(std::wstring(L"5.93"), std::wstring(text));
}

} // namespace
} // namespace tqvtest

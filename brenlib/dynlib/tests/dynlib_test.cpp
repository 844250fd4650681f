// Loaded libraries over real DLLs.
#include "brenlib/core/memory_seam.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/dynlib/tests/test_module.h"
#include "tests/support/fault_injection.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using dyntest::Loaded;
using dyntest::ModulePath;

TEST(LibraryTest, LoadResolveReleaseFree) {
    BLLibrary* library = BLLibraryLoad(ModulePath().c_str());
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(BL_KIND_LIBRARY, library->kind);
    // Compares the text: the record holds its own copy of the name.
    EXPECT_EQ(ModulePath(), library->name);
    EXPECT_TRUE(Loaded());
    EXPECT_NE(nullptr, BLLibraryGetSymbol(library, "TQVBASHostInfoEx"));
    EXPECT_EQ(nullptr, BLLibraryGetSymbol(library, "TQVRBQ2Command")) << "not exported";
    EXPECT_EQ(nullptr, BLLibraryGetSymbol(library, nullptr));
    EXPECT_EQ(GetModuleHandleW(L"tqvbas32.dll"), BLLibraryModule(library));
    // Releasing a symbol checks the record and that a name is given, not whether the name was ever
    // resolved.
    EXPECT_EQ(BLS_OK, BLLibraryReleaseSymbol(library, "anything at all"));
    EXPECT_EQ(BLS_INVALID_PARAM, BLLibraryReleaseSymbol(library, nullptr));
    EXPECT_EQ(BLS_OK, BLLibraryFree(library));
    // The free dropped the one reference this test took.
    EXPECT_FALSE(Loaded());
}

TEST(LibraryTest, MissingLibrariesAndBadRecords) {
    const int32_t blocks = BLMemLiveBlocks();
    EXPECT_EQ(nullptr, BLLibraryLoad(nullptr));
    EXPECT_EQ(nullptr, BLLibraryLoad("no-such-library-here.dll"));
    EXPECT_EQ(nullptr, BLLibraryLoad("\xff\xfe.dll")) << "not UTF-8";
    // 300 units do not fit the 256-unit buffer, terminator included, so the load stops at the
    // conversion.
    EXPECT_EQ(nullptr, BLLibraryLoad(std::string(300, 'a').c_str())) << "longer than 255 units";
    // The missing library gets as far as allocating a record, which must be freed again when the
    // loader finds nothing.
    EXPECT_EQ(blocks, BLMemLiveBlocks());
    // One record has the wrong kind, the other the right kind but no module. Both are on the
    // stack, so they must be refused before anything tries to unload or free them.
    BLLibrary other = {BL_KIND_MUTEX, nullptr, nullptr};
    BLLibrary empty = {BL_KIND_LIBRARY, nullptr, nullptr};
    EXPECT_EQ(BLS_INVALID_PARAM, BLLibraryFree(nullptr));
    EXPECT_EQ(BLS_BAD_STATE, BLLibraryFree(&other));
    EXPECT_EQ(BLS_BAD_STATE, BLLibraryFree(&empty));
    EXPECT_EQ(BLS_BAD_STATE, BLLibraryReleaseSymbol(&other, "x"));
    EXPECT_EQ(BLS_INVALID_PARAM, BLLibraryReleaseSymbol(nullptr, "x"));
    EXPECT_EQ(nullptr, BLLibraryGetSymbol(&other, "x"));
    EXPECT_EQ(nullptr, BLLibraryGetSymbol(nullptr, "x"));
    EXPECT_EQ(nullptr, BLLibraryModule(&other));
    EXPECT_EQ(nullptr, BLLibraryModule(&empty));
    EXPECT_EQ(nullptr, BLLibraryModule(nullptr));
}

TEST(LibraryTest, AUtf8NameReachesTheLoaderAsUtf16) {
    const std::wstring dir = std::wstring(L"C:\\windows\\temp\\");
    // The process id keeps runs side by side from using the same file. The o with diaeresis is the
    // unit 00F6 here and the bytes C3 B6 in the UTF-8 name below.
    const std::wstring copy =
        dir + L"m\u00f6dul-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    const std::string module = ModulePath();
    // Widens byte by byte, which is right only for an ASCII path.
    const std::wstring source(module.begin(), module.end());
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
    // The literal is split because a hex escape takes in all hex digits that follow, and the d of
    // "dul" is one.
    const std::string utf8 = "C:\\windows\\temp\\m\xc3\xb6"
                             "dul-" +
                             std::to_string(GetCurrentProcessId()) + ".dll";
    BLLibrary* library = BLLibraryLoad(utf8.c_str());
    // An EXPECT, not an ASSERT, so that a failed load still reaches the deletion of the copy.
    EXPECT_NE(nullptr, library);
    if (library != nullptr) {
        // Must come before the deletion, as Windows does not delete a DLL that is still loaded.
        EXPECT_EQ(BLS_OK, BLLibraryFree(library));
    }
    DeleteFileW(copy.c_str());
}

TEST(LibraryTest, EveryAllocationFailureOfALoadLeavesNothing) {
    // Declared outside the callbacks, so the second can free what the first one loaded.
    BLLibrary* library = nullptr;
    bltest::ForEachAllocationFailure(
        [&] { return (library = BLLibraryLoad(ModulePath().c_str())) != nullptr; },
        [&] { BLLibraryFree(library); });
    EXPECT_FALSE(Loaded());
}

} // namespace

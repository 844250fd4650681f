// Loaded libraries and the library registry, over real DLLs.
#include "brenlib/core/blmem_test.h"
#include "brenlib/dynlib/bldynlib.h"
#include "tests/support/fault_injection.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ProgramDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of("\\/") + 1);
}

// A module of the test set, by full path; its base name is tqvbas32.dll.
std::string ModulePath() {
    return ProgramDirectory() + "modules\\full\\tqvbas32.dll";
}
bool Loaded() {
    return GetModuleHandleW(L"tqvbas32.dll") != nullptr;
}

TEST(LibraryTest, LoadResolveReleaseFree) {
    BLLibrary* library = BLLibraryLoad(ModulePath().c_str());
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(BL_KIND_LIBRARY, library->kind);
    EXPECT_EQ(ModulePath(), library->name);
    EXPECT_TRUE(Loaded());
    EXPECT_NE(nullptr, BLLibraryGetSymbol(library, "TQVBASHostInfoEx"));
    EXPECT_EQ(nullptr, BLLibraryGetSymbol(library, "TQVRBQ2Command")) << "not exported";
    EXPECT_EQ(nullptr, BLLibraryGetSymbol(library, nullptr));
    EXPECT_EQ(GetModuleHandleW(L"tqvbas32.dll"), BLLibraryModule(library));
    EXPECT_EQ(BLS_OK, BLLibraryReleaseSymbol(library, "anything at all"));
    EXPECT_EQ(BLS_INVALID_PARAM, BLLibraryReleaseSymbol(library, nullptr));
    EXPECT_EQ(BLS_OK, BLLibraryFree(library));
    EXPECT_FALSE(Loaded());
}

TEST(LibraryTest, MissingLibrariesAndBadRecords) {
    const int32_t blocks = BLMemLiveBlocks();
    EXPECT_EQ(nullptr, BLLibraryLoad(nullptr));
    EXPECT_EQ(nullptr, BLLibraryLoad("no-such-library-here.dll"));
    EXPECT_EQ(nullptr, BLLibraryLoad("\xff\xfe.dll")) << "not UTF-8";
    EXPECT_EQ(nullptr, BLLibraryLoad(std::string(300, 'a').c_str())) << "longer than 255 units";
    EXPECT_EQ(blocks, BLMemLiveBlocks());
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
    const std::wstring copy =
        dir + L"m\u00f6dul-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    const std::string module = ModulePath();
    const std::wstring source(module.begin(), module.end());
    ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
    const std::string utf8 = "C:\\windows\\temp\\m\xc3\xb6"
                             "dul-" +
                             std::to_string(GetCurrentProcessId()) + ".dll";
    BLLibrary* library = BLLibraryLoad(utf8.c_str());
    EXPECT_NE(nullptr, library);
    if (library != nullptr) {
        EXPECT_EQ(BLS_OK, BLLibraryFree(library));
    }
    DeleteFileW(copy.c_str());
}

TEST(LibraryTest, EveryAllocationFailureOfALoadLeavesNothing) {
    BLLibrary* library = nullptr;
    bltest::ForEachAllocationFailure(
        [&] { return (library = BLLibraryLoad(ModulePath().c_str())) != nullptr; },
        [&] { BLLibraryFree(library); });
    EXPECT_FALSE(Loaded());
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, BLLibRegistryStart());
        path = ModulePath();
    }
    void TearDown() override { BLLibRegistryStop(); }
    std::string path;
};

TEST_F(RegistryTest, ClientsShareOneLibraryUntilTheLastRelease) {
    void* a = BLLibRegistryGet("a", path.c_str(), nullptr);
    void* b = BLLibRegistryGet("b", path.c_str(), nullptr);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", path.c_str()));
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("b", path.c_str()));
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("b", path.c_str())) << "no longer registered";
}

TEST_F(RegistryTest, OneClientIsRememberedOnce) {
    ASSERT_NE(nullptr, BLLibRegistryGet("a", path.c_str(), nullptr));
    ASSERT_NE(nullptr, BLLibRegistryGet("a", path.c_str(), nullptr));
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", path.c_str()));
    EXPECT_FALSE(Loaded());
}

TEST_F(RegistryTest, AClientWithoutAClaimChangesNothing) {
    ASSERT_NE(nullptr, BLLibRegistryGet("a", path.c_str(), nullptr));
    EXPECT_EQ(BLS_FAILED, BLLibRegistryRelease("stranger", path.c_str()));
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", path.c_str()));
    EXPECT_FALSE(Loaded());
}

TEST_F(RegistryTest, EntryPointsAreResolvedOnceAndCached) {
    void* first = BLLibRegistryGet("a", path.c_str(), "TQVBASDriverVersion");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, BLLibRegistryGet("b", path.c_str(), "TQVBASDriverVersion"));
    const int32_t blocks = BLMemLiveBlocks();
    EXPECT_EQ(first, BLLibRegistryGet("a", path.c_str(), "TQVBASDriverVersion"));
    EXPECT_EQ(blocks, BLMemLiveBlocks()) << "a cached lookup allocates nothing";
}

TEST_F(RegistryTest, AMissingEntryPointFailsButKeepsTheLibraryAndClient) {
    EXPECT_EQ(nullptr, BLLibRegistryGet("a", path.c_str(), "TQVRBQ2Command"));
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", path.c_str()));
    EXPECT_FALSE(Loaded());
}

TEST_F(RegistryTest, ADifferentSpellingIsASecondEntry) {
    std::string upper = path;
    for (char& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    void* lower = BLLibRegistryGet("a", path.c_str(), nullptr);
    void* other = BLLibRegistryGet("a", upper.c_str(), nullptr);
    ASSERT_NE(nullptr, other);
    EXPECT_NE(lower, other);
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", path.c_str()));
    EXPECT_TRUE(Loaded()) << "the second entry holds its own loader reference";
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", upper.c_str()));
    EXPECT_FALSE(Loaded());
}

TEST_F(RegistryTest, StopUnloadsWhatIsStillRegisteredAndASecondStartIsRefused) {
    EXPECT_EQ(0, BLLibRegistryStart());
    ASSERT_NE(nullptr, BLLibRegistryGet("a", path.c_str(), "TQVBASHostInfo"));
    BLLibRegistryStop();
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(nullptr, BLLibRegistryGet("a", path.c_str(), nullptr)) << "stopped";
    ASSERT_EQ(1, BLLibRegistryStart());
}

TEST_F(RegistryTest, NullArguments) {
    EXPECT_EQ(nullptr, BLLibRegistryGet(nullptr, path.c_str(), nullptr));
    EXPECT_EQ(nullptr, BLLibRegistryGet("a", nullptr, nullptr));
    EXPECT_EQ(BLS_INVALID_PARAM, BLLibRegistryRelease(nullptr, path.c_str()));
    EXPECT_EQ(BLS_INVALID_PARAM, BLLibRegistryRelease("a", nullptr));
}

TEST_F(RegistryTest, EveryAllocationFailureOfAGetLeavesNothingAfterTheClientsRelease) {
    // A failed entry-point lookup keeps the entry it created, with its client, so the client's
    // release is part of each round.
    bltest::ForEachAllocationFailure(
        [&] {
            const bool got = BLLibRegistryGet("client", path.c_str(), "TQVBASHostInfo") != nullptr;
            if (!got) {
                BLLibRegistryRelease("client", path.c_str());
            }
            return got;
        },
        [&] { EXPECT_EQ(BLS_OK, BLLibRegistryRelease("client", path.c_str())); });
    EXPECT_FALSE(Loaded());
}

} // namespace

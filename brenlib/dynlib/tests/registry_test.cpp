// The library registry: over real DLLs on Windows, over the fake loader natively.
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/dynlib/tests/test_module.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dyntest::Loaded;
using dyntest::ModulePath;

// Exercises the registry's client claims: Get loads a library and records the client's name,
// Release drops that name, and the library unloads when its last name goes. Each test runs between
// SetUp's start and TearDown's stop, on the path SetUp fetched. Loaded asks the loader itself, so
// the tests see actual unloading and not just the registry's status codes.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, BLLibRegistryStart());
        // Natively this call also installs the fake module table, so it has to come before any
        // Get.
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
    // With the entry gone, release answers BLS_OK; a client missing from an entry that still
    // exists gets BLS_FAILED instead.
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("b", path.c_str())) << "no longer registered";
}

TEST_F(RegistryTest, OneClientIsRememberedOnce) {
    ASSERT_NE(nullptr, BLLibRegistryGet("a", path.c_str(), nullptr));
    ASSERT_NE(nullptr, BLLibRegistryGet("a", path.c_str(), nullptr));
    // Claims are a set of names and not a count, so one release undoes both gets.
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
    // Client a and the entry point are both known by now, so the block count taken just before
    // must not move.
    EXPECT_EQ(first, BLLibRegistryGet("a", path.c_str(), "TQVBASDriverVersion"));
    EXPECT_EQ(blocks, BLMemLiveBlocks()) << "a cached lookup allocates nothing";
}

TEST_F(RegistryTest, AMissingEntryPointFailsButKeepsTheLibraryAndClient) {
    EXPECT_EQ(nullptr, BLLibRegistryGet("a", path.c_str(), "TQVRBQ2Command"));
    EXPECT_TRUE(Loaded());
    // BLS_OK alone would not prove that the client was kept, since a path without an entry answers
    // the same; the change in Loaded around it does.
    EXPECT_EQ(BLS_OK, BLLibRegistryRelease("a", path.c_str()));
    EXPECT_FALSE(Loaded());
}

TEST_F(RegistryTest, ADifferentSpellingIsASecondEntry) {
    std::string upper = path;
    for (char& c : upper) {
        // Upper case lies 32 below lower case in ASCII: 'q' (113) becomes 'Q' (81), while digits,
        // dots and separators stay.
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
    // TearDown stops the registry once more, so it is started again here.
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
                // Without this, a failed round could leave its claim behind and the library loaded
                // for the next round.
                BLLibRegistryRelease("client", path.c_str());
            }
            return got;
        },
        [&] { EXPECT_EQ(BLS_OK, BLLibRegistryRelease("client", path.c_str())); });
    EXPECT_FALSE(Loaded());
}

} // namespace

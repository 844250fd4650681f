// The library frame through the real DLL (natively, the dispatch layer linked in): attach,
// detach, the open count and the handle.
#include "apilibrary/tqvexa/tests/dll_fixture.h"

namespace tqvtest {
namespace {

constexpr uint32_t kVexa = 0x41584556; // "VEXA" in memory order

// Each test starts with the library loaded but not opened.
class FrameTest : public DllTest {
protected:
    void SetUp() override {
        DllTest::SetUp();
        ASSERT_TRUE(Load());
    }
    // An operation that reaches the base module when the checks pass.
    uint16_t Probe(uint32_t handle) { return api.ZYRDriverVersion(handle, 7); }
};

// Loading the library alone does not bring in the base module; the open does. The result 100 +
// entry proves that the probe reached exactly that entry point.
TEST_F(FrameTest, OpenReturnsTheSignatureAndLoadsTheBaseModule) {
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
    EXPECT_EQ(kVexa, OpenHandle());
    EXPECT_TRUE(ModuleLoaded(L"tqvbas32.dll"));
    EXPECT_EQ(100 + TE_TQVBASDriverVersion, Probe(kVexa));
}

// A refused open must not be counted. Had the two refusals raised the count, the single close at
// the end would leave the library open and the last probe would answer.
TEST_F(FrameTest, OpenWithAZeroArgumentFailsAndChangesNothing) {
    EXPECT_EQ(TQVEXA_INVALID_HANDLE, api.ZYROpen(0, 5));
    EXPECT_EQ(TQVEXA_INVALID_HANDLE, api.ZYROpen(5, 0));
    EXPECT_EQ(0, CallCount()) << "no detection ran";
    EXPECT_EQ(0, Probe(kVexa));
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    EXPECT_EQ(0, Probe(kVexa)) << "one close balances the one successful open";
}

// The count goes 1, 2, 1, 0: the probe still works after the first close, and the base module
// leaves only at zero.
TEST_F(FrameTest, OpensCountAndTheLastCloseUnloads) {
    ASSERT_EQ(kVexa, OpenHandle());
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(1, CallsOf(TE_TQVBASHostInfoEx)) << "only the first open detects";
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    EXPECT_NE(0, Probe(kVexa));
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    EXPECT_EQ(0, Probe(kVexa));
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
}

// A close at count zero must leave it at zero. Each later open is therefore a first open that
// detects again, which gives two detections in all.
TEST_F(FrameTest, CloseWhileClosedReturnsOneAndTheNextOpenDetectsAgain) {
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(1, api.ZYRClose(0)); // the handle is not examined
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(2, CallsOf(TE_TQVBASHostInfoEx));
    EXPECT_EQ(1, api.ZYRClose(kVexa));
    EXPECT_EQ(0, Probe(kVexa)) << "one close closes it";
}

TEST_F(FrameTest, ApiVersionWritesFiveAndNinetyThreeOnlyWhenOpenWithTheHandle) {
    // The 0xEE filler shows that a refused call leaves the caller's buffer untouched.
    uint8_t version[2] = {0xEE, 0xEE};
    EXPECT_EQ(0, api.ZYRAPIVersion(kVexa, version)) << "closed";
    EXPECT_EQ(0xEE, version[0]);
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(0, api.ZYRAPIVersion(kVexa + 1, version)) << "foreign handle";
    EXPECT_EQ(0xEE, version[0]);
    EXPECT_EQ(0xEE, version[1]);
    EXPECT_EQ(0, api.ZYRAPIVersion(kVexa, nullptr));
    EXPECT_EQ(1, api.ZYRAPIVersion(kVexa, version));
    EXPECT_EQ(5, version[0]);
    EXPECT_EQ(93, version[1]);
}

TEST_F(FrameTest, AForeignHandleReachesNoModule) {
    ASSERT_EQ(kVexa, OpenHandle());
    // Drops the calls made by detection, so the final count covers the probes alone.
    ClearCalls();
    // The last value differs from the handle in one bit, 0x40584556 against 0x41584556, so the
    // whole handle must be compared.
    for (uint32_t handle : {0u, 1u, TQVEXA_INVALID_HANDLE, kVexa ^ 0x01000000u}) {
        EXPECT_EQ(0, Probe(handle)) << handle;
    }
    EXPECT_EQ(0, CallCount());
}

// The handle is the same signature at every open, so a kept one is refused while closed and valid
// again afterwards.
TEST_F(FrameTest, AHandleFromAnEarlierOpenPeriodWorksAgain) {
    const uint32_t kept = OpenHandle();
    api.ZYRClose(kept);
    EXPECT_EQ(0, Probe(kept));
    ASSERT_EQ(kept, OpenHandle());
    EXPECT_NE(0, Probe(kept));
}

TEST_F(FrameTest, AMissingFamilyModuleFailsTheOpenAndUnloadsTheBaseModule) {
    MakeMachine(machine.get(), 0x10);
    SetSmbiosAnswer(machine.get(), 2, 1, 0); // a type 38 structure: an IPM machine
    // Removing the file after Load is early enough, because modules are loaded by the open. The
    // base module is already in use for detection by then and has to be released when the family
    // module cannot be found.
    modules->Remove(L"tqvipm32.dll");
    EXPECT_EQ(TQVEXA_INVALID_HANDLE, OpenHandle());
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
    EXPECT_EQ(0, Probe(kVexa));
}

// No close is made here: the unload itself must release the base and the family module, even with
// two opens outstanding.
TEST_F(FrameTest, UnloadingWhileOpenTwiceUnloadsBothModules) {
    MakeMachine(machine.get(), 0x10);
    SetSmbiosAnswer(machine.get(), 2, 1, 0);
    ASSERT_EQ(kVexa, OpenHandle());
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_TRUE(ModuleLoaded(L"tqvipm32.dll"));
    Unload();
    EXPECT_FALSE(ModuleLoaded(L"tqvexa32.dll"));
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
    EXPECT_FALSE(ModuleLoaded(L"tqvipm32.dll"));
}

TEST_F(FrameTest, ReloadingAfterUnloadStartsClosed) {
    ASSERT_EQ(kVexa, OpenHandle());
    Unload();
    // Load also resolves the exports again. In the native build the library's state lives in the
    // test program, so the detach has to reset it.
    ASSERT_TRUE(Load());
    EXPECT_EQ(0, Probe(kVexa));
    EXPECT_EQ(kVexa, OpenHandle());
}

} // namespace
} // namespace tqvtest

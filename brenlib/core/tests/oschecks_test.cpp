// The operating-system checks: the Terminal Services test on every version path, and the
// "ProductSuite" multi-string. The test writes that registry value and restores it afterwards.
#include "brenlib/core/blcore.h"
#include "brenlib/core/core_os.h"
#include "tests/support/seams.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the Terminal Services decision by controlling its two inputs: the ProductSuite registry
// value and the version word. The fixture saves the real value, lets a test write its own, and
// puts the old state back at the end; version functions are swapped into the core's call table.
// The tests without the fixture compare the library's answers with the same questions put straight
// to Windows.
constexpr const char* kOptionsKey = "System\\CurrentControlSet\\Control\\ProductOptions";

// SetUp opens the key that stays open for the whole test. It writes under HKEY_LOCAL_MACHINE, so
// the test process needs the rights for that.
class ProductSuiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptionsKey, 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key_, nullptr));
        DWORD size = 0;
        // Records whether the value existed at all, because TearDown must delete it rather than
        // write an empty one if it did not.
        had_ = RegQueryValueExA(key_, "ProductSuite", nullptr, &type_, nullptr, &size) ==
               ERROR_SUCCESS;
        saved_.resize(size);
        if (had_ && size > 0) {
            RegQueryValueExA(key_, "ProductSuite", nullptr, &type_, saved_.data(), &size);
        }
    }
    void TearDown() override {
        if (had_) {
            RegSetValueExA(key_, "ProductSuite", 0, type_, saved_.data(),
                           static_cast<DWORD>(saved_.size()));
        } else {
            RegDeleteValueA(key_, "ProductSuite");
        }
        RegCloseKey(key_);
    }
    void SetSuite(DWORD type, const std::string& bytes) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, "ProductSuite", 0, type,
                                                reinterpret_cast<const BYTE*>(bytes.data()),
                                                static_cast<DWORD>(bytes.size())));
    }

    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> saved_;
    // Replaces the version query that BLIsTerminalServices calls through the table; the registry
    // code is untouched.
    void PretendVersion(uint32_t (*version)(void)) {
        seams_.Override(BLCoreOs(), &BLCoreOsCalls::getVersion, version);
    }
    bltest::Seams seams_;
};

uint32_t Version4() {
    return 0x00000004;
} // NT 4.0
// The low byte is 4, as in Version4, so only the top bit can keep this version away from the
// registry test.
uint32_t Windows95() {
    return 0xC0000A04u;
} // the Windows 95 family: top bit set

TEST_F(ProductSuiteTest, MultiStringEntriesAreComparedExactly) {
    struct Case {
        DWORD type;
        std::string value;
        const char* name;
        uint16_t expected;
    };
    using namespace std::string_literals;
    // The s suffix keeps the embedded zeros, which a plain C string would lose: the first value is
    // 14 + 1 + 15 + 2 = 32 bytes long.
    const Case cases[] = {
        {REG_MULTI_SZ, "Small Business\0Terminal Server\0\0"s, "Terminal Server", 1},
        {REG_MULTI_SZ, "Terminal Server\0\0"s, "Terminal Server", 1},
        {REG_MULTI_SZ, "Terminal Server\0\0"s, "terminal server", 0},
        {REG_MULTI_SZ, "Terminal Server\0\0"s, "Terminal", 0},
        {REG_MULTI_SZ, "Enterprise\0\0"s, "Terminal Server", 0},
        {REG_MULTI_SZ, "\0Terminal Server\0\0"s, "Terminal Server", 0}, // empty first string
        {REG_SZ, "Terminal Server\0"s, "Terminal Server", 0},           // not a multi-string
    };
    // A value stored without any terminator cannot be shown here: the ANSI registry calls
    // convert string values and hand them back terminated.
    for (const Case& c : cases) {
        SetSuite(c.type, c.value);
        EXPECT_EQ(c.expected, BLProductSuiteContains(c.name)) << "case " << (&c - cases);
    }
    // TearDown copes with the value being gone: it either writes the saved bytes back or tries to
    // delete a value that no longer exists.
    RegDeleteValueA(key_, "ProductSuite");
    EXPECT_EQ(0, BLProductSuiteContains("Terminal Server")) << "missing value";
    EXPECT_EQ(0, BLProductSuiteContains(nullptr));
}

TEST_F(ProductSuiteTest, VersionFourAsksTheProductSuite) {
    using namespace std::string_literals;
    PretendVersion(Version4);
    SetSuite(REG_MULTI_SZ, "Terminal Server\0\0"s);
    EXPECT_EQ(1, BLIsTerminalServices());
    SetSuite(REG_MULTI_SZ, "Small Business\0\0"s);
    EXPECT_EQ(0, BLIsTerminalServices());
    PretendVersion(Windows95);
    // The registry now names the suite, so a 0 can come only from the version check.
    SetSuite(REG_MULTI_SZ, "Terminal Server\0\0"s);
    EXPECT_EQ(0, BLIsTerminalServices()) << "never on the Windows 95 family";
}

TEST_F(ProductSuiteTest, TheGlobalNamespaceFlagFollowsTheTerminalServicesTest) {
    using namespace std::string_literals;
    PretendVersion(Version4);
    // The flag is computed in BLCoreStart, so each round sets the registry value first and then
    // runs a full start and shutdown.
    for (uint16_t present : {0, 1}) {
        SetSuite(REG_MULTI_SZ, present ? "Terminal Server\0\0"s : "Other\0\0"s);
        ASSERT_EQ(1, BLStartup());
        EXPECT_EQ(present, BLCoreGlobalNamespace());
        BLShutdown();
    }
}

TEST(OsChecksTest, NewerVersionsAskTheOperatingSystemForTheTerminalSuite) {
    // Wine answers the suite test like a Windows workstation of its configured version; the
    // answer only has to agree with what the same question asked directly gives.
    OSVERSIONINFOEXA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    info.wSuiteMask = VER_SUITE_TERMINAL;
    // Puts the same condition and suite mask to Windows as VerifyTerminalSuite does. No version is
    // overridden here, so the machine's real version picks the path.
    const BOOL direct =
        VerifyVersionInfoA(&info, VER_SUITENAME, VerSetConditionMask(0, VER_SUITENAME, VER_AND));
    // A BOOL may be any nonzero value for true, so it is reduced to 1 before the comparison.
    EXPECT_EQ(direct ? 1 : 0, BLIsTerminalServices());
}

TEST(OsChecksTest, ClockAndRemoteSession) {
    const int64_t first = BLClockMs();
    Sleep(50);
    const int64_t later = BLClockMs();
    // Leaves 10 ms of slack below the 50 ms sleep for coarse timer ticks. A clock that counted
    // processor time would barely move during the sleep.
    EXPECT_GE(later - first, 40) << "the clock ticks in wall time";
    EXPECT_EQ(GetSystemMetrics(SM_REMOTESESSION), BLIsRemoteSession());
    EXPECT_EQ(0, BLKeyPressed()) << "no console input is waiting in a test";
}

} // namespace

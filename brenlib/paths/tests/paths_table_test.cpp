// The install-path table over a made-up machine: what each product's slots hold after a load,
// the registry's limits, lookups and their sizes, reloads, the start and stop, the lock, and
// every allocation failing in turn.
#include "brenlib/core/memory_seam.h"
#include "brenlib/core/services.h"
#include "brenlib/paths/blpaths.h"
#include "brenlib/paths/paths_internal.h"
#include "brenlib/paths/tests/fake_machine.h"
#include "brenlib/paths/tests/paths_test_support.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using pathstest::FakeMachine;
using pathstest::kCorvexKey;
using pathstest::kKivoKey;
using pathstest::kPekuKey;
using pathstest::kSharedKey;
using pathstest::kVexaKey;
using pathstest::kYoltKey;
using pathstest::Lookup;

// Kind 32 stands here as a bare number beside BL_PATH_INSTALL because both read the same slot.
constexpr uint32_t kAllKinds[] = {BL_PATH_INSTALL, 32u,          BL_PATH_INIROOT, BL_PATH_DIR4,
                                  BL_PATH_LOGROOT, BL_PATH_DIR16};
// The kinds for which the registry wins over the variable. The install kind is left out, since
// there the variable wins.
constexpr uint32_t kRegistryKinds[] = {BL_PATH_INIROOT, BL_PATH_DIR4, BL_PATH_LOGROOT,
                                       BL_PATH_DIR16};

// Lookup gives a failure as its status name in angle brackets, so one string comparison covers
// both paths and failures.
const std::string kNotFound = "<BLS_NOT_FOUND>";

// Starts the service over a machine and stops it again at the end, checking that the stop
// gives back every block.
class StartedService {
public:
    // The count is taken in the initializer list, before the start allocates anything, so it is
    // the level the stop has to return to.
    StartedService() : blocks_(BLMemLiveBlocks()) { EXPECT_EQ(1, BLInstallPathStart()); }
    // An object of this class must be declared after its FakeMachine. It is then destroyed first,
    // and the stop still has the machine whose lock it gives back.
    ~StartedService() {
        BLInstallPathStop();
        EXPECT_EQ(blocks_, BLMemLiveBlocks());
    }

private:
    int32_t blocks_;
};

struct RegistryValue {
    const char* subkey;
    const char* name;
    std::string text;
    // Most rows store plain strings; those that need expansion name the other type.
    uint32_t type = BL_PATHS_REG_SZ;
};

// One path expected for several kinds of a product. A product whose install slot differs from its
// registry slots gets two of these.
struct Expectation {
    int32_t id;
    std::vector<uint32_t> kinds;
    std::string path; // kNotFound when the slot is empty
};

// One machine and what it should load. Variables and values not listed are absent, so a row shows
// the sources that matter to it.
struct LoadCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<RegistryValue> values;
    std::vector<Expectation> expected;
};

// Vectors, because an Expectation holds its kinds in one.
const std::vector<uint32_t> kEvery(std::begin(kAllKinds), std::end(kAllKinds));
const std::vector<uint32_t> kRegistrySlots(std::begin(kRegistryKinds), std::end(kRegistryKinds));
const std::vector<uint32_t> kInstall = {BL_PATH_INSTALL, 32u};

std::string Repeat(char c, size_t count) {
    return std::string(count, c);
}

// Built at the first call, so the constants above, which need construction themselves, are ready
// by then.
const std::vector<LoadCase>& LoadCases() {
    static const std::vector<LoadCase> cases = {
        {"variable alone fills every slot",
         {{"ulmoinstallpath", "C:\\A"}},
         {},
         {{-1, kEvery, "C:\\A"}, {35, kEvery, kNotFound}, {45, kEvery, kNotFound}}},
        {"variable overrides only the install slot",
         {{"ulmoinstallpath", "C:\\A"}},
         {{kSharedKey, "InstallPath", "C:\\S\\"}},
         {{-1, kInstall, "C:\\A"}, {-1, kRegistrySlots, "C:\\S"}}},
        {"suite falls back to the parent of YOLT",
         {},
         {{kYoltKey, "InstallPath", "C:\\P\\Q\\"}},
         {{-1, kEvery, "C:\\P"}, {35, kEvery, "C:\\P\\Q"}, {34, kEvery, kNotFound}}},
        {"Corvex gives its parent to the suite and to the shared directory",
         {},
         {{kCorvexKey, "InstallPath", "C:\\P\\Q"}},
         {{45, kEvery, "C:\\P\\shared"}, {34, kEvery, "C:\\P\\Q"}, {-1, kEvery, "C:\\P"}}},
        {"a trailing backslash on Corvex keeps the same parent",
         {},
         {{kCorvexKey, "InstallPath", "C:\\P\\Q\\"}},
         {{45, kEvery, "C:\\P\\shared"}, {34, kEvery, "C:\\P\\Q"}, {-1, kEvery, "C:\\P"}}},
        {"Shared wins over YOLT and Corvex",
         {},
         {{kSharedKey, "InstallPath", "C:\\S"},
          {kYoltKey, "InstallPath", "C:\\Y\\1"},
          {kCorvexKey, "InstallPath", "C:\\C\\2"}},
         {{-1, kEvery, "C:\\S"}}},
        {"YOLT wins over Corvex",
         {},
         {{kYoltKey, "InstallPath", "C:\\Y\\1"}, {kCorvexKey, "InstallPath", "C:\\C\\2"}},
         {{-1, kEvery, "C:\\Y"}, {45, kEvery, "C:\\C\\shared"}}},
        {"a drive root has no parent to cut",
         {},
         {{kCorvexKey, "InstallPath", "C:\\"}},
         {{34, kEvery, "C:"}, {-1, kEvery, "C:"}, {45, kEvery, "C:\\shared"}}},
        {"a leading backslash is never cut",
         {},
         {{kYoltKey, "InstallPath", "\\share"}},
         {{-1, kEvery, "\\share"}, {35, kEvery, "\\share"}}},
        {"NvInstallPath when InstallPath is missing",
         {},
         {{kKivoKey, "NvInstallPath", "D:\\K"}},
         {{88, kEvery, "D:\\K"}}},
        {"InstallPath before NvInstallPath",
         {},
         {{kPekuKey, "InstallPath", "D:\\P1"}, {kPekuKey, "NvInstallPath", "D:\\P2"}},
         {{33, kEvery, "D:\\P1"}}},
        {"an expandable value is stored expanded, a plain one as it is",
         {{"ROOT", "E:\\R"}},
         {{kVexaKey, "InstallPath", "%ROOT%\\vexa", BL_PATHS_REG_EXPAND_SZ},
          {kKivoKey, "InstallPath", "%ROOT%\\kivo"}},
         {{44, kEvery, "E:\\R\\vexa"}, {88, kEvery, "%ROOT%\\kivo"}}},
        {"the upper-cased variable when the lower-cased one is not set",
         {{"KIVOINSTALLPATH", "F:\\Up"}},
         {{kKivoKey, "InstallPath", "G:\\Reg"}},
         {{88, kInstall, "F:\\Up"}, {88, kRegistrySlots, "G:\\Reg"}}},
        {"an empty lower-cased variable goes to the registry, not to the upper-cased one",
         {{"kivoinstallpath", ""}, {"KIVOINSTALLPATH", "F:\\Up"}},
         {{kKivoKey, "InstallPath", "G:\\Reg"}},
         {{88, kEvery, "G:\\Reg"}}},
        {"an empty variable and no registry leave the product empty",
         {{"kivoinstallpath", ""}},
         {},
         {{88, kEvery, kNotFound}}},
        {"a lower-cased value of 256 characters counts as not set",
         {{"kivoinstallpath", Repeat('x', 256)}, {"KIVOINSTALLPATH", "F:\\Up"}},
         {},
         {{88, kEvery, "F:\\Up"}}},
        {"a value of 255 characters is kept",
         {{"kivoinstallpath", Repeat('y', 255)}},
         {},
         {{88, kEvery, Repeat('y', 255)}}},
        {"variables are named after the key",
         {{"nvcorvexinstallpath", "H:\\N"},
          {"SONDARIUMINSTALLPATH", "H:\\S"},
          {"brenlibinstallpath", "H:\\B"},
          {"vexainstallpath", "H:\\V"},
          {"PEKUINSTALLPATH", "H:\\P"}},
         {},
         {{34, kEvery, "H:\\N"},
          {35, kEvery, "H:\\S"},
          {45, kEvery, "H:\\B"},
          {44, kEvery, "H:\\V"},
          {33, kEvery, "H:\\P"}}},
        {"an expansion of 255 characters fits",
         {{"LONG", Repeat('e', 255)}},
         {{kVexaKey, "InstallPath", "%LONG%", BL_PATHS_REG_EXPAND_SZ}},
         {{44, kEvery, Repeat('e', 255)}}},
        {"an expansion of 256 characters gives nothing; the slots fall back to the variable",
         {{"LONG", Repeat('e', 256)}, {"ulmoinstallpath", "C:\\A"}},
         {{kVexaKey, "InstallPath", "%LONG%", BL_PATHS_REG_EXPAND_SZ},
          {kSharedKey, "InstallPath", "%LONG%", BL_PATHS_REG_EXPAND_SZ}},
         {{44, kEvery, kNotFound}, {-1, kEvery, "C:\\A"}}},
        {"a value over 512 bytes is skipped for NvInstallPath",
         {},
         {{kKivoKey, "InstallPath", Repeat('k', 256)}, {kKivoKey, "NvInstallPath", "D:\\Nv"}},
         {{88, kEvery, "D:\\Nv"}}},
        {"a value of 255 characters and its terminator fits",
         {},
         {{kKivoKey, "InstallPath", Repeat('k', 255)}},
         {{88, kEvery, Repeat('k', 255)}}},
        {"a shared directory too long for its suffix gives nothing",
         {},
         {{kCorvexKey, "InstallPath", "C:\\" + Repeat('a', 246) + "\\b"}},
         {{45, kEvery, kNotFound}, {34, kEvery, "C:\\" + Repeat('a', 246) + "\\b"}}},
        {"a shared directory that just fits",
         {},
         {{kCorvexKey, "InstallPath", "C:\\" + Repeat('a', 245) + "\\b"}},
         {{45, kEvery, "C:\\" + Repeat('a', 245) + "\\shared"}}},
    };
    return cases;
}

TEST(PathsLoadTest, EachMachineGivesItsSlots) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        // The directories are made up, and without this each lookup of a stored path would report
        // a bad state.
        machine.AllPathsExist(true);
        for (const auto& [name, value] : c.variables) {
            // Variables and values must be in place before the service starts, because the load
            // reads them then.
            machine.SetVariable(name, value);
        }
        for (const RegistryValue& v : c.values) {
            machine.SetValue(v.subkey, v.name, v.text, v.type);
        }
        // Made anew for each row, so no table carries over, and each row also checks that its
        // blocks are given back.
        StartedService service;
        for (const Expectation& e : c.expected) {
            for (uint32_t kind : e.kinds) {
                EXPECT_EQ(e.path, Lookup(e.id, kind)) << "product " << e.id << " kind " << kind;
            }
        }
    }
}

// Raw value bytes the string setter cannot make: no terminator, an odd byte count.
TEST(PathsLoadTest, ValuesWithoutTerminatorEndAtTheirData) {
    struct RawCase {
        const char* name;
        size_t units;     // 'r' units stored without a terminator
        size_t oddBytes;  // 1 to store half a unit more
        std::string path; // expected for product 88
    };
    // The raw read takes up to 512 bytes and the converted path up to 256 characters with its
    // terminator. So 255 units (510 bytes) fit, the stray byte makes 511 and is dropped as half a
    // unit, and 256 units (512 bytes) can be read but would need 257 characters. A value without
    // data is stored as an empty path, which is not the same as an empty slot.
    const RawCase cases[] = {
        {"255 units", 255, 0, Repeat('r', 255)},
        {"255 units and a stray byte", 255, 1, Repeat('r', 255)},
        {"256 units do not fit the converted path", 256, 0, kNotFound},
        {"empty", 0, 0, ""},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        machine.AllPathsExist(true);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < c.units; ++i) {
            // Each unit is stored low byte first, so the letter comes before its zero byte.
            bytes.push_back('r');
            bytes.push_back(0);
        }
        if (c.oddBytes != 0) {
            // If the odd byte were taken for a character, a z would show at the end of the path.
            bytes.push_back('z');
        }
        machine.SetRawValue(kKivoKey, "InstallPath", BL_PATHS_REG_SZ, bytes);
        StartedService service;
        EXPECT_EQ(c.path, Lookup(88, BL_PATH_INSTALL));
    }
}

TEST(PathsRegistryTest, KeyReadFailuresLeaveAnEmptyOutput) {
    FakeMachine machine;
    // The key exists but has neither of the two value names, which must fail just as a missing key
    // does.
    machine.SetValue(kKivoKey, "Other", "X:\\");
    machine.SetValue(kPekuKey, "InstallPath", "D:\\Peku");
    struct Case {
        const char* subkey;
        uint32_t capacity;
        BLStatus status;
        const char* path;
        uint32_t size;
    };
    // D:\Peku has 7 characters, so 8 is the exact capacity. A capacity of 7 could hold the letters
    // but not the terminator, and gives an empty string and not a cut path.
    const Case cases[] = {
        {kVexaKey, 256, BLS_FAILED, "", 0},     // no such key
        {kKivoKey, 256, BLS_FAILED, "", 0},     // neither value
        {kPekuKey, 256, BLS_OK, "D:\\Peku", 8}, // roomy
        {kPekuKey, 8, BLS_OK, "D:\\Peku", 8},   // exact
        {kPekuKey, 7, BLS_FAILED, "", 0},       // one short: nothing in part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subkey) + " capacity " + std::to_string(c.capacity));
        // Sized to the stated capacity and filled with marks, so a call that wrote no terminator
        // would not compare as an empty string.
        std::vector<char> out(c.capacity, '#');
        // Carries the capacity in and the bytes used out, terminator included; the failures in
        // this table set it to 0.
        uint32_t size = c.capacity;
        EXPECT_EQ(c.status, BLRegistryInstallPath(c.subkey, out.data(), &size));
        EXPECT_STREQ(c.path, out.data());
        EXPECT_EQ(c.size, size);
    }
}

TEST(PathsRegistryTest, OnlyListedProductsHaveARegistryPath) {
    FakeMachine machine;
    // Mostly the direct neighbours of listed ids: -2 and 0 around -1, 32 and 36 around 33 to 35,
    // 43 and 46 around 44 and 45, 87 and 89 around 88.
    for (int32_t id : {-2, 0, 1, 32, 36, 43, 46, 87, 89, 1000}) {
        char out[256] = "#";
        uint32_t size = sizeof out;
        EXPECT_EQ(BLS_INVALID_PARAM, BLProductRegistryPath(id, BL_PATH_INSTALL, out, &size)) << id;
    }
    // An unlisted id is refused before the registry is touched. The zero is also the base for the
    // count of 3 below.
    EXPECT_EQ(0, machine.keyOpens);
    char out[256];
    uint32_t size = sizeof out;
    // Product -1 is listed, so its sources are tried in turn. None of their keys exist, and the
    // result is a failed read, not a bad parameter.
    EXPECT_EQ(BLS_FAILED, BLProductRegistryPath(-1, BL_PATH_INSTALL, out, &size));
    EXPECT_EQ(3, machine.keyOpens); // Shared, YOLT, Corvex
}

// A table holding C:\A\B for product 88, on a machine where that path exists.
class PathsLookupTest : public ::testing::Test {
protected:
    // Prepares three states for the tests: 88 is stored and exists, 33 is stored but its path does
    // not exist, and 44 has nothing. The machine must be filled before the start, which loads the
    // table.
    void SetUp() override {
        // With no registry value beside it, the variable fills all slots of product 88, so the
        // other kinds can be looked up too.
        machine_.SetVariable("kivoinstallpath", "C:\\A\\B");
        machine_.AddPath("C:\\A\\B");
        machine_.SetValue(kPekuKey, "InstallPath", "C:\\Gone");
        ASSERT_EQ(1, BLInstallPathStart());
    }
    void TearDown() override {
        // Checked after the test's last call: a lookup that returned early with the lock held
        // would leave the counts unequal.
        EXPECT_EQ(machine_.lockAcquires, machine_.lockReleases);
        BLInstallPathStop();
    }
    // Outlives TearDown, so the stop still works on the fake machine.
    FakeMachine machine_;
};

TEST_F(PathsLookupTest, SizesRoomyExactShortAndMeasuring) {
    struct Case {
        const char* name;
        // False passes a null pointer for the buffer, and sized does the same for the size.
        bool buffer;
        bool sized;
        uint32_t size;
        BLStatus status;
        uint32_t sizeAfter;
        const char* content; // the buffer afterwards (it starts as "sentinel")
    };
    // C:\A\B needs 6 characters and a terminator, so 7 is exact. When the room is short the size
    // still comes back as 7, which a caller can use for a second try. A short buffer is emptied,
    // but a size of 0 means that not even a terminator may be written.
    const Case cases[] = {
        {"roomy", true, true, 64, BLS_OK, 7, "C:\\A\\B"},
        {"exact", true, true, 7, BLS_OK, 7, "C:\\A\\B"},
        {"one short", true, true, 6, BLS_BUFFER_TOO_SMALL, 7, ""},
        {"five", true, true, 5, BLS_BUFFER_TOO_SMALL, 7, ""},
        {"zero leaves the buffer alone", true, true, 0, BLS_BUFFER_TOO_SMALL, 7, "sentinel"},
        {"measuring with room", false, true, 7, BLS_OK, 7, "sentinel"},
        {"measuring without room", false, true, 0, BLS_BUFFER_TOO_SMALL, 7, "sentinel"},
        {"existence only", false, false, 0, BLS_OK, 0, "sentinel"},
        {"a buffer needs a size", true, false, 0, BLS_INVALID_PARAM, 0, "sentinel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64] = "sentinel";
        uint32_t size = c.size;
        EXPECT_EQ(c.status, BLInstallPathGet(88, BL_PATH_INSTALL, c.buffer ? buffer : nullptr,
                                             c.sized ? &size : nullptr));
        // Without a size pointer the call has nowhere to report to, so there is nothing to
        // compare.
        if (c.sized) {
            EXPECT_EQ(c.sizeAfter, size);
        }
        EXPECT_STREQ(c.content, buffer);
    }
}

TEST_F(PathsLookupTest, KindsProductsAndMissingPaths) {
    struct Case {
        const char* name;
        int32_t id;
        uint32_t kind;
        BLStatus status;
        uint32_t sizeAfter; // the size starts at 99
    };
    // The size shows how far a call got. It stays at 99 when the product or the kind is refused,
    // and becomes 0 when a slot was reached but gave no usable path. Id 0 with the bad kind 1
    // gives BLS_NOT_FOUND, which shows that the product is checked first.
    const Case cases[] = {
        {"kind 2", 88, 2, BLS_OK, 7},
        {"kind 32 is kind 2", 88, 32, BLS_OK, 7},
        {"kind 8 holds the copy", 88, 8, BLS_OK, 7},
        {"kind 1", 88, 1, BLS_INVALID_PARAM, 99},
        {"kind 0", 88, 0, BLS_INVALID_PARAM, 99},
        {"kind 3", 88, 3, BLS_INVALID_PARAM, 99},
        {"kind 128", 88, 128, BLS_INVALID_PARAM, 99},
        {"unknown product keeps the size", 36, 2, BLS_NOT_FOUND, 99},
        {"unknown product is checked before the kind", 0, 1, BLS_NOT_FOUND, 99},
        {"empty slot", 44, 2, BLS_NOT_FOUND, 0},
        {"stored path no longer exists", 33, 64, BLS_BAD_STATE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        uint32_t size = 99;
        EXPECT_EQ(c.status, BLInstallPathGet(c.id, c.kind, buffer, &size));
        EXPECT_EQ(c.sizeAfter, size);
        // Compared after each row, so a failure names the case that kept the lock.
        EXPECT_EQ(machine_.lockAcquires, machine_.lockReleases);
    }
}

TEST_F(PathsLookupTest, DeletingAStoredPathGivesBadStateWithoutAReload) {
    machine_.RemovePath("C:\\A\\B");
    // A reload opens registry keys, so an unchanged count means that the table was not read again.
    // A stored path missing on disk is a bad state, not a miss, and does not ask for a reload.
    const int opens = machine_.keyOpens;
    char buffer[64];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(BLS_BAD_STATE, BLInstallPathQuery(88, BL_PATH_INSTALL, buffer, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(opens, machine_.keyOpens);
}

TEST_F(PathsLookupTest, QueryReloadsOnlyOnAMiss) {
    struct Case {
        int32_t id;
        uint32_t kind;
        uint32_t size;
        BLStatus status;
        bool reloads;
    };
    // The two misses are a listed product with an empty slot, 44, and an id that is not listed,
    // 36. Both reload and still find nothing. The other failures would not be cured by reading the
    // machine again, so they return at once.
    const Case cases[] = {
        {88, 2, 64, BLS_OK, false},
        {88, 2, 3, BLS_BUFFER_TOO_SMALL, false},
        {88, 1, 64, BLS_INVALID_PARAM, false},
        {33, 2, 64, BLS_BAD_STATE, false},
        {44, 2, 64, BLS_NOT_FOUND, true},
        {36, 2, 64, BLS_NOT_FOUND, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " kind " + std::to_string(c.kind));
        // Taken anew for each row, because the counter goes on rising through the loop.
        const int opens = machine_.keyOpens;
        char buffer[64];
        uint32_t size = c.size;
        EXPECT_EQ(c.status, BLInstallPathQuery(c.id, c.kind, buffer, &size));
        EXPECT_EQ(c.reloads, machine_.keyOpens != opens);
    }
}

TEST_F(PathsLookupTest, QueryFindsAProductInstalledAfterTheStartWithTheCallersSize) {
    // Stored after the start, so the table does not know it yet. The trailing backslash is cut at
    // the load, which is why the path added to the machine has none.
    machine_.SetValue(kVexaKey, "InstallPath", "C:\\Vexa\\");
    machine_.AddPath("C:\\Vexa");
    char buffer[64];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(BLS_NOT_FOUND, BLInstallPathGet(44, BL_PATH_LOGROOT, buffer, &size));
    EXPECT_EQ(0u, size);
    // The miss above set the size to 0, so the room has to be stated again.
    size = sizeof buffer;
    // The query's own first try misses as well, and a miss sets the size to 0. The try after the
    // reload must therefore use the 64 the caller gave; with 0 it would report a buffer too small.
    EXPECT_EQ(BLS_OK, BLInstallPathQuery(44, BL_PATH_LOGROOT, buffer, &size));
    EXPECT_STREQ("C:\\Vexa", buffer);
    EXPECT_EQ(8u, size);
}

TEST_F(PathsLookupTest, ReloadReadsTheMachineAgain) {
    machine_.SetVariable("kivoinstallpath", "C:\\New");
    machine_.AddPath("C:\\New");
    // The table is a snapshot: the changed variable has no effect until the reload.
    EXPECT_EQ("C:\\A\\B", Lookup(88, BL_PATH_INSTALL));
    EXPECT_EQ(1, BLInstallPathReload());
    EXPECT_EQ("C:\\New", Lookup(88, BL_PATH_INSTALL));
}

TEST_F(PathsLookupTest, AFailedReloadLeavesNoTableUntilTheNextOne) {
    // Makes allocations fail from the first one on, so the reload cannot build its new table. The
    // 0 below switches the failures off again.
    BLMemFailFrom(1);
    EXPECT_EQ(0, BLInstallPathReload());
    BLMemFailFrom(0);
    uint32_t size = 99;
    // The old table is not kept after a failed reload: product 88, found before, is now a miss
    // with size 0.
    EXPECT_EQ(BLS_NOT_FOUND, BLInstallPathGet(88, BL_PATH_INSTALL, nullptr, &size));
    EXPECT_EQ(0u, size);
    // The lock is still in place after the failure, so a further reload is enough and no new start
    // is needed.
    EXPECT_EQ(1, BLInstallPathReload());
    EXPECT_EQ("C:\\A\\B", Lookup(88, BL_PATH_INSTALL));
}

TEST(PathsLifecycleTest, LookupsBeforeTheStartAndAfterTheStopFindNoTable) {
    FakeMachine machine;
    machine.AllPathsExist(true);
    machine.SetVariable("ulmoinstallpath", "C:\\A");
    const int32_t blocks = BLMemLiveBlocks();
    // Each round makes the same checks and then starts and stops the service, so the first sees it
    // never started and the second sees it stopped.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before the start" : "after the stop");
        uint32_t size = 99;
        EXPECT_EQ(BLS_NOT_FOUND, BLInstallPathGet(-1, BL_PATH_INSTALL, nullptr, &size));
        EXPECT_EQ(0u, size);
        size = 99;
        // The reload a miss asks for cannot load without the service's lock.
        EXPECT_EQ(BLS_NOT_FOUND, BLInstallPathQuery(-1, BL_PATH_INSTALL, nullptr, &size));
        // A direct reload fails in the same way, and the checks below show that it neither kept a
        // block nor opened a key.
        EXPECT_EQ(0, BLInstallPathReload());
        EXPECT_EQ(blocks, BLMemLiveBlocks());
        EXPECT_EQ(0, machine.keyOpens);
        ASSERT_EQ(1, BLInstallPathStart());
        BLInstallPathStop();
        // The start just made opened keys, and the next round expects to count from 0.
        machine.keyOpens = 0;
    }
    EXPECT_EQ(blocks, BLMemLiveBlocks());
}

TEST(PathsLifecycleTest, AFailedStartUndoesItself) {
    FakeMachine machine;
    machine.SetVariable("ulmoinstallpath", "C:\\A");
    const int32_t blocks = BLMemLiveBlocks();

    // First failure: the lock itself. Nothing has been allocated yet, and the load must not begin.
    machine.failLockCreate = true;
    EXPECT_EQ(0, BLInstallPathStart());
    EXPECT_EQ(0, machine.keyOpens); // nothing loaded without the lock
    machine.failLockCreate = false;

    // The lock is the first allocation; the table is the next.
    BLMemFailFrom(2);
    EXPECT_EQ(0, BLInstallPathStart());
    BLMemFailFrom(0);
    // The attempt with failLockCreate is not counted, so the one creation belongs to the second
    // failure, and the lock made there has to be destroyed again.
    EXPECT_EQ(1, machine.lockCreates);
    EXPECT_EQ(1, machine.lockDestroys);
    EXPECT_EQ(blocks, BLMemLiveBlocks());

    // Shows that neither failure left anything behind that would make a later start believe the
    // service is running.
    EXPECT_EQ(1, BLInstallPathStart());
    BLInstallPathStop();
    EXPECT_EQ(blocks, BLMemLiveBlocks());
}

TEST(PathsLifecycleTest, AStartWhileRunningFailsAndKeepsTheTableAndLock) {
    FakeMachine machine;
    machine.AllPathsExist(true);
    machine.SetVariable("ulmoinstallpath", "C:\\A");
    const int32_t blocks = BLMemLiveBlocks();
    ASSERT_EQ(1, BLInstallPathStart());
    // The refused start must not touch what is there: a second lock or a new table would leave the
    // first without an owner.
    EXPECT_EQ(0, BLInstallPathStart());
    EXPECT_EQ(1, machine.lockCreates);
    EXPECT_EQ("C:\\A", Lookup(-1, BL_PATH_INSTALL));
    BLInstallPathStop();
    BLInstallPathStop(); // a second stop finds nothing to free
    // One creation and one destruction over two stops, so the second did not destroy the lock
    // again.
    EXPECT_EQ(1, machine.lockDestroys);
    EXPECT_EQ(blocks, BLMemLiveBlocks());
}

// Every product with a variable and a registry path, so the load makes all its copies.
void FillMachine(FakeMachine& machine) {
    machine.AllPathsExist(true);
    // Variables are given for -1 and 88 alone; the remaining products fill their slots from the
    // registry.
    machine.SetVariable("ulmoinstallpath", "C:\\U");
    machine.SetVariable("KIVOINSTALLPATH", "C:\\K");
    machine.SetValue(kSharedKey, "InstallPath", "D:\\S");
    // Serves two products: 34 takes the path itself and 45 takes D:\C\shared made from it. Without
    // this value both would have empty slots, and the allocation counts expected below would be
    // too high.
    machine.SetValue(kCorvexKey, "InstallPath", "D:\\C\\x\\");
    machine.SetValue(kYoltKey, "NvInstallPath", "D:\\Y");
    machine.SetValue(kPekuKey, "InstallPath", "D:\\P");
    machine.SetValue(kVexaKey, "InstallPath", "D:\\V");
    machine.SetValue(kKivoKey, "InstallPath", "D:\\K");
}

TEST(PathsFaultTest, StartUnderEveryAllocationFailure) {
    FakeMachine machine;
    FillMachine(machine);
    const uint32_t used = bltest::ForEachAllocationFailure(
        [] {
            // True tells the helper that the start got through. After a failed start the lookup
            // must find no table, so a half-loaded one cannot be left in use.
            if (BLInstallPathStart() == 1) {
                return true;
            }
            uint32_t size = 99;
            EXPECT_EQ(BLS_NOT_FOUND, BLInstallPathGet(-1, BL_PATH_INSTALL, nullptr, &size));
            return false;
        },
        [] { BLInstallPathStop(); });
    // The sum holds only because FillMachine leaves no slot empty. Each slot has a copy of its
    // own, even where several slots of a product hold the same path.
    EXPECT_EQ(2u + BL_PRODUCT_COUNT * BL_PATH_SLOT_COUNT, used); // lock, table, every copy
    EXPECT_EQ(machine.lockCreates, machine.lockDestroys);
}

TEST(PathsFaultTest, ReloadUnderEveryAllocationFailure) {
    FakeMachine machine;
    FillMachine(machine);
    ASSERT_EQ(1, BLInstallPathStart());
    const int32_t withTable = BLMemLiveBlocks();
    // Takes away the table block and one copy for each slot of each product. The lock is not
    // subtracted, because it stays while the service runs.
    const int32_t withoutTable = withTable - 1 - BL_PRODUCT_COUNT * BL_PATH_SLOT_COUNT;
    bltest::ForEachAllocationFailure(
        [&] {
            if (BLInstallPathReload() == 1) {
                return true;
            }
            // A failed reload leaves no table and nothing of the new one; the next restores it.
            EXPECT_EQ(withoutTable, BLMemLiveBlocks());
            EXPECT_EQ(kNotFound, Lookup(88, BL_PATH_INSTALL));
            // Puts the table back before the next attempt, so that each one begins with a loaded
            // table to replace.
            EXPECT_EQ(1, BLInstallPathReload());
            return false;
        },
        [] {});
    // The registry path and not the variable's C:\K, since this kind prefers the registry.
    EXPECT_EQ("D:\\K", Lookup(88, BL_PATH_LOGROOT));
    BLInstallPathStop();
}

TEST(PathsFaultTest, QueryReloadUnderEveryAllocationFailure) {
    FakeMachine machine;
    FillMachine(machine);
    // Product 44 must be empty at the start, or the query would find it at once and not reload.
    machine.RemoveKey(kVexaKey);
    ASSERT_EQ(1, BLInstallPathStart());
    // The first function makes the product appear, so that the query's reload has something to
    // find; the second takes it away again. The third runs the query and hands its status back for
    // checking.
    pathstest::ForEachReloadFailure([&] { machine.SetValue(kVexaKey, "InstallPath", "D:\\V"); },
                                    [&] { machine.RemoveKey(kVexaKey); },
                                    [](uint32_t* size) {
                                        char buffer[64];
                                        const BLStatus status =
                                            BLInstallPathQuery(44, BL_PATH_DIR16, buffer, size);
                                        // The buffer is not initialized, so the empty string after
                                        // a failure has to come from the call itself.
                                        EXPECT_STREQ(status == BLS_OK ? "D:\\V" : "", buffer);
                                        return status;
                                    });
    BLInstallPathStop();
}

} // namespace

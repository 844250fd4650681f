// Family detection and module binding through the real DLL: the probe's requests, its failures,
// the classification, and modules accepted only whole.
#include "apilibrary/tqvexa/tests/machines.h"

namespace tqvtest {
namespace {

class DetectionTest : public DllTest {
protected:
    // The library is loaded but not opened. Detection runs at the open, so each test can still
    // shape the machine first.
    void SetUp() override {
        DllTest::SetUp();
        ASSERT_TRUE(Load());
    }
    // The blocks of TQVBASSMBIOSCommand calls, in order.
    std::vector<SmbiosCommandBlock> SmbiosBlocks() const {
        // The blocks are copied out of the machine's record, so they stay usable after the record
        // is cleared.
        std::vector<SmbiosCommandBlock> blocks;
        for (int i = 0; i < machine->callCount; ++i) {
            if (machine->calls[i].entry == TE_TQVBASSMBIOSCommand) {
                blocks.push_back(machine->calls[i].block);
            }
        }
        return blocks;
    }
    // The family the library detected, read back through the operations it serves.
    uint32_t OpenedFamily() {
        // The open itself failed, so there is no detected family to report.
        if (OpenHandle() != kVexa) {
            return 0xFFFFFFFF;
        }
        ClearCalls();
        uint32_t family = TQVEXA_FAMILY_NONE;
        // Each of the three operations answers other than 0 on one family only, so the first that
        // does names the family. If all three give 0, the machine belongs to none.
        if (api.ZYRWXL3Command(kVexa, 0, 0) != 0) {
            family = TQVEXA_FAMILY_WXL;
        } else if (api.ZYRRBQ2Command(kVexa, 0, 0) != 0) {
            family = TQVEXA_FAMILY_RBQ;
        } else if (api.ZYRIPMICommand(kVexa, 0, 0) != 0) {
            family = TQVEXA_FAMILY_IPM;
        }
        // Closing lets the next open detect afresh, which the table-driven tests depend on.
        api.ZYRClose(kVexa);
        return family;
    }
};

TEST_F(DetectionTest, TheProbeSendsCodes41Then1Then2WithTheirFields) {
    MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_NONE);
    // Plants 300 at offset 22 of the reply to code 1; the probe has to carry it into its code 2
    // request. A value above 255 shows that both bytes are carried.
    SetReplyField<uint16_t>(machine.get(), 1, 22, 300);
    ASSERT_EQ(kVexa, OpenHandle());
    const auto blocks = SmbiosBlocks();
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(41u, blocks[0].code);
    const uint8_t rbq4[] = {0x7A, 0x1D, 12, 0, 0, 0, 5};
    EXPECT_EQ(0, std::memcmp(rbq4, blocks[0].fields, sizeof rbq4));
    EXPECT_EQ(1u, blocks[1].code);
    EXPECT_EQ(2u, blocks[2].code);
    EXPECT_EQ(38, blocks[2].fields[0]) << "type at offset 8";
    EXPECT_EQ(0, blocks[2].fields[1] | blocks[2].fields[2]) << "0 at offset 9";
    // The fields begin at offset 8, so these two bytes are offsets 11 and 12, low byte first: 300
    // arrives as 44 and 1, and 44 + 1 * 256 = 300.
    EXPECT_EQ(300, blocks[2].fields[3] | blocks[2].fields[4] << 8) << "the size code 1 gave";
    uint32_t address = 0;
    // Offset 13 is not aligned for a 32-bit value, hence the copy instead of a cast.
    std::memcpy(&address, blocks[2].fields + 5, 4);
    EXPECT_NE(0u, address) << "a buffer address at offset 13";
    // The host information comes before the first SMBIOS request.
    EXPECT_EQ(static_cast<uint32_t>(TE_TQVBASHostInfoEx), machine->calls[0].entry);
}

// An id with a fixed family ignores both flags. A controller-dependent id is IPM with the
// controller flag and WXL without it. An unlisted id is IPM if a type 38 structure is present and
// otherwise has no family. In the rows with system id 0xFE the extended id decides.
TEST_F(DetectionTest, TheClassificationFollowsTheTableAndTheTwoFlags) {
    struct Case {
        uint8_t systemId;
        uint16_t extendedId;
        uint32_t rbq4Status;   // 0: the controller flag is set
        uint32_t type38Status; // 0: a type 38 structure is present
        uint32_t family;
    };
    // Rows that share an id differ in their statuses to show which flag counts: the unlisted id
    // with statuses 1 and 0 is IPM, with 0 and 1 it has no family, so the controller flag does not
    // matter there.
    const Case cases[] = {
        {kRbqId, 0, 0, 0, TQVEXA_FAMILY_RBQ},
        {kRbqId, 0, 1, 1, TQVEXA_FAMILY_RBQ},
        {kControllerDependentId, 0, 0, 1, TQVEXA_FAMILY_IPM},
        {kControllerDependentId, 0, 1, 0, TQVEXA_FAMILY_WXL},
        {0xFE, kControllerDependentExtendedId, 0, 1, TQVEXA_FAMILY_IPM},
        {0xFE, kControllerDependentExtendedId, 1, 1, TQVEXA_FAMILY_WXL},
        {0xFE, kRbqId, 1, 1, TQVEXA_FAMILY_RBQ}, // an extended id below 256 reads as 8-bit
        {0xFE, kNoFamilyExtendedId, 0, 0, TQVEXA_FAMILY_NONE},
        {kUnlistedId, 0, 1, 0, TQVEXA_FAMILY_IPM},
        {kUnlistedId, 0, 0, 1, TQVEXA_FAMILY_NONE},
        {0xFE, 0x0999, 1, 0, TQVEXA_FAMILY_IPM},
    };
    for (const Case& c : cases) {
        MakeMachine(machine.get(), c.systemId, c.extendedId);
        // Both queries are answered with 1 in every row; only the status behind the answer varies,
        // since a result of 0 would fail the open.
        SetSmbiosAnswer(machine.get(), 41, 1, c.rbq4Status);
        SetSmbiosAnswer(machine.get(), 2, 1, c.type38Status);
        EXPECT_EQ(c.family, OpenedFamily()) << "id " << int(c.systemId) << "/" << c.extendedId;
    }
}

// Each case spoils one step of the probe on a machine that would otherwise open as RBQ. For code 1
// anything but a result of 1 with status 0 is a failure, as is a 2 at offset 8; for codes 41 and 2
// the cases cover a result of 0.
TEST_F(DetectionTest, AFailedProbeFailsTheOpenAndLeavesNothingLoaded) {
    struct Case {
        const char* what;
        void (*spoil)(TestMachine*);
    };
    const Case cases[] = {
        {"HostInfoEx answers 0", [](TestMachine* m) { m->results[TE_TQVBASHostInfoEx] = 0; }},
        {"code 41 answers 0", [](TestMachine* m) { SetSmbiosAnswer(m, 41, 0, 0); }},
        {"code 1 answers 0", [](TestMachine* m) { SetSmbiosAnswer(m, 1, 0, 0); }},
        {"code 1 answers 2", [](TestMachine* m) { SetSmbiosAnswer(m, 1, 2, 0); }},
        {"code 1 reports a status", [](TestMachine* m) { SetSmbiosAnswer(m, 1, 1, 5); }},
        {"code 1 has 2 at offset 8", [](TestMachine* m) { SetReplyField<int16_t>(m, 1, 8, 2); }},
        {"code 2 answers 0", [](TestMachine* m) { SetSmbiosAnswer(m, 2, 0, 0); }},
    };
    for (const Case& c : cases) {
        // The machine is built anew for each case, so one case's fault does not carry over to the
        // next.
        MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_RBQ);
        c.spoil(machine.get());
        EXPECT_EQ(TQVEXA_INVALID_HANDLE, OpenHandle()) << c.what;
        EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll")) << c.what;
        EXPECT_FALSE(ModuleLoaded(L"tqvrbq32.dll")) << c.what;
        // The usual handle must be refused too: a failed open may not leave the library half open.
        EXPECT_EQ(0, api.ZYRHostInfo(kVexa, 0)) << c.what;
    }
}

// Status 9 with a result of 1 is an answer of "not there", not a failure. The open therefore
// succeeds, and the unlisted id with no type 38 structure ends without a family.
TEST_F(DetectionTest, StatusesOfTheTwoQueriesOnlyClearTheirFlags) {
    MakeMachine(machine.get(), kUnlistedId);
    SetSmbiosAnswer(machine.get(), 41, 1, 9);
    SetSmbiosAnswer(machine.get(), 2, 1, 9);
    EXPECT_EQ(TQVEXA_FAMILY_NONE, OpenedFamily());
}

TEST_F(DetectionTest, TheProbesReferenceIsGoneAndOnlyTheBindingHoldsTheModule) {
    // A machine without a family binds no family module, which leaves the base module alone to be
    // watched.
    MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_NONE);
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_TRUE(ModuleLoaded(L"tqvbas32.dll"));
    api.ZYRClose(kVexa);
    // The loader counts references, so one left over from the probe would keep the module in
    // memory after the close.
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll")) << "no reference of the probe is left";
}

TEST_F(DetectionTest, DetectionRunsAgainAtEveryOpenAndMayBindAnotherModule) {
    MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_RBQ);
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_TRUE(ModuleLoaded(L"tqvrbq32.dll"));
    api.ZYRClose(kVexa);
    // The machine changes while the library is closed; a family remembered from the first open
    // would bind the RBQ module again.
    MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_WXL);
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_FALSE(ModuleLoaded(L"tqvrbq32.dll"));
    EXPECT_TRUE(ModuleLoaded(L"tqvwxl32.dll"));
    EXPECT_NE(0, api.ZYRWXL3Command(kVexa, 1, 2));
}

// Every entry point in turn missing from its module: the open fails and no module stays.
struct Lacking {
    const char* entry;
    uint32_t family; // a machine whose open needs that module
};

// Unlike DetectionTest this fixture does not load the library in its set-up, so the test does so
// itself once the modules are chosen.
class BindingTest : public DllTest, public ::testing::WithParamInterface<Lacking> {};

TEST_P(BindingTest, AModuleLackingOneEntryPointIsRefusedWhole) {
    UseModules({GetParam().entry});
    MakeFamilyMachine(machine.get(), GetParam().family);
    ASSERT_TRUE(Load());
    EXPECT_EQ(TQVEXA_INVALID_HANDLE, OpenHandle());
    // All modules are checked, not just the one that lacks an entry: when a family module is
    // refused, the base module that the probe already used has to go as well.
    for (const wchar_t* module : kModuleFiles) {
        EXPECT_FALSE(ModuleLoaded(module));
    }
    EXPECT_EQ(0, api.ZYRDriverVersion(kVexa, 0));
}

// Each entry point, with the family on which its module's absence shows: the base module is
// needed on any machine.
#define TQVTEST_ON_Base(entry, rank) {#entry, TQVEXA_FAMILY_NONE},
// A family module is bound only on its own family's machines, so a gap in it shows up only there.
// The rank is not needed.
#define TQVTEST_ON_Rbq(entry, rank) {#entry, TQVEXA_FAMILY_RBQ},
#define TQVTEST_ON_Ipm(entry, rank) {#entry, TQVEXA_FAMILY_IPM},
#define TQVTEST_ON_Wxl(entry, rank) {#entry, TQVEXA_FAMILY_WXL},
// The group's name is pasted on to pick the macro above: group Rbq selects TQVTEST_ON_Rbq, which
// turns each entry into its name as a string and TQVEXA_FAMILY_RBQ.
#define TQVTEST_LACKING(group, file, entries) entries(TQVTEST_ON_##group)
// Built from the same list that defines the module groups, so an entry point added there gets its
// test without an edit here.
const Lacking kLacking[] = {TQVEXA_MODULE_GROUPS(TQVTEST_LACKING)};
#undef TQVTEST_LACKING
#undef TQVTEST_ON_Wxl
#undef TQVTEST_ON_Ipm
#undef TQVTEST_ON_Rbq
#undef TQVTEST_ON_Base

INSTANTIATE_TEST_SUITE_P(EachEntryPoint, BindingTest, ::testing::ValuesIn(kLacking),
                         [](const ::testing::TestParamInfo<Lacking>& param) {
                             // The entry's name serves as the test's name; it is a C identifier,
                             // as the test framework needs, and must be unique in the list.
                             return std::string(param.param.entry);
                         });

// The counterpart of the binding test: the RBQ module is incomplete, but an IPM machine does not
// bind it, so the open succeeds and the family is detected as usual.
TEST_F(DetectionTest, AFamilyModuleLackingAnEntryPointOnAnotherFamilyDoesNotMatter) {
    UseModules({"TQVRBQDriverHeartBeatInterval"});
    MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_IPM);
    EXPECT_EQ(TQVEXA_FAMILY_IPM, OpenedFamily());
}

} // namespace
} // namespace tqvtest

// Every exported operation on every family: which entry point is called, with exactly which
// arguments, and which result comes back; refused calls reach no module and write nothing.
#include "apilibrary/tqvexa/tests/machines.h"

#include <functional>
#include <vector>

namespace tqvtest {
namespace {

// The two values differ from each other and from 0, so swapped, dropped or repeated arguments show
// up in the log.
constexpr uint32_t kA = 0x11111111;
constexpr uint32_t kB = 0x22222222;
// Cannot clash with an entry point, as TestEntry values start at 0.
constexpr int kNone = -1;

// Turns the family values 0, 1, 2 and 4 into columns 0 to 3 of Route::entries. Only IPM needs
// moving, from 4 to 3.
int FamilyIndex(uint32_t family) {
    return family == TQVEXA_FAMILY_IPM ? 3 : static_cast<int>(family);
}

// One operation and what is expected of it on each family. The call member hides the different
// signatures, so one loop can run them all with a handle of its choice.
struct Route {
    const char* name;
    std::function<uint16_t(const Api&, uint32_t)> call;
    int arguments;  // 1 or 2: the entry point receives (kA) or (kA, kB)
    int entries[4]; // per family 0, WXL, RBQ, IPM: the entry point called, or kNone
};

// Built on first use and then shared by the tests. A new operation that takes one or two plain
// arguments needs only a row here to be covered by the routing, foreign-handle and after-close
// tests.
const std::vector<Route>& Routes() {
    static const std::vector<Route> routes = {
        {"DriverVersion",
         [](const Api& a, uint32_t h) { return a.ZYRDriverVersion(h, kA); },
         1,
         {TE_TQVBASDriverVersion, TE_TQVBASDriverVersion, TE_TQVBASDriverVersion,
          TE_TQVBASDriverVersion}},
        {"HostInfo",
         [](const Api& a, uint32_t h) { return a.ZYRHostInfo(h, kA); },
         1,
         {TE_TQVBASHostInfo, TE_TQVBASHostInfo, TE_TQVBASHostInfo, TE_TQVBASHostInfo}},
        {"OSShutdown",
         [](const Api& a, uint32_t h) { return a.ZYROSShutdown(h, kA, kB); },
         2,
         {TE_TQVBASOSShutdown, TE_TQVBASOSShutdown, TE_TQVBASOSShutdown, TE_TQVBASOSShutdown}},
        {"DriverHeartBeatInterval",
         [](const Api& a, uint32_t h) { return a.ZYRDriverHeartBeatInterval(h, kA, kB); },
         2,
         {kNone, TE_TQVWXLDriverHeartBeatInterval, TE_TQVRBQDriverHeartBeatInterval,
          TE_TQVIPMDriverHeartBeatInterval}},
        {"HostControl",
         [](const Api& a, uint32_t h) { return a.ZYRHostControl(h, kA, kB); },
         2,
         {kNone, TE_TQVWXLHostControl, TE_TQVRBQHostControl, TE_TQVIPMHostControl}},
        {"HostWatchDogControl",
         [](const Api& a, uint32_t h) { return a.ZYRHostWatchDogControl(h, kA, kB); },
         2,
         {kNone, TE_TQVWXLHostWatchDogControl, TE_TQVRBQHostWatchDogControl,
          TE_TQVIPMHostWatchDogControl}},
        {"RBQ2Command",
         [](const Api& a, uint32_t h) { return a.ZYRRBQ2Command(h, kA, kB); },
         2,
         {kNone, kNone, TE_TQVRBQ2Command, kNone}},
        {"WXL3Command",
         [](const Api& a, uint32_t h) { return a.ZYRWXL3Command(h, kA, kB); },
         2,
         {kNone, TE_TQVWXL3Command, kNone, kNone}},
        {"WXL4Command",
         [](const Api& a, uint32_t h) { return a.ZYRWXL4Command(h, kA, kB); },
         2,
         {kNone, TE_TQVWXL4Command, kNone, kNone}},
        {"WXL5Command",
         [](const Api& a, uint32_t h) { return a.ZYRWXL5Command(h, kA, kB); },
         2,
         {kNone, TE_TQVWXL5Command, kNone, kNone}},
        {"WXL6Command",
         [](const Api& a, uint32_t h) { return a.ZYRWXL6Command(h, kA, kB); },
         2,
         {kNone, TE_TQVWXL6Command, kNone, kNone}},
        {"SMICCommand",
         [](const Api& a, uint32_t h) { return a.ZYRSMICCommand(h, kA, kB); },
         2,
         {kNone, kNone, kNone, TE_TQVIPMSMICCommand}},
        {"IPMICommand",
         [](const Api& a, uint32_t h) { return a.ZYRIPMICommand(h, kA, kB); },
         2,
         {kNone, kNone, kNone, TE_TQVIPMCommand}},
        {"NRQCommand",
         [](const Api& a, uint32_t h) { return a.ZYRNRQCommand(h, kA, kB); },
         2,
         {kNone, kNone, kNone, kNone}},
        // On IPM machines the IPM module answers first; a result of 1 keeps the base module out.
        {"BIOSVersion",
         [](const Api& a, uint32_t h) { return a.ZYRBIOSVersion(h, kA); },
         1,
         {TE_TQVBASBIOSVersion, TE_TQVBASBIOSVersion, TE_TQVBASBIOSVersion, TE_TQVIPMBIOSVersion}},
        {"HostTagControl",
         [](const Api& a, uint32_t h) { return a.ZYRHostTagControl(h, kA, kB); },
         2,
         {TE_TQVBASHostTagControl, TE_TQVBASHostTagControl, TE_TQVBASHostTagControl,
          TE_TQVIPMHostTagControl}},
    };
    return routes;
}

// Opens the library on a machine of the family given as the test parameter, so each test starts
// with a valid handle and an empty call log.
class RoutingTest : public DllTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        DllTest::SetUp();
        MakeFamilyMachine(machine.get(), GetParam());
        // With any other value the IPM module's answer would be followed by a call to the base
        // module, and the check for exactly one call would fail on IPM machines.
        machine->results[TE_TQVIPMBIOSVersion] = 1;
        machine->results[TE_TQVIPMHostTagControl] = 1;
        ASSERT_TRUE(Load());
        ASSERT_EQ(kVexa, OpenHandle());
        // Discards whatever was logged while loading and opening, so tests count only their own
        // calls.
        ClearCalls();
    }
};

// Runs every row against the current family and checks the entry point, the arguments and the
// result in the log.
TEST_P(RoutingTest, EachOperationReachesItsEntryPointWithTheCallersArguments) {
    for (const Route& route : Routes()) {
        ClearCalls();
        const int entry = route.entries[FamilyIndex(GetParam())];
        const uint16_t result = route.call(api, kVexa);
        // An operation the family does not serve must answer 0 without reaching a module; the call
        // count tells this apart from a module that answered 0.
        if (entry == kNone) {
            EXPECT_EQ(0, result) << route.name;
            EXPECT_EQ(0, CallCount()) << route.name;
            continue;
        }
        ASSERT_EQ(1, CallCount()) << route.name;
        const TestCall& call = machine->calls[0];
        EXPECT_EQ(static_cast<uint32_t>(entry), call.entry) << route.name;
        EXPECT_EQ(kA, call.args[0]) << route.name;
        // For a one-argument entry point the test module logs 0 as the second argument.
        EXPECT_EQ(route.arguments == 2 ? kB : 0u, call.args[1]) << route.name;
        EXPECT_EQ(machine->results[entry], result) << route.name;
    }
}

// The library is open here, so the handle alone is the reason for refusal.
TEST_P(RoutingTest, WithAForeignHandleNothingIsCalled) {
    for (const Route& route : Routes()) {
        EXPECT_EQ(0, route.call(api, kVexa + 1)) << route.name;
    }
    // The fill pattern differs from the machine's identifiers and from the 0 or 1 of a finished
    // query, so a write to id or present would be seen.
    uint8_t id = 0xAA, present = 0xAA;
    uint16_t extended = 0xAAAA;
    uint32_t host = 0xAAAAAAAA;
    EXPECT_EQ(0, api.ZYRHostInfoEx(kVexa + 1, &id, &extended, &host));
    EXPECT_EQ(0, api.ZYRRBQ4InfoEx(kVexa + 1, &present));
    EXPECT_EQ(0xAA, present);
    EXPECT_EQ(0xAA, id);
    // One check at the end covers all the calls above, since the log is not cleared between them.
    EXPECT_EQ(0, CallCount());
}

TEST_P(RoutingTest, HostInfoExPassesThePointersAndTheModuleFillsThem) {
    uint8_t id = 0;
    uint16_t extended = 0;
    uint32_t host = 0;
    // The 1 and the host value below come from the fixture's default machine, as nothing here sets
    // them.
    EXPECT_EQ(1, api.ZYRHostInfoEx(kVexa, &id, &extended, &host));
    ASSERT_EQ(1, CallCount());
    EXPECT_EQ(static_cast<uint32_t>(TE_TQVBASHostInfoEx), machine->calls[0].entry);
    // Equal addresses show that the module got the caller's own pointers, not those of temporaries
    // inside the library.
    EXPECT_EQ(Address(&id), machine->calls[0].args[0]);
    EXPECT_EQ(Address(&extended), machine->calls[0].args[1]);
    EXPECT_EQ(Address(&host), machine->calls[0].args[2]);
    EXPECT_EQ(machine->systemId, id);
    EXPECT_EQ(0x12345678u, host);
}

TEST_P(RoutingTest, SmbiosCommandHandsTheBlockOverUntouched) {
    SmbiosCommandBlock block;
    // Multiplying by 7 gives each of the 256 positions a different byte (3, 10, 17 and so on), so
    // a shifted or lost byte is noticed. The code is then set over the first four.
    for (size_t i = 0; i < sizeof block; ++i) {
        reinterpret_cast<uint8_t*>(&block)[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    block.code = 200; // a code this module does not serve: it answers 0 and writes nothing
    const SmbiosCommandBlock before = block;
    EXPECT_EQ(0, api.ZYRSMBIOSCommand(kVexa, &block));
    ASSERT_EQ(1, CallCount());
    // Compares what the module received; the last check below compares what the caller has
    // afterwards.
    EXPECT_EQ(0, std::memcmp(&before, &machine->calls[0].block, sizeof block));
    EXPECT_EQ(Address(&block), machine->calls[0].args[0]);
    EXPECT_EQ(0, std::memcmp(&before, &block, sizeof block));
}

// RBQ and IPM pass the caller's record to their own module, WXL turns it into SMBIOS commands for
// the base module, and a machine without a family refuses it.
TEST_P(RoutingTest, LogEventGoesToTheFamilyModule) {
    LogEventRecord record = {};
    record.recordType = 1;
    const uint16_t result = api.ZYRLogEvent(kVexa, &record);
    switch (GetParam()) {
    case TQVEXA_FAMILY_RBQ:
    case TQVEXA_FAMILY_IPM: {
        const TestEntry entry =
            GetParam() == TQVEXA_FAMILY_RBQ ? TE_TQVRBQLogEvent : TE_TQVIPMLogEvent;
        ASSERT_EQ(1, CallCount());
        EXPECT_EQ(static_cast<uint32_t>(entry), machine->calls[0].entry);
        EXPECT_EQ(Address(&record), machine->calls[0].args[0]);
        EXPECT_EQ(machine->results[entry], result);
        break;
    }
    case TQVEXA_FAMILY_WXL:
        EXPECT_EQ(1, result) << "translated into SMBIOS commands";
        // The fixed-length record set up above takes two commands.
        EXPECT_EQ(2, CallsOf(TE_TQVBASSMBIOSCommand));
        break;
    default:
        EXPECT_EQ(0, result);
        EXPECT_EQ(0, CallCount());
    }
}

TEST_P(RoutingTest, AfterTheLastCloseEveryOperationIsRefused) {
    // SetUp opened the library once, so this single close is the last and must unload the modules.
    api.ZYRClose(kVexa);
    EXPECT_FALSE(ModuleLoaded(L"tqvbas32.dll"));
    // All three are checked on every family, so a module that does not belong to the machine must
    // be absent too.
    for (const wchar_t* family : {L"tqvrbq32.dll", L"tqvipm32.dll", L"tqvwxl32.dll"}) {
        EXPECT_FALSE(ModuleLoaded(family));
    }
    // Drops any calls logged up to and during the close, leaving only the refused operations to
    // count.
    ClearCalls();
    for (const Route& route : Routes()) {
        EXPECT_EQ(0, route.call(api, kVexa)) << route.name;
    }
    EXPECT_EQ(0, CallCount());
}

// Runs each RoutingTest case four times, once for each family value in kFamilies.
INSTANTIATE_TEST_SUITE_P(Families, RoutingTest, ::testing::ValuesIn(kFamilies));

class FallbackTest : public DllTest {
protected:
    // Gives both operations with a fallback the same pair of results, so one case checks them
    // together. Returns void because the ASSERT macros need that.
    void OpenIpm(uint16_t ipmResult, uint16_t baseResult) {
        MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_IPM);
        machine->results[TE_TQVIPMBIOSVersion] = ipmResult;
        machine->results[TE_TQVIPMHostTagControl] = ipmResult;
        machine->results[TE_TQVBASBIOSVersion] = baseResult;
        machine->results[TE_TQVBASHostTagControl] = baseResult;
        ASSERT_TRUE(Load());
        ASSERT_EQ(kVexa, OpenHandle());
        ClearCalls();
    }
};

TEST_F(FallbackTest, AnIpmResultOtherThanOneAsksTheBaseModuleWithTheSameArguments) {
    struct Case {
        uint16_t ipm, base, expected;
        int baseCalls;
    };
    // With 1 from IPM the base module's 5 is never asked for; with 0 the base module's 7 comes
    // back; with 2 its 0 does, so a non-zero IPM result other than 1 is not kept.
    for (const Case& c : {Case{1, 5, 1, 0}, Case{0, 7, 7, 1}, Case{2, 0, 0, 1}}) {
        OpenIpm(c.ipm, c.base);
        EXPECT_EQ(c.expected, api.ZYRBIOSVersion(kVexa, kA));
        EXPECT_EQ(c.expected, api.ZYRHostTagControl(kVexa, kA, kB));
        // Two operations ran, so a case with a fallback expects 2 * 1 = 2 base calls and one
        // without expects 0.
        EXPECT_EQ(2 * c.baseCalls,
                  CallsOf(TE_TQVBASBIOSVersion) + CallsOf(TE_TQVBASHostTagControl));
        // Covers the IPM calls and the base calls alike, so the fallback must pass on the same
        // first argument.
        for (int i = 0; i < CallCount(); ++i) {
            EXPECT_EQ(kA, machine->calls[i].args[0]);
        }
        // The next case sets new answers and loads the library again, so this one has to be gone
        // first.
        Unload();
    }
}

class Rbq4InfoTest : public DllTest {};

TEST_F(Rbq4InfoTest, TheQueryRanAndTheByteTellsWhetherTheInformationIsThere) {
    struct Case {
        uint16_t moduleResult;
        uint32_t status;
        uint16_t expected;
        uint8_t present;
    };
    // A module result of 1 means the query ran, and the status then sets the byte: 0 gives 1, 3
    // gives 0. A result of 0 or 2 makes the operation answer 0 and clears the byte, even with
    // status 0.
    for (const Case& c : {Case{1, 0, 1, 1}, Case{1, 3, 1, 0}, Case{0, 0, 0, 0}, Case{2, 0, 0, 0}}) {
        MakeFamilyMachine(machine.get(), TQVEXA_FAMILY_NONE);
        ASSERT_TRUE(Load());
        ASSERT_EQ(kVexa, OpenHandle());
        // Set after opening, so this answer serves the query under test and not any command sent
        // while the library opened.
        SetSmbiosAnswer(machine.get(), 41, c.moduleResult, c.status);
        ClearCalls();
        // Neither 0 nor 1, so a byte the library failed to write would not pass.
        uint8_t present = 0xEE;
        EXPECT_EQ(c.expected, api.ZYRRBQ4InfoEx(kVexa, &present));
        EXPECT_EQ(c.present, present);
        ASSERT_EQ(1, CallCount());
        const SmbiosCommandBlock& block = machine->calls[0].block;
        EXPECT_EQ(41u, block.code);
        const uint8_t expectedFields[] = {0x7A, 0x1D, 12, 0, 0, 0, 5};
        // Checks the seven bytes at block offsets 8 to 14, as logged before the module's reply.
        EXPECT_EQ(0, std::memcmp(expectedFields, block.fields, sizeof expectedFields));
        Unload();
    }
}

TEST_F(Rbq4InfoTest, AClosedLibraryLeavesTheByteAlone) {
    ASSERT_TRUE(Load());
    uint8_t present = 0xEE;
    // Loaded but not yet opened: the byte keeps its value, whereas a query that fails on an open
    // library writes 0.
    EXPECT_EQ(0, api.ZYRRBQ4InfoEx(kVexa, &present));
    EXPECT_EQ(0xEE, present);
    ASSERT_EQ(kVexa, OpenHandle());
    EXPECT_EQ(0, api.ZYRRBQ4InfoEx(kVexa, nullptr)) << "no byte to write";
}

} // namespace
} // namespace tqvtest

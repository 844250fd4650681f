// tqvexa.exe with the reference modules, run as a user runs it: one process per command, the
// machine description and its state file in a scratch directory of the test's own.
#include "refmodules/emu/machine.h"
#include "refmodules/tests/table_files.h"
#include "tools/tests/tool_runner_win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tqvtest::RunTool;
using tqvtest::ScratchDirectory;
using tqvtest::ToolRun;

// Runs the command-line tool as separate processes and checks exit codes and printed text. Most
// tests build a Machine, which puts a description into its own scratch directory and passes it to
// each run, so whatever one command leaves for the next must travel through the state file there.
// The order of runs within a test therefore matters. The expected exit codes follow one scheme: 0
// for success, 1 for a request the machine cannot answer, 2 for a usage mistake, and 3 for a
// description, table or state file that is refused.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A scratch directory holding one machine description; every command runs on it.
class Machine {
public:
    // A sample description copied from the tool's directory, so its state file stays here.
    static Machine Sample(const std::wstring& name) {
        // Returning by value works because the directory is held through a pointer: a move hands
        // the same ScratchDirectory on, so the path in description_ stays right.
        Machine m;
        m.description_ =
            m.scratch_->Write(name, tqvtest::ReadFileBytes(tqvtest::SampleMachine(name)));
        return m;
    }
    static Machine Described(const std::string& text) {
        Machine m;
        m.description_ = m.scratch_->Write(L"machine.txt", text);
        return m;
    }
    ToolRun Run(std::vector<std::string> args) const {
        // The option goes in front because it belongs to the tool and not to the command. The
        // vector is taken by value, so the caller's arguments stay as they were.
        args.insert(args.begin(), {"--machine", tqvtest::Narrow(description_)});
        return RunTool(*scratch_, args);
    }
    const ScratchDirectory& scratch() const { return *scratch_; }
    const std::wstring& description() const { return description_; }

private:
    // Private, so a Machine can only come from Sample or Described and has had a description
    // written for it.
    Machine() : scratch_(new ScratchDirectory) {}
    std::unique_ptr<ScratchDirectory> scratch_;
    std::wstring description_;
};

// A sample description and the family name that "info" is expected to print for it.
struct FamilyCase {
    const wchar_t* sample;
    const char* family;
};
constexpr FamilyCase kFamilies[] = {
    {L"ipm-server.machine", "IPM"}, {L"ipm-generic.machine", "IPM"}, {L"wxl-server.machine", "WXL"},
    {L"rbq-server.machine", "RBQ"}, {L"base-only.machine", "none"},
};
// One sample for each family that has a controller. The entries are picked by position, so
// reordering kFamilies changes which machines the watchdog and log tests run on; index 1 is a
// second IPM sample and index 4 has no family.
const FamilyCase kControllerFamilies[] = {kFamilies[0], kFamilies[2], kFamilies[3]};

TEST(ToolInfo, NamesTheFamilyOfEachMachine) {
    for (const FamilyCase& c : kFamilies) {
        SCOPED_TRACE(tqvtest::Narrow(c.sample));
        const Machine m = Machine::Sample(c.sample);
        const ToolRun run = m.Run({"info"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        // The " (" after the name ends the match there, so a longer family name with the same
        // beginning would not pass.
        EXPECT_TRUE(Has(run.out, std::string("Hardware family           : ") + c.family + " ("))
            << run.out;
        EXPECT_TRUE(Has(run.out, "Interface version         : 5.93\n"));
        // The text stops after the third dot, which leaves the last part of the driver version
        // free to change.
        EXPECT_TRUE(Has(run.out, "Driver version            : 5.93.0."));
    }
}

TEST(ToolInfo, TheDefaultMachineIsOfTheIpmFamily) {
    ScratchDirectory scratch;
    // Passing null removes the variable, so a value set outside the test cannot replace the
    // built-in machine this run without --machine must use. The state goes to the scratch
    // directory, since there is no description file for it to sit beside.
    SetEnvironmentVariableW(L"TQVEXA_MACHINE", nullptr);
    SetEnvironmentVariableW(L"TQVEXA_STATE", scratch.Path(L"default.state").c_str());
    const ToolRun run = RunTool(scratch, {"info"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Has(run.out, "Hardware family           : IPM (IPMI management controller)"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "Machine description       : built-in default machine"));
    EXPECT_TRUE(Has(run.out, "Product name              : TX-4200"));
    EXPECT_TRUE(Has(run.out, "RBQ4 information          : available (PCI 03:00.5"));
    EXPECT_TRUE(Has(run.out, "Controller firmware       : 2.14"));
}

// The relative name matches the table.bin that the tests write next to this description.
constexpr char kTableMachine[] =
    "[machine]\nsystem_id = 0x42\n[smbios]\nsource = file\nfile = table.bin\n";

// Builds table bytes from a description with the given product and IPMI interface. With "none" the
// table has no type 38 structure, which the family test below relies on.
std::vector<uint8_t> TableWithProduct(const char* product, const char* ipmi) {
    const std::string text =
        std::string("[machine]\nsystem_id = 1\n[system]\nmanufacturer = Table Maker\n"
                    "product = ") +
        product + "\nuuid = 00112233-4455-6677-8899-aabbccddeeff\n[ipmi]\ninterface = " + ipmi +
        "\n";
    return tqvtest::BuiltTable(text.c_str());
}

TEST(ToolSmbios, DecodesSystemAndIpmiStructuresFromEveryTableFileForm) {
    const std::vector<uint8_t> table = TableWithProduct("FROM-FILE-9", "bt");
    // The same table is wrapped in four file forms and must read alike, so the expectations inside
    // the loop do not depend on the form.
    for (tqvtest::FileForm form : {tqvtest::FileForm::Raw, tqvtest::FileForm::Smbios3Dump,
                                   tqvtest::FileForm::Smbios2Dump, tqvtest::FileForm::Rsmb}) {
        SCOPED_TRACE(tqvtest::FileFormName(form));
        const Machine m = Machine::Described(kTableMachine);
        m.scratch().Write(L"table.bin", tqvtest::TableFile(table, form, 3, 1, 12));
        // Mixes the long and short option, and a type given by name and by number, so one run
        // covers both spellings and shows that repeated options add up.
        const ToolRun run = m.Run({"smbios", "--type", "system", "-t", "38"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        // Matching the lines as one string also checks their order and that nothing stands between
        // them.
        EXPECT_TRUE(Has(run.out, "Handle 0x0100, DMI type 1, 27 bytes\nSystem Information\n"
                                 "\tManufacturer: Table Maker\n\tProduct Name: FROM-FILE-9\n"))
            << run.out;
        EXPECT_TRUE(Has(run.out, "\tUUID: 00112233-4455-6677-8899-aabbccddeeff\n"));
        EXPECT_TRUE(
            Has(run.out, "IPMI Device Information\n\tInterface Type: BT (Block Transfer)\n"));
        // The identifier is in no list: the type 38 structure alone makes the machine IPM.
        EXPECT_TRUE(Has(m.Run({"info"}).out, "Hardware family           : IPM"));
    }
}

TEST(ToolSmbios, WithoutATypeThirtyEightStructureTheMachineHasNoFamily) {
    const Machine m = Machine::Described(kTableMachine);
    m.scratch().Write(L"table.bin", TableWithProduct("NO-IPMI", "none"));
    const ToolRun info = m.Run({"info"});
    EXPECT_TRUE(Has(info.out, "Hardware family           : none")) << info.out << info.err;
    const ToolRun ipmi = m.Run({"smbios", "--type", "38"});
    // The table itself is valid, so asking for an absent structure gives 1 and not the 3 of a
    // refused file.
    EXPECT_EQ(1, ipmi.exitCode);
    EXPECT_TRUE(Has(ipmi.err, "no structure of type 38 (IPMI Device Information)")) << ipmi.err;
}

TEST(ToolSmbios, ATruncatedTableFileIsRefusedCleanly) {
    std::vector<uint8_t> file = tqvtest::TableFile(TableWithProduct("CUT", "kcs"),
                                                   tqvtest::FileForm::Smbios3Dump, 3, 2, 12);
    // The bytes come off the end, so the file still starts as a proper dump but the table stops
    // early.
    file.resize(file.size() - 40);
    for (const char* command : {"info", "smbios"}) {
        const Machine m = Machine::Described(kTableMachine);
        m.scratch().Write(L"table.bin", file);
        const ToolRun run = m.Run({command});
        EXPECT_EQ(3, run.exitCode) << run.out;
        EXPECT_TRUE(Has(run.err, "table.bin: SMBIOS table refused: the table is truncated"))
            << run.err;
        // A refused table must not leave half a report on standard output; the explanation goes to
        // the error stream only.
        EXPECT_EQ("", run.out);
    }
}

TEST(ToolWatchdog, SetGetAndResetPersistAcrossProcessesOnEveryFamily) {
    for (const FamilyCase& c : kControllerFamilies) {
        SCOPED_TRACE(c.family);
        const Machine m = Machine::Sample(c.sample);
        // This has to come first: the state is still fresh, and once a timer has been set the same
        // command succeeds, as it does further down.
        ToolRun run = m.Run({"watchdog", "reset"});
        EXPECT_EQ(1, run.exitCode);
        EXPECT_TRUE(Has(run.err, "Attempt to start un-initialized watchdog (completion code 0x80)"))
            << run.err;

        EXPECT_EQ(0, m.Run({"watchdog", "set", "300", "--action", "power-cycle"}).exitCode);
        // The timer was set by a process that has already ended, so these values can only come
        // from what it stored.
        run = m.Run({"watchdog", "get"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        EXPECT_TRUE(Has(run.out, "Watchdog Timer Is:      Started/Running\n")) << run.out;
        EXPECT_TRUE(Has(run.out, "Watchdog Timer Actions: Power Cycle (0x03)\n"));
        EXPECT_TRUE(Has(run.out, "Initial Countdown:      300 sec\n"));

        run = m.Run({"watchdog", "reset"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        EXPECT_TRUE(Has(run.out, "300 seconds to go"));
        EXPECT_EQ(0, m.Run({"watchdog", "off"}).exitCode);
        EXPECT_TRUE(Has(m.Run({"watchdog", "get"}).out, "Watchdog Timer Is:      Stopped\n"));
    }
}

TEST(ToolWatchdog, IpmiRequestsSeeTheTimerTheWatchdogCommandSet) {
    const Machine m = Machine::Sample(L"ipm-server.machine");
    // IPMI counts the timer in units of 100 ms, low byte first: 10 seconds are 100 units, 0x64,
    // which appear as "64 00" at the end of the expected bytes.
    ASSERT_EQ(0, m.Run({"watchdog", "set", "10"}).exitCode);
    const ToolRun viaIpmi = m.Run({"ipmi", "raw", "0x06", "0x25"});
    EXPECT_EQ(0, viaIpmi.exitCode) << viaIpmi.err;
    EXPECT_TRUE(Has(viaIpmi.out, " 44 01 00 00 64 00")) << viaIpmi.out;
    // Six bytes at three characters each make 18. The comparison stops there because the present
    // countdown comes next in the IPMI response and moves on between the two runs.
    EXPECT_EQ(viaIpmi.out.substr(0, 18),
              m.Run({"ipmi", "raw", "--smic", "6", "0x25"}).out.substr(0, 18));

    // A short timer that runs out between two processes takes its action and logs it.
    ASSERT_EQ(0, m.Run({"watchdog", "set", "1", "--action", "power-down"}).exitCode);
    // Waits past the one-second timeout while no tool process is running, so the expiry has to be
    // worked out by the next command from the stored state.
    Sleep(1300);
    EXPECT_TRUE(Has(m.Run({"chassis", "status"}).out, "Chassis Power is off"));
    EXPECT_TRUE(Has(m.Run({"sel", "list"}).out, "| Watchdog 2 #0x01 | Power down | Asserted"));
    // The flag follows from the timer use: the low three bits of the 0x44 seen above are 4, and
    // bit 4 is 0x10.
    EXPECT_TRUE(Has(m.Run({"watchdog", "get"}).out, "Timer Expiration Flags: 0x10"));
}

// Two writers add to one log at the same time. An entry overwritten by the other process, or a
// record id given out twice, makes one of the counts at the end fall below 80.
TEST(ToolSel, EntriesAddedByTwoProcessesAtOnceAreAllThere) {
    constexpr int kPerProcess = 40;
    const Machine m = Machine::Sample(L"ipm-server.machine");
    // Starts from an empty log, so the total checked at the end holds nothing but the writers'
    // entries.
    ASSERT_EQ(0, m.Run({"sel", "clear"}).exitCode);
    // The writers get only a count and a second number as arguments; the machine to work on
    // reaches them through the environment.
    SetEnvironmentVariableW(L"TQVEXA_MACHINE", m.description().c_str());
    HANDLE first =
        tqvtest::StartProgram(L"tool_sel_writer.exe", std::to_wstring(kPerProcess) + L" 0xC1");
    // Started before the first writer is waited for; waiting in between would run them one after
    // the other and test nothing.
    HANDLE second =
        tqvtest::StartProgram(L"tool_sel_writer.exe", std::to_wstring(kPerProcess) + L" 0xC2");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, tqvtest::WaitProgram(first));
    EXPECT_EQ(0, tqvtest::WaitProgram(second));

    const ToolRun list = m.Run({"sel", "list"});
    ASSERT_EQ(0, list.exitCode) << list.err;
    // Sets, so that duplicates collapse: a repeated event or record id lowers the size where a
    // plain counter would not notice.
    std::set<std::pair<int, int>> seen;
    std::set<std::string> ids;
    for (size_t at = 0; at < list.out.size();) {
        const size_t end = list.out.find('\n', at);
        // When the last line has no line feed, end is npos and substr simply takes the rest of the
        // text.
        const std::string line = list.out.substr(at, end - at);
        unsigned id = 0;
        unsigned type = 0;
        unsigned number = 0;
        const size_t sensor = line.find("Sensor type 0x");
        // Lines that do not have a record id in front and a sensor type with a number are skipped,
        // so other text in the list does not disturb the counts.
        if (sensor != std::string::npos && std::sscanf(line.c_str(), "%x", &id) == 1 &&
            std::sscanf(line.c_str() + sensor, "Sensor type 0x%x #0x%x", &type, &number) == 2) {
            seen.insert({static_cast<int>(type), static_cast<int>(number)});
            ids.insert(line.substr(0, 4));
        }
        // Without a further line feed the position jumps to the end of the text, which ends the
        // loop; adding 1 to npos would wrap to 0 and start over.
        at = end == std::string::npos ? list.out.size() : end + 1;
    }
    EXPECT_EQ(2u * kPerProcess, seen.size()) << list.out;
    EXPECT_EQ(2u * kPerProcess, ids.size()) << "every entry has its own record id";
    // The 80 is 2 * kPerProcess written out, so it must change with the constant. It also catches
    // surplus entries that the parsing above would skip.
    EXPECT_TRUE(Has(m.Run({"sel", "info"}).out, "Entries          : 80\n"));
}

TEST(ToolSel, AddListAndClear) {
    const Machine m = Machine::Sample(L"ipm-generic.machine");
    EXPECT_EQ("SEL has no entries\n", m.Run({"sel", "list"}).out);
    EXPECT_EQ("Added SEL entry 0x0001.\n", m.Run({"sel", "add", "0x12", "0", "3"}).out);
    EXPECT_EQ(0, m.Run({"sel", "add", "0x12", "0", "3", "--deassert"}).exitCode);
    const ToolRun list = m.Run({"sel", "list"});
    // This text is common to both entries whatever their direction; the next check then finds
    // exactly one of them marked as deasserted.
    EXPECT_EQ(
        2u, tqvtest::CountLines(list.out, "| System Event #0x00 | Entry added to auxiliary log |"));
    EXPECT_EQ(1u, tqvtest::CountLines(list.out, "| Deasserted"));
    EXPECT_EQ("SEL cleared.\n", m.Run({"sel", "clear"}).out);
    EXPECT_EQ("SEL has no entries\n", m.Run({"sel", "list"}).out);
}

TEST(ToolLogs, EventRecordsReachTheFirmwareLogOnEveryFamily) {
    for (const FamilyCase& c : kControllerFamilies) {
        SCOPED_TRACE(c.family);
        const Machine m = Machine::Sample(c.sample);
        EXPECT_EQ("Firmware event log is empty.\n", m.Run({"firmware-log"}).out);
        ToolRun run = m.Run({"log-event", "0x12", "1", "2", "0xff"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        // Only one data byte is given here. The fixed form fills the record with zeros, hence "09
        // 00 00" below, while the variable form lists just the bytes it was given.
        EXPECT_EQ(0, m.Run({"log-event", "--fixed", "0x34", "9"}).exitCode);
        run = m.Run({"firmware-log", "list"});
        EXPECT_TRUE(Has(run.out, "Firmware event log: 2 of 256 entries\n")) << run.out;
        EXPECT_TRUE(Has(run.out, "| variable | 0x12  | 01 02 ff\n"));
        EXPECT_TRUE(Has(run.out, "| fixed    | 0x34  | 09 00 00"));
        std::vector<std::string> tooLong = {"log-event", "1"};
        // Two strings are there already and resize adds only the missing ones, so the command
        // carries the event and 25 data bytes of "7".
        tooLong.resize(2 + 25, "7");
        EXPECT_EQ(2, m.Run(tooLong).exitCode) << "25 data bytes do not fit a record";
        EXPECT_EQ("Firmware event log cleared.\n", m.Run({"firmware-log", "clear"}).out);
    }
    // Outside the loop because this looks at the event through the System Event Log, which the WXL
    // machine, for one, does not have. In the expected record, 12 is the event and 07 the data
    // byte from the command.
    const Machine ipm = Machine::Sample(L"ipm-server.machine");
    ASSERT_EQ(0, ipm.Run({"log-event", "0x12", "7"}).exitCode);
    EXPECT_TRUE(Has(ipm.Run({"sel", "list"}).out, "| OEM record c0 | 7a1d00 | 120001070000"));
}

TEST(ToolUsage, HelpAndMistakesAnswerWithTheirExitCodes) {
    ScratchDirectory scratch;
    ToolRun run = RunTool(scratch, {"--help"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_TRUE(Has(run.out, "Usage: tqvexa [--machine FILE] COMMAND [ARGUMENTS]"));
    EXPECT_TRUE(Has(run.out, "  watchdog      watchdog get | set SECONDS | reset | off\n"));
    run = RunTool(scratch, {"sel", "--help"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_TRUE(Has(run.out, "Usage: tqvexa sel list\n"));

    std::vector<std::string> bytes65 = {"ipmi", "raw", "6", "1"};
    // One byte past the limit of 64, after the four leading words.
    bytes65.resize(4 + 65, "0");
    std::vector<std::string> bytes300 = {"ipmi", "raw", "6", "1"};
    // Far enough over to hit the limit on arguments first, so the message is about 127 arguments
    // and not about 64 data bytes.
    bytes300.resize(4 + 300, "0");
    // Each entry pairs arguments with a part of the message they must cause. Several sit just past
    // a limit. The pre-timeout has two: it must be below the timeout, so 10 seconds allow 9, and
    // it is capped at 255 even for 600. The 6553 seconds follow from a 16-bit count of 100 ms
    // units: 65530 fits and 65540 does not.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } mistakes[] = {
        {{}, "Commands:"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"watchdog", "set", "0"}, "needs SECONDS from 1 to 6553"},
        {{"watchdog", "set", "10", "--action", "explode"},
         "unknown action 'explode': expected reset, power-down, power-cycle or none"},
        {{"watchdog", "set", "10", "--pretimeout", "10"},
         "bad pre-timeout '10': expected 0 to 9 seconds"},
        {{"watchdog", "set", "600", "--pretimeout", "256"},
         "bad pre-timeout '256': expected 0 to 255 seconds"},
        {{"watchdog", "set", "10", "--pretimeout"}, "option '--pretimeout' needs a value"},
        {{"watchdog", "set", "10", "--colour", "red"}, "unknown option '--colour'"},
        {{"watchdog", "sleep"}, "unknown watchdog operation 'sleep'"},
        {{"ipmi", "raw", "0x06"}, "needs a network function and a command"},
        {{"ipmi", "raw", "0x06", "0x01", "256"}, "bad data byte '256': expected 0 to 0xff"},
        {bytes65, "at most 64 data bytes (65 given)"},
        {bytes300, "more than 127 arguments"},
        {{"smbios", "--type", "cpu"}, "bad structure type 'cpu'"},
        {{"smbios", "--type"}, "option '--type' needs a structure type"},
        {{"log-event", "0x12", "--fixed"}, "bad data byte '--fixed'"},
        {{"log-event", "256"}, "bad event '256': expected 0 to 0xff"},
        {{"sel", "add", "x", "y", "z"}, "bad argument 'x'"},
        {{"sel", "remove"}, "unknown sel operation 'remove'"},
        {{"asset-tag", "set", "tab\there"}, "printable ASCII characters only"},
        {{"asset-tag", "set", "caf\xC3\xA9"}, "printable ASCII characters only"},
        {{"asset-tag", "set", std::string(65, 'x')}, "at most 64 characters"},
        {{"heartbeat", "set", "86401"}, "expected get, beat, or set SECONDS (0 to 86400)"},
        {{"info", "extra"}, "'info' takes no arguments"},
        {{"--machine"}, "--machine needs a file name"},
    };
    // Arguments are checked before the description is read: a usage error stays one even on a
    // machine that cannot be emulated.
    const std::wstring broken = scratch.Write(L"broken.machine", std::string("[machine\n"));
    // The first run of each mistake names no machine, so its state is directed into the scratch
    // directory.
    SetEnvironmentVariableW(L"TQVEXA_STATE", scratch.Path(L"usage.state").c_str());
    for (const auto& mistake : mistakes) {
        SCOPED_TRACE(mistake.message);
        run = RunTool(scratch, mistake.args);
        EXPECT_EQ(2, run.exitCode);
        EXPECT_TRUE(Has(run.err, mistake.message)) << run.err;
        // Left out are the empty command line, which has no command to check, and the lone
        // --machine, which would put the option there twice.
        if (!mistake.args.empty() && mistake.args[0] != "--machine") {
            std::vector<std::string> onBroken = {"--machine", tqvtest::Narrow(broken)};
            onBroken.insert(onBroken.end(), mistake.args.begin(), mistake.args.end());
            run = RunTool(scratch, onBroken);
            EXPECT_EQ(2, run.exitCode) << run.err;
            EXPECT_TRUE(Has(run.err, mistake.message)) << run.err;
        }
    }
}

// These commands are well formed but the hardware cannot serve them, so they end with 1 and the
// message names the family found.
TEST(ToolUsage, CommandsOfAnotherFamilySayWhichFamilyTheMachineIs) {
    const Machine wxl = Machine::Sample(L"wxl-server.machine");
    ToolRun run = wxl.Run({"sel", "list"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Has(run.err, "no System Event Log: its hardware family is WXL")) << run.err;
    run = wxl.Run({"ipmi", "raw", "6", "1"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Has(run.err, "IPMI is not available: the machine's hardware family is WXL"));

    const Machine base = Machine::Sample(L"base-only.machine");
    run = base.Run({"watchdog", "get"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Has(run.err, "no hardware watchdog (hardware family: none)")) << run.err;

    const Machine ipm = Machine::Sample(L"ipm-server.machine");
    // The request does reach the emulated controller, which answers with completion code 0xc1; the
    // tool must show that answer and not claim that IPMI is missing.
    run = ipm.Run({"ipmi", "raw", "0x06", "0x99"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Has(run.err, "(netfn=0x6 lun=0x0 cmd=0x99 rsp=0xc1): Invalid command")) << run.err;
}

TEST(ToolUsage, BrokenDescriptionsAndStateFilesAreExplained) {
    const Machine typo = Machine::Described("[machine]\nsystem_id = 0x42\nprodcut = x\n");
    ToolRun run = typo.Run({"info"});
    EXPECT_EQ(3, run.exitCode);
    EXPECT_TRUE(Has(run.err, "machine.txt: line 3: unknown key 'machine.prodcut'")) << run.err;

    ScratchDirectory scratch;
    // The directory exists but the file was never written, so only the description itself is
    // missing.
    run =
        RunTool(scratch, {"--machine", tqvtest::Narrow(scratch.Path(L"missing.machine")), "info"});
    EXPECT_EQ(3, run.exitCode);
    EXPECT_TRUE(Has(run.err, "missing.machine: no such file")) << run.err;

    const Machine damaged = Machine::Sample(L"rbq-server.machine");
    // The state file is the description's name with ".state" added. Writing it before the first
    // run makes the tool meet the damaged text straight away.
    damaged.scratch().Write(L"rbq-server.machine.state",
                            std::string("[watchdog]\nrunning = lots\n"));
    run = damaged.Run({"watchdog", "get"});
    EXPECT_EQ(3, run.exitCode);
    EXPECT_TRUE(Has(run.err, "line 2: bad or unknown entry 'watchdog.running'")) << run.err;
    EXPECT_TRUE(Has(run.err, "delete the state file to reset the emulated controller"));
}

TEST(ToolUsage, MessagesNameTheRealCause) {
    // Combines the UTF-8 byte-order mark with CRLF line ends. The hex escape ends at "[" because
    // that is not a hex digit; a letter from a to f there would be taken into it.
    const Machine bom = Machine::Described("\xEF\xBB\xBF[machine]\r\nsystem_id = 0x42\r\n");
    ToolRun run = bom.Run({"info"});
    EXPECT_EQ(0, run.exitCode) << "a byte-order mark is accepted: " << run.err;

    std::string tooMany = "format = 1\n[sel]\n";
    for (unsigned i = 0; i <= 512; ++i) {
        char line[64];
        // The counter is written low byte first, so 1 gives 0100 and 256 gives 0001, and no two
        // entries are alike.
        std::snprintf(line, sizeof line, "entry = %02X%02X0000000000000000000000000000\n", i & 0xFF,
                      i >> 8);
        tooMany += line;
    }
    // Each case spoils one input and leaves the rest valid, so the message can have only that
    // cause. An empty state means that no state file is written. The missing end line is expected
    // only for format 2; the incomplete format 1 file is recognised by its missing key.
    const struct {
        const char* description;
        const char* table; // written as table.bin, or a folder of that name when "/"
        std::string state;
        const char* message;
    } cases[] = {
        {"[machine]\rsystem_id = 0x42\r", nullptr, "",
         "line 1: carriage return without line feed: line ends must be LF or CRLF"},
        {kTableMachine, "/", "", "table.bin: is a folder, not a file"},
        {"[machine]\nsystem_id = 0x42\n", nullptr, "format = 2\n",
         "line 2: the end line is missing: the file is incomplete"},
        {"[machine]\nsystem_id = 0x42\n", nullptr, "format = 9\n",
         "state format 9 is not supported (this version reads formats 1 and 2)"},
        {"[machine]\nsystem_id = 0x42\n", nullptr, tooMany,
         "line 515: too many SEL entries (the SEL holds at most 512)"},
        {"[machine]\nsystem_id = 0x42\n", nullptr, "format = 1\n[watchdog]\nrunning = 1\n",
         "'watchdog.initialized' is missing: the file is incomplete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Machine m = Machine::Described(c.description);
        // The only table value used above is "/", so creating the folder is enough here; a case
        // with table contents would need a branch that writes them.
        if (c.table != nullptr) {
            CreateDirectoryW(m.scratch().Path(L"table.bin").c_str(), nullptr);
        }
        if (!c.state.empty()) {
            m.scratch().Write(L"machine.txt.state", c.state);
        }
        // The command needs both the description and the state, so one command serves all the
        // cases.
        run = m.Run({"chassis", "status"});
        EXPECT_EQ(3, run.exitCode);
        EXPECT_TRUE(Has(run.err, c.message)) << run.err;
    }
}

TEST(ToolHost, ChassisHeartBeatAndAssetTagPersist) {
    const Machine m = Machine::Sample(L"rbq-server.machine");
    EXPECT_EQ("Chassis Power is on\n", m.Run({"chassis", "status"}).out);
    // The command prints its own result and then the state it reached; the separate status run
    // after it shows that the change was stored.
    EXPECT_EQ("Chassis power off done.\nChassis Power is off\n", m.Run({"chassis", "off"}).out);
    EXPECT_EQ("Chassis Power is off\n", m.Run({"chassis", "status"}).out);
    EXPECT_EQ(0, m.Run({"heartbeat", "set", "60"}).exitCode);
    EXPECT_TRUE(Has(m.Run({"heartbeat"}).out, "Heart-beat interval    : 60 seconds\n"));
    EXPECT_EQ(0, m.Run({"asset-tag", "set", "LAB 4 / RACK 2"}).exitCode);
    EXPECT_TRUE(Has(m.Run({"info"}).out, "Asset tag                 : LAB 4 / RACK 2\n"));
    // The refused tag must leave the stored one alone, which the next line checks by reading it
    // back.
    EXPECT_EQ(2, m.Run({"asset-tag", "set", "tab\there"}).exitCode);
    EXPECT_EQ("Asset tag: LAB 4 / RACK 2\n", m.Run({"asset-tag"}).out);
}

} // namespace

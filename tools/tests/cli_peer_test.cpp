// tqvexa.exe judged by its peers and by what it must never do: `smbios` prints what dmidecode
// prints for the same dump file, no control byte from a table, a state file or an argument ever
// reaches the terminal, and a damaged state file is refused and left as it is.
#include "tools/smbios_decode.h"
#include "tools/tests/smbios_fixtures.h"
#include "tools/tests/tool_runner_win32.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using tqvtest::RunTool;
using tqvtest::ScratchDirectory;
using tqvtest::ToolRun;

constexpr char kTableMachine[] =
    "[machine]\nsystem_id = 0x42\n[smbios]\nsource = file\nfile = table.bin\n";
constexpr wchar_t kDmidecode[] = L"Z:\\usr\\sbin\\dmidecode";

ToolRun RunOn(const ScratchDirectory& scratch, const std::wstring& machine,
              std::vector<std::string> args) {
    args.insert(args.begin(), {"--machine", tqvtest::Narrow(machine)});
    return RunTool(scratch, args);
}

std::string Dmidecode(const ScratchDirectory& scratch, const std::wstring& dump,
                      const std::string& options) {
    return tqvtest::RunNative(scratch, "/usr/sbin/dmidecode " + options + " --from-dump '" +
                                           tqvtest::UnixPath(dump) + "'");
}

// The lines before the first structure, without dmidecode's own banner and the table address
// (a dump file has none worth showing).
std::string Heading(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string heading;
    while (std::getline(lines, line) && line.rfind("Handle 0x", 0) != 0) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("# ", 0) == 0 || line.rfind("Reading SMBIOS", 0) == 0 ||
            line.rfind("Table at", 0) == 0) {
            continue;
        }
        heading += line + "\n";
    }
    return heading;
}

uint8_t BlockType(const std::string& block) {
    const size_t at = block.find("DMI type ");
    return static_cast<uint8_t>(at == std::string::npos ? 0 : std::stoi(block.substr(at + 9)));
}

// tqvexa smbios with the options on the machine, dmidecode on the dump file of its table: the
// same heading and, structure by structure, the same lines (dmidecode -u's for types the tool
// has no decoder for).
void ExpectSameAsDmidecode(const ScratchDirectory& scratch, const std::wstring& machine,
                           const std::wstring& dump, const std::vector<std::string>& selection) {
    std::string options;
    for (const std::string& option : selection) {
        options += option + " ";
    }
    SCOPED_TRACE(options);
    std::vector<std::string> args = {"smbios"};
    args.insert(args.end(), selection.begin(), selection.end());
    const ToolRun run = RunOn(scratch, machine, args);
    const std::string judged = Dmidecode(scratch, dump, options);
    const std::string raw = Dmidecode(scratch, dump, options + "-u");
    ASSERT_NE(std::string::npos, judged.find("# dmidecode 3.4")) << judged;
    EXPECT_EQ(Heading(judged), Heading(run.out));
    const std::vector<std::string> ours = tqvtest::StructureBlocks(run.out);
    const std::vector<std::string> decoded = tqvtest::StructureBlocks(judged);
    const std::vector<std::string> dumped = tqvtest::StructureBlocks(raw);
    ASSERT_EQ(decoded.size(), ours.size()) << run.out << run.err;
    ASSERT_EQ(dumped.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const bool hasDecoder = tqvtool::SmbiosTypeDecoded(BlockType(ours[i]));
        EXPECT_EQ(hasDecoder ? decoded[i] : dumped[i], ours[i]);
    }
}

TEST(ToolSmbiosPeer, PrintsWhatDmidecodePrintsForRealisticTables) {
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(kDmidecode))
        << "dmidecode is not installed (scripts/install-deps)";
    for (const tqvtest::NamedTable& t : tqvtest::RealisticTables()) {
        SCOPED_TRACE(t.name);
        ScratchDirectory scratch;
        const std::wstring machine = scratch.Write(L"machine.txt", std::string(kTableMachine));
        const std::wstring dump =
            scratch.Write(L"table.bin", tqvtest::DumpFile(tqvtest::TableOf(t.structures), t.major,
                                                          t.minor, t.docrev));
        for (const std::vector<std::string>& selection :
             {std::vector<std::string>{}, {"-t", "4", "-t", "17"}, {"-t", "208"}}) {
            ExpectSameAsDmidecode(scratch, machine, dump, selection);
        }
    }
}

// The decoded types with every byte swept over values that matter to most fields (zero, the low
// values of enumerations and counts, the highest bits, all ones), through the whole tool. The
// decoder's own test sweeps every value natively.
TEST(ToolSmbiosPeer, SweptTablesReadAsDmidecodeReadsThem) {
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(kDmidecode))
        << "dmidecode is not installed (scripts/install-deps)";
    const std::vector<uint8_t> values = {0x00, 0x01, 0x02, 0x03, 0x06, 0x0F, 0x40,
                                         0x7F, 0x80, 0x81, 0xBE, 0xC0, 0xFE, 0xFF};
    ScratchDirectory scratch;
    const std::wstring machine = scratch.Write(L"machine.txt", std::string(kTableMachine));
    for (const tqvtest::Structure& base : tqvtest::DistinctStructures(tqvtool::SmbiosTypeDecoded)) {
        SCOPED_TRACE("type " + std::to_string(base.type) + ", " +
                     std::to_string(base.data.size() + 4) + " bytes");
        const std::wstring dump = scratch.Write(
            L"table.bin",
            tqvtest::DumpFile(tqvtest::TableOf(tqvtest::Swept(base, values)), 3, 2, 0));
        ExpectSameAsDmidecode(scratch, machine, dump, {});
    }
}

// The one table of a real system here: the one Wine builds for GetSystemFirmwareTable('RSMB')
// (from the host's DMI data, or of its own where the host has none, as on these machines).
TEST(ToolSmbiosPeer, TheSystemsOwnTableReadsAsDmidecodeReadsIt) {
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(kDmidecode))
        << "dmidecode is not installed (scripts/install-deps)";
    constexpr DWORD kRsmb = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
    const UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
    ASSERT_GT(size, 8u);
    std::vector<uint8_t> rsmb(size);
    ASSERT_EQ(size, GetSystemFirmwareTable(kRsmb, 0, rsmb.data(), size));
    // The header: calling method, major, minor, DMI revision, the table's length; then the table.
    const uint32_t length =
        rsmb[4] | rsmb[5] << 8 | rsmb[6] << 16 | static_cast<uint32_t>(rsmb[7]) << 24;
    ASSERT_LE(length, size - 8u);
    const std::vector<uint8_t> table(rsmb.begin() + 8, rsmb.begin() + 8 + length);
    ScratchDirectory scratch;
    const std::wstring machine = scratch.Write(
        L"machine.txt", std::string("[machine]\nsystem_id = 0x42\n[smbios]\nsource = firmware\n"));
    const std::wstring dump =
        scratch.Write(L"firmware.bin", tqvtest::DumpFile(table, rsmb[1], rsmb[2], rsmb[3]));
    ExpectSameAsDmidecode(scratch, machine, dump, {});
    ExpectSameAsDmidecode(scratch, machine, dump, {"-t", "1"});
}

// Every byte from 0x01 to 0xFF in the table's strings and in arguments.
TEST(ToolOutput, NoControlByteFromOutsideEverReachesTheTerminal) {
    std::string every;
    for (unsigned c = 1; c <= 0xFF; ++c) {
        every += static_cast<char>(c);
    }
    tqvtest::NamedTable t = tqvtest::RealisticTables()[0];
    for (tqvtest::Structure& s : t.structures) {
        for (std::string& text : s.strings) {
            text = every;
        }
    }
    ScratchDirectory scratch;
    const std::wstring machine = scratch.Write(L"machine.txt", std::string(kTableMachine));
    scratch.Write(L"table.bin",
                  tqvtest::DumpFile(tqvtest::TableOf(t.structures), t.major, t.minor, 0));
    const std::string controls = "\x1b[31m\x07\x08\x7f\x01";
    const std::vector<std::string> runs[] = {
        {"info"},
        {"smbios"},
        {"smbios", "--type", controls},
        {"frobnicate" + controls},
        {"asset-tag", "set", controls},
        {"ipmi", "raw", "6", "1", controls},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = RunOn(scratch, machine, args);
        EXPECT_FALSE(run.out.empty() && run.err.empty());
        for (const std::string* text : {&run.out, &run.err}) {
            for (const char c : *text) {
                const auto byte = static_cast<unsigned char>(c);
                EXPECT_FALSE((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F)
                    << "byte " << static_cast<unsigned>(byte) << " in:\n"
                    << *text;
                // Firmware strings read as dmidecode shows them: no byte above ASCII either.
                if (args[0] == "info" || args[0] == "smbios") {
                    EXPECT_LT(byte, 0x80) << *text;
                }
            }
        }
    }
}

// A state the tool wrote, with records in every part.
std::string WrittenState(const ScratchDirectory& scratch, const std::wstring& machine) {
    const std::vector<std::string> commands[] = {
        {"sel", "add", "0x12", "0", "3"}, {"sel", "add", "0x05", "1", "0"},
        {"log-event", "0x12", "7", "8"},  {"watchdog", "set", "600", "--pretimeout", "5"},
        {"asset-tag", "set", "RACK 4"},   {"heartbeat", "set", "60"},
    };
    for (const std::vector<std::string>& args : commands) {
        EXPECT_EQ(0, RunOn(scratch, machine, args).exitCode);
    }
    return scratch.Read(L"ipm-server.machine.state");
}

TEST(ToolState, ACutStateIsRefusedAndNeverOverwritten) {
    ScratchDirectory scratch;
    const std::wstring machine =
        scratch.Write(L"ipm-server.machine",
                      tqvtest::ReadFileBytes(tqvtest::SampleMachine(L"ipm-server.machine")));
    const std::string state = WrittenState(scratch, machine);
    ASSERT_NE(std::string::npos, state.find("format = 2\n")) << state;
    std::vector<size_t> cuts;
    for (size_t at = 0; at + 1 < state.size(); ++at) {
        if (state[at] == '\n') {
            cuts.push_back(at + 1); // every line boundary
        }
    }
    uint32_t seed = 7;
    for (int i = 0; i < 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        cuts.push_back((seed >> 8) % state.size()); // and some bytes in between
    }
    for (const size_t cut : cuts) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        const std::string damaged = state.substr(0, cut);
        scratch.Write(L"ipm-server.machine.state", damaged);
        const ToolRun run = RunOn(scratch, machine, {"sel", "add", "0x12", "0", "3"});
        EXPECT_EQ(3, run.exitCode) << run.out;
        EXPECT_NE(std::string::npos, run.err.find("ipm-server.machine.state")) << run.err;
        EXPECT_EQ(damaged, scratch.Read(L"ipm-server.machine.state"));
    }
}

// Writers killed at random moments (TerminateProcess; a Windows process under Wine cannot learn
// the Unix process id that kill -9 would need, so that kind of kill is left to the native state
// tests): every entry a finished writer reported stays, and the next command finds a whole file.
TEST(ToolState, WritersKilledAtRandomMomentsLoseNothingReported) {
    ScratchDirectory scratch;
    const std::wstring machine =
        scratch.Write(L"ipm-server.machine",
                      tqvtest::ReadFileBytes(tqvtest::SampleMachine(L"ipm-server.machine")));
    const std::wstring arguments = L"--machine \"" + machine + L"\" sel add 0x12 0 3";
    unsigned reported = 0;
    unsigned killed = 0;
    uint32_t seed = 99;
    for (int i = 0; i < 24; ++i) {
        HANDLE writer = tqvtest::StartProgram(L"..\\tool\\tqvexa.exe", arguments);
        ASSERT_NE(nullptr, writer);
        seed = seed * 1103515245u + 12345u;
        Sleep((seed >> 8) % 150);
        if (WaitForSingleObject(writer, 0) == WAIT_TIMEOUT) {
            TerminateProcess(writer, 99);
            ++killed;
        }
        reported += tqvtest::WaitProgram(writer) == 0 ? 1 : 0;
        const ToolRun info = RunOn(scratch, machine, {"sel", "info"});
        ASSERT_EQ(0, info.exitCode) << info.err;
    }
    const ToolRun list = RunOn(scratch, machine, {"sel", "list"});
    ASSERT_EQ(0, list.exitCode) << list.err;
    const size_t entries = tqvtest::CountLines(list.out, "System Event");
    EXPECT_LE(reported, entries) << list.out;
    EXPECT_LE(entries, reported + killed);
    EXPECT_LT(0u, killed) << "no writer was caught at work";
}

} // namespace

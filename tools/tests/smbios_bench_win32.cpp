// tqvexa smbios on a table of 65,535 structures against dmidecode --from-dump on the same file,
// interleaved. The tool runs under Wine and dmidecode natively, so each is timed less its own
// start-up (tqvexa --version; the shell that starts dmidecode, running true): the tool's work
// within twice dmidecode's.
#include "tests/support/bench_compare.h"
#include "tools/tests/smbios_fixtures.h"
#include "tools/tests/tool_runner_win32.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kGoal = 2.0;
constexpr int kRepetitions = 5;

// Takes a plain function pointer, which the captureless lambdas in main convert to; the setup
// reaches them through context.
double Seconds(void (*body)(const void*), const void* context) {
    const auto start = std::chrono::steady_clock::now();
    body(context);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Setup {
    tqvtest::ScratchDirectory scratch;
    std::wstring machine;
    std::wstring dump;
};

void RunTool(const Setup& s, const char* command) {
    const tqvtest::ToolRun run =
        tqvtest::RunTool(s.scratch, {"--machine", tqvtest::Narrow(s.machine), command});
    if (run.exitCode != 0) {
        std::fprintf(stderr, "tqvexa %s failed: %s\n", command, run.err.c_str());
    }
}

} // namespace

int main() {
    Setup s;
    // 65,534 small OEM structures and the end-of-table structure.
    std::vector<tqvtest::Structure> structures;
    // Each of these takes 8 bytes: a 4-byte header, 2 of data and 2 zeros for the empty string
    // set. TableOf adds the last structure, so the table is 65534 * 8 + 6 = 524,278 bytes.
    for (unsigned i = 0; i < 65534; ++i) {
        structures.push_back({0xC8, static_cast<uint16_t>(i), {0x01, 0x02}, {}});
    }
    s.machine = s.scratch.Write(L"machine.txt",
                                std::string("[machine]\nsystem_id = 0x42\n[smbios]\nsource = "
                                            "file\nfile = table.bin\n"));
    // Version 3 is needed at this size: its header holds the table's length in 32 bits, while
    // 524,278 does not fit the 16-bit length of a version 2 entry point. The name must match the
    // one in machine.txt.
    s.dump =
        s.scratch.Write(L"table.bin", tqvtest::DumpFile(tqvtest::TableOf(structures), 3, 2, 0));
    const std::string peer = "/usr/sbin/dmidecode --from-dump '" + tqvtest::UnixPath(s.dump) + "'";

    std::vector<double> tool;
    std::vector<double> startUp;
    std::vector<double> dmidecode;
    std::vector<double> shell;
    const auto timeNative = [&](const std::string& command) {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = tqvtest::RunNative(s.scratch, command);
        bltest::KeepValue(out.size());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Even rounds run the tool first and odd rounds the peer, so a drift in the machine's speed
    // does not fall on the same side each time. Each start-up is timed right after its command,
    // for the subtraction below.
    for (int rep = 0; rep < kRepetitions; ++rep) {
        const auto runPeer = [&] {
            dmidecode.push_back(timeNative(peer));
            shell.push_back(timeNative("true"));
        };
        if (rep % 2 == 1) {
            runPeer();
        }
        tool.push_back(
            Seconds([](const void* c) { RunTool(*static_cast<const Setup*>(c), "smbios"); }, &s));
        startUp.push_back(Seconds(
            [](const void* c) { RunTool(*static_cast<const Setup*>(c), "--version"); }, &s));
        if (rep % 2 == 0) {
            runPeer();
        }
    }
    // These samples are summarised in seconds, so their medianNs holds seconds, as the printed
    // lines expect; net and peerNs are scaled to nanoseconds.
    const bltest::Sample toolSample = bltest::Summarise(tool);
    const bltest::Sample startSample = bltest::Summarise(startUp);
    std::vector<double> net;
    // Start-up is taken off round by round, before the median: 0.50 s whole and 0.30 s start-up
    // give 0.20 s, or 2e8 ns.
    for (size_t i = 0; i < tool.size(); ++i) {
        net.push_back((tool[i] - startUp[i]) * 1e9);
    }
    std::vector<double> peerNs;
    for (size_t i = 0; i < dmidecode.size(); ++i) {
        peerNs.push_back((dmidecode[i] - shell[i]) * 1e9);
    }
    // The ratio and the verdict are placeholders until the next two lines: a ratio of 1.9 meets
    // the goal, 2.1 does not.
    bltest::ComparisonResult result{bltest::Summarise(net), bltest::Summarise(peerNs), 0, false};
    result.ratio = result.subject.medianNs / result.peer.medianNs;
    result.met = result.ratio <= kGoal;
    std::printf("tqvexa smbios, 65535 structures: %.3f s whole, %.3f s start-up (median)\n",
                toolSample.medianNs, startSample.medianNs);
    std::printf("dmidecode --from-dump, same file: %.3f s whole, %.3f s start-up (median)\n",
                bltest::Summarise(dmidecode).medianNs, bltest::Summarise(shell).medianNs);
    bltest::Comparisons comparisons;
    bltest::Comparisons::PrintHeader();
    comparisons.Row("smbios 65535 structures less start-up vs dmidecode", result, kGoal);
    return comparisons.ExitCode();
}

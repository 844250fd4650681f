// The tool's commands over the support library's services (paths, log, ini, devices), run as a
// user runs them, judged by the library itself in this process, by Wine's profile functions and
// by Debian's pci.ids.
#include "brenlib/brenlib.h"
#include "tools/tests/tool_runner_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tqvtest::Narrow;
using tqvtest::RunTool;
using tqvtest::ScratchDirectory;
using tqvtest::ToolRun;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The environment's install paths point into a scratch folder for the test's lifetime.
class SupportCommand : public ::testing::Test {
protected:
    // The tool inherits this process's environment when RunTool starts it, so the variable set
    // here reaches both the tool and library calls made inside the test.
    void SetUp() override {
        SetEnvironmentVariableW(L"sondariuminstallpath", scratch_.Path(L"root").c_str());
        CreateDirectoryW(scratch_.Path(L"root").c_str(), nullptr);
    }
    // A null value deletes the variable, so the next test does not inherit a path to a folder that
    // is about to be removed.
    void TearDown() override { SetEnvironmentVariableW(L"sondariuminstallpath", nullptr); }
    ToolRun Run(const std::vector<std::string>& args) const { return RunTool(scratch_, args); }
    std::string Path(const wchar_t* name) const { return Narrow(scratch_.Path(name)); }

    // GoogleTest builds a new fixture object for each test, so logs and ini files written in one
    // test are not there in the next.
    ScratchDirectory scratch_;
};

TEST_F(SupportCommand, PathsShowWhatTheLibraryResolves) {
    // The folder "gone" is not created, which gives the third state beside Sondarium's existing
    // folder and peku, for which nothing here sets a path.
    SetEnvironmentVariableW(L"kivoinstallpath", scratch_.Path(L"gone").c_str());
    const ToolRun run = Run({"paths"});
    // This comes before the assertion because a failed ASSERT leaves the test at once, and
    // TearDown deletes only the other variable.
    SetEnvironmentVariableW(L"kivoinstallpath", nullptr);
    ASSERT_EQ(0, run.exitCode) << run.err;

    // The library resolves the expected log path in this process under the same environment, so
    // the test does not hard-code the file's name. The size goes in as the capacity of the buffer.
    ASSERT_EQ(1, BLStartup());
    char log[BL_LOG_PATH_SIZE];
    uint32_t size = sizeof log;
    ASSERT_EQ(BLS_OK, BLGetLogPath(BL_LOG_TEXT, log, &size));
    BLShutdown();
    EXPECT_TRUE(Has(run.out, "Sondarium (35)\n  Install path            : " + Path(L"root") + "\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "kivo (88)\n  Install path            : (folder missing)\n"))
        << run.out;
    EXPECT_TRUE(Has(run.out, "peku (33)\n  Install path            : (not set)\n")) << run.out;
    EXPECT_TRUE(Has(run.out, std::string("Text log                  : ") + log + "\n")) << run.out;
}

TEST_F(SupportCommand, LogWriteShowAndClear) {
    // SetUp creates the folder but no log in it, so showing the log before the first write has to
    // fail with 1.
    const ToolRun missing = Run({"log", "show"});
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_TRUE(Has(missing.err, "does not exist")) << missing.err;

    // Neither --text nor --xml is given, and the checks below find the event in both logs. The
    // hexadecimal id 0x2A is shown as 42 (2 * 16 + 10), and the two trailing arguments are joined
    // by one space into a single description. Its angle brackets have to come back from the XML
    // log as they were typed.
    const ToolRun write = Run({"log", "write", "--type", "warning", "--category", "3", "--id",
                               "0x2A", "--source", "fan monitor", "Fan 2 stopped", "<0 rpm>"});
    ASSERT_EQ(0, write.exitCode) << write.err;
    const ToolRun text = Run({"log", "show"});
    EXPECT_EQ(0, text.exitCode) << text.err;
    for (const char* line :
         {"EventID: 42\n", "Source: fan monitor\n", "Category: Dunmere Service\n",
          "Type: Warning\n", "Description:\nFan 2 stopped <0 rpm>\n"}) {
        EXPECT_TRUE(Has(text.out, line)) << line << " in\n" << text.out;
    }
    EXPECT_FALSE(Has(text.out, "Do not remove")) << "the header block is not an entry";
    const ToolRun xml = Run({"log", "show", "--xml"});
    EXPECT_EQ(0, xml.exitCode) << xml.err;
    // The XML view shows the type as the number 2 where the text view says Warning, and puts the
    // description on the same line as its label.
    for (const char* line :
         {"ID: 42\n", "Type: 2\n", "Source: fan monitor\n", "Category: Dunmere Service\n",
          "Description: Fan 2 stopped <0 rpm>\n"}) {
        EXPECT_TRUE(Has(xml.out, line)) << line << " in\n" << xml.out;
    }

    // With --text only the text log is cleared. It then holds one entry saying so in place of the
    // fan event, while the XML log still has that event.
    EXPECT_EQ(0, Run({"log", "clear", "--text"}).exitCode);
    const ToolRun cleared = Run({"log", "show"});
    EXPECT_TRUE(Has(cleared.out, "Description:\nLog was cleared\n")) << cleared.out;
    EXPECT_FALSE(Has(cleared.out, "Fan 2")) << cleared.out;
    EXPECT_TRUE(Has(Run({"log", "show", "--xml"}).out, "Fan 2")) << "the XML log is kept";
}

TEST_F(SupportCommand, LogRefusesWhatTheLibraryRefuses) {
    // This undoes SetUp, leaving the library no install folder to log into; the tool has to pass
    // on the library's result by name.
    SetEnvironmentVariableW(L"sondariuminstallpath", nullptr);
    const ToolRun nowhere = Run({"log", "write", "--text", "an event"});
    EXPECT_EQ(1, nowhere.exitCode);
    EXPECT_TRUE(Has(nowhere.err, "the text log refused the event: BLS_NOT_FOUND")) << nowhere.err;
    struct {
        std::vector<std::string> args;
        const char* message;
    } const usages[] = {
        {{"log"}, "log needs show, write or clear"},
        {{"log", "write"}, "needs a description"},
        {{"log", "write", "--category", "7", "x"}, "the category is 1 to 6"},
        {{"log", "write", "--type", "fatal", "x"}, "unknown event type 'fatal'"},
        {{"log", "show", "--csv"}, "unknown argument '--csv'"},
    };
    // The install path is still unset, so a log write that got as far as the library would exit
    // with 1. Exit code 2 shows that the arguments are checked first.
    for (const auto& u : usages) {
        const ToolRun run = Run(u.args);
        EXPECT_EQ(2, run.exitCode) << u.message;
        EXPECT_TRUE(Has(run.err, u.message)) << run.err;
    }
}

TEST_F(SupportCommand, IniValuesAsWineReadsThem) {
    const std::string file = Path(L"settings.ini");
    // The file does not exist yet, so the read answers 1; the first set below creates it.
    EXPECT_EQ(1, Run({"ini", "get", file, "net", "host"}).exitCode);
    // The value holds a space and a second '=', so a reader has to split the line at the first '='
    // only.
    ASSERT_EQ(0, Run({"ini", "set", file, "net", "host", "bmc one=two"}).exitCode);
    ASSERT_EQ(0, Run({"ini", "set", file, "net", "port", "623"}).exitCode);
    ASSERT_EQ(0, Run({"ini", "set", file, "user", "name", "admin"}).exitCode);

    wchar_t value[64];
    // The full path matters here: the profile functions look for a bare file name in the Windows
    // directory.
    GetPrivateProfileStringW(L"net", L"host", L"", value, 64,
                             scratch_.Path(L"settings.ini").c_str());
    EXPECT_EQ(L"bmc one=two", std::wstring(value));
    const ToolRun get = Run({"ini", "get", file, "net", "host"});
    EXPECT_EQ(0, get.exitCode);
    EXPECT_EQ("bmc one=two\n", get.out);
    // Without a section the list gives section names in brackets; with one it gives that section's
    // key=value lines, in the order they were set.
    EXPECT_EQ("[net]\n[user]\n", Run({"ini", "list", file}).out);
    EXPECT_EQ("host=bmc one=two\nport=623\n", Run({"ini", "list", file, "net"}).out);

    // "user" exists as a section but not as a key of [net], so this lookup must not match the
    // section's name.
    const ToolRun noKey = Run({"ini", "get", file, "net", "user"});
    EXPECT_EQ(1, noKey.exitCode);
    EXPECT_TRUE(Has(noKey.err, "no key 'user' in [net]")) << noKey.err;
    // A section that is not there answers 1 like a missing key, while leaving out the key argument
    // is a usage error and answers 2.
    EXPECT_EQ(1, Run({"ini", "list", file, "nothing"}).exitCode);
    EXPECT_EQ(2, Run({"ini", "get", file, "net"}).exitCode);
}

// Vendor 8086 with its devices and subsystems from Debian's pci.ids, written as a device table.
struct PciName {
    std::string vendor, device, subsystemVendor, subsystem;
};

// Writes a tab-separated table with one V row for the vendor and a D row for each of its devices,
// and returns its path. The wanted device is compared as text, so it must be spelled as in
// pci.ids: four digits without 0x, letters in lower case. A name that is not found stays empty.
std::string WriteTableFromPciIds(const ScratchDirectory& scratch, const std::string& wantDevice,
                                 PciName* names) {
    // Wine maps drive Z: to the root of the Unix file system by default.
    std::ifstream ids("Z:\\usr\\share\\misc\\pci.ids");
    std::ostringstream table;
    bool inVendor = false;
    std::string line;
    while (std::getline(ids, line)) {
        // An unindented line starts a new top-level entry and so ends the previous vendor; blank
        // lines and comments leave inVendor as it was.
        if (!line.empty() && line[0] != '\t' && line[0] != '#') {
            inVendor = line.compare(0, 4, "8086") == 0;
            if (inVendor) {
                // Four digits and two spaces come before the name, so it starts at 6; on a device
                // line the leading tab moves it to 7.
                names->vendor = line.substr(6);
                table << "V\t8086\t" << names->vendor << "\n";
            }
        } else if (inVendor && line.size() > 7 && line[0] == '\t' && line[1] != '\t') {
            table << "D\t" << line.substr(1, 4) << "\t" << line.substr(7) << "\n";
            if (line.compare(1, 4, wantDevice) == 0) {
                names->device = line.substr(7);
            }
        }
    }
    EXPECT_FALSE(names->vendor.empty()) << "pci.ids is missing or has no vendor 8086";
    return Narrow(scratch.Write(L"devices.tab", table.str()));
}

TEST_F(SupportCommand, DeviceNamesAreThoseOfPciIds) {
    PciName names;
    const std::string table = WriteTableFromPciIds(scratch_, "1237", &names);
    ASSERT_FALSE(names.device.empty());
    const ToolRun run = Run({"devices", "--table", table, "0x8086", "0x1237"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("Vendor                    : " + names.vendor + " (0x8086)\n" +
                  "Device                    : " + names.device + " (0x1237)\n",
              run.out);

    // 0xFFFF is a valid 16-bit id that the table lacks, so the lookup fails with 1. Further down,
    // 0x10000 does not fit in 16 bits and is refused as a usage error with 2.
    const ToolRun unknown = Run({"devices", "--table", table, "0x8086", "0xFFFF"});
    EXPECT_EQ(1, unknown.exitCode);
    EXPECT_TRUE(Has(unknown.err, "device 0xFFFF is not in")) << unknown.err;
    const ToolRun noTable = Run({"devices", "--table", Path(L"none.tab"), "1", "2"});
    EXPECT_EQ(1, noTable.exitCode);
    EXPECT_TRUE(Has(noTable.err, "cannot be read")) << noTable.err;
    EXPECT_EQ(2, Run({"devices", "--table", table, "0x10000", "1"}).exitCode);
    EXPECT_EQ(2, Run({"devices", "--table", table, "1"}).exitCode);
}

TEST_F(SupportCommand, EachHasHelpAndIsInTheOverview) {
    const ToolRun overview = Run({"--help"});
    for (const char* command : {"paths", "log", "ini", "devices"}) {
        const ToolRun help = Run({command, "--help"});
        EXPECT_EQ(0, help.exitCode) << command;
        EXPECT_TRUE(Has(help.out, std::string("Usage: tqvexa ") + command)) << help.out;
        // The line break, the indent and the space after the name make this match a command's own
        // entry, not the same letters inside another word.
        EXPECT_TRUE(Has(overview.out, std::string("\n  ") + command + " ")) << command;
    }
    EXPECT_EQ(2, Run({"paths", "extra"}).exitCode);
}

} // namespace

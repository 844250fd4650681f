// The "key = value" line format and the machine description built on it.
#include "refmodules/emu/keyvalue.h"
#include "refmodules/emu/machine.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using tqvemu::DescriptionError;
using tqvemu::DescriptionProblem;
using tqvemu::KeyValueList;
using tqvemu::LineError;
using tqvemu::LineProblem;
using tqvemu::MachineDescription;

// Runs the parser in its constructor and frees the list in its destructor, after a failed parse
// too, so a test can leave early through an ASSERT without leaking. The text is passed by pointer
// and size, which lets it hold NUL bytes.
struct Parsed {
    BLStatus status;
    KeyValueList list;
    LineProblem problem;
    explicit Parsed(const std::string& text) {
        status = tqvemu::KeyValueParse(text.data(), text.size(), &list, &problem);
    }
    ~Parsed() { tqvemu::KeyValueFree(&list); }
    // Renders an entry as "key=value@line" so that one comparison checks all three. The index is
    // not checked here; a caller must first make sure that it is below list.count.
    std::string Entry(uint32_t i) const {
        return std::string(list.items[i].key) + "=" + list.items[i].value + "@" +
               std::to_string(list.items[i].line);
    }
};

TEST(KeyValueFormat, SectionsCommentsQuotesAndLineEnds) {
    Parsed p("# comment\r\n"
             "; another\n"
             "Top = 1\n"
             "[Sys]\n"
             "  Product_Name = TX # not a comment  \r\n"
             "tag = \"  spaced  \"\n"
             "empty =\n"
             "[ other.part ]\n"
             "k=v=w");
    ASSERT_EQ(BLS_OK, p.status);
    ASSERT_EQ(5u, p.list.count);
    EXPECT_EQ("top=1@3", p.Entry(0));
    // A '#' starts a comment only at the start of a line; after a value has begun it belongs to
    // the value. The blanks and the carriage return at the end are dropped.
    EXPECT_EQ("sys.product_name=TX # not a comment@5", p.Entry(1));
    // Quotes are the way to keep blanks at either end of a value; the quotes themselves are
    // removed.
    EXPECT_EQ("sys.tag=  spaced  @6", p.Entry(2));
    EXPECT_EQ("sys.empty=@7", p.Entry(3));
    // Only the first '=' separates, so the value here is "v=w".
    EXPECT_EQ("other.part.k=v=w@9", p.Entry(4));
}

TEST(KeyValueFormat, MalformedLinesAreReportedWithTheirNumber) {
    // The text is a std::string because one case holds a NUL byte. Its length of 8 is given
    // explicitly: built from the literal alone it would end at "a = x", which is a valid line, and
    // the case would test nothing. The overlong line sits between two good ones to show that the
    // number reported is its own, 2.
    const struct {
        std::string text;
        LineError error;
        uint32_t line;
    } cases[] = {
        {"a = 1\nno equals here\n", LineError::MissingEquals, 2},
        {"[open\n", LineError::BadSection, 1},
        {"[bad name!]\n", LineError::BadSection, 1},
        {" = value\n", LineError::BadKey, 1},
        {"ke y = 1\n", LineError::BadKey, 1},
        {"a = \"unclosed\n", LineError::UnclosedQuote, 1},
        {"a = 1\nb = " + std::string(1100, 'x') + "\nc = 3\n", LineError::LineTooLong, 2},
        {std::string("a = x\0y\n", 8), LineError::NulByte, 1},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters so that a failure in the overlong case does not print over a
        // thousand of them.
        SCOPED_TRACE(c.text.substr(0, 40));
        Parsed p(c.text);
        EXPECT_EQ(BLS_BAD_FORMAT, p.status);
        EXPECT_EQ(c.error, p.problem.error);
        EXPECT_EQ(c.line, p.problem.line);
        // A failure returns no partial list, even where an earlier line such as "a = 1" was good.
        EXPECT_EQ(nullptr, p.list.items);
    }
}

TEST(KeyValueFormat, TheLongestLineIsAccepted) {
    // "k = " takes 4 bytes, so the line is exactly kMaxLineBytes long, the last length that is
    // accepted.
    Parsed p("k = " + std::string(tqvemu::kMaxLineBytes - 4, 'v'));
    EXPECT_EQ(BLS_OK, p.status);
}

// Parses in the constructor and keeps the status, the machine and the problem together for the
// checks. The machine's values mean something only when status is BLS_OK, which is why the tests
// assert that first.
struct Described {
    BLStatus status;
    MachineDescription machine;
    DescriptionProblem problem;
    explicit Described(const std::string& text) {
        status = tqvemu::MachineDescriptionParse(text.data(), text.size(), &machine, &problem);
    }
    // Gives the problem as text. In an assertion it is streamed only when the check fails, so it
    // is not called after a good parse there.
    std::string Message() const {
        char text[256];
        tqvemu::DescribeProblem(problem, text, sizeof text);
        return text;
    }
};

TEST(MachineDescription, TheDefaultMachineIsAnIpmServer) {
    Described d(tqvemu::DefaultMachineText());
    ASSERT_EQ(BLS_OK, d.status) << d.Message();
    EXPECT_EQ(0xFE, d.machine.systemId);
    EXPECT_EQ(0x0104, d.machine.extendedId);
    EXPECT_EQ(1, d.machine.rbq4);
    EXPECT_EQ(tqvemu::kIpmiKcs, d.machine.ipmiInterface);
    EXPECT_EQ(0xCA2u, d.machine.ipmiBaseAddress);
    EXPECT_STREQ("TX-4200", d.machine.systemProduct);
}

TEST(MachineDescription, ValuesOfEveryKind) {
    // Mixes the accepted spellings on purpose: decimal and hexadecimal numbers, "Yes" and "FILE"
    // in other letter cases, and both a word and a number for a type.
    Described d(
        "[machine]\nsystem_id = 124\nhost_value = 0xFFFFFFFF\n"
        "[driver]\nversion = 5.93\n"
        "[controller]\nfirmware = 1.05\nself_test = 0x57 2\nrbq4 = Yes\nrbq4_pci = 1f:1c.7\n"
        "[smbios]\nsource = FILE\nfile = tables\\dump.bin\nversion = 2.8\n"
        "[system]\nuuid = 00112233-4455-6677-8899-AABBCCDDEEFF\n"
        "[chassis]\ntype = tower\n[memory]\ntype = 0x22\n");
    ASSERT_EQ(BLS_OK, d.status) << d.Message();
    const MachineDescription& m = d.machine;
    EXPECT_EQ(124, m.systemId);
    EXPECT_EQ(0xFFFFFFFFu, m.hostValue);
    // "5.93" gives two parts of the version; the parts left out read as 0.
    EXPECT_EQ(93, m.driverVersion[1]);
    EXPECT_EQ(0, m.driverVersion[3]);
    // The part after the dot is a whole number, not a fraction: "1.05" gives 5, the same as "1.5"
    // would not be read as 50.
    EXPECT_EQ(5, m.firmware[1]);
    EXPECT_EQ(0x57, m.selfTest[0]);
    EXPECT_EQ(2, m.selfTest[1]);
    EXPECT_EQ(1, m.rbq4);
    // The PCI address is bus:device.function in hexadecimal, so "1f" is 0x1F and the function
    // after the dot lands in element 2.
    EXPECT_EQ(0x1F, m.rbq4Pci[0]);
    EXPECT_EQ(7, m.rbq4Pci[2]);
    EXPECT_EQ(tqvemu::TableSource::File, m.tableSource);
    // A backslash is an ordinary character in a value, not an escape, so a path needs no doubling.
    EXPECT_STREQ("tables\\dump.bin", m.tableFile);
    EXPECT_EQ(8, m.smbiosVersion[1]);
    // Counting hex pairs from 0 and passing over the dashes, EE is pair 14 of the text.
    EXPECT_EQ(0xEE, m.uuid[14]);
    // The word "tower" is turned into the SMBIOS chassis type 0x07, while the memory type below
    // was given as a number and is kept.
    EXPECT_EQ(0x07, m.chassisType);
    EXPECT_EQ(0x22, m.memoryType);
}

TEST(MachineDescription, NetworkControllerKeysAndTheirDefaults) {
    // Without a transport key the machine has no network controller, and network.host is not
    // required.
    Described plain("[machine]\nsystem_id = 1\n");
    ASSERT_EQ(BLS_OK, plain.status);
    EXPECT_EQ(0, plain.machine.networkController);
    Described d("[machine]\nsystem_id = 1\n[controller]\ntransport = network\n[network]\n"
                "host = 127.0.0.1\nuser = admin\nprivilege = operator\ncipher_suite = 17\n"
                "password_file = bmc.password\n");
    ASSERT_EQ(BLS_OK, d.status) << d.Message();
    EXPECT_EQ(1, d.machine.networkController);
    EXPECT_STREQ("127.0.0.1", d.machine.networkHost);
    // Port, password variable, timeout and retries are not in the text, so these checks pin their
    // defaults. 623 is the standard port of IPMI over LAN.
    EXPECT_EQ(623, d.machine.networkPort);
    EXPECT_EQ(3, d.machine.networkPrivilege);
    EXPECT_EQ(17, d.machine.networkCipherSuite);
    EXPECT_STREQ("bmc.password", d.machine.networkPasswordFile);
    EXPECT_STREQ("IPMI_PASSWORD", d.machine.networkPasswordVariable);
    EXPECT_EQ(1000u, d.machine.networkTimeoutMs);
    EXPECT_EQ(3, d.machine.networkRetries);
    // Cipher suite 0 needs the explicit permission. That key stands on the line after the suite,
    // so the check must not depend on the order of the two.
    Described open("[machine]\nsystem_id = 1\n[controller]\ntransport = network\n[network]\n"
                   "host = h\ncipher_suite = 0\nallow_no_authentication = yes\n");
    EXPECT_EQ(BLS_OK, open.status) << open.Message();
}

TEST(MachineDescription, MistakesAreNamedByLineAndKey) {
    // A null message means that only the kind of error is checked. Several values lie just past a
    // limit: 256 for a one-byte id, PCI device 0x20 where 0x1F is the highest, a product of 65
    // characters and a user name of 17. Messages about a missing key carry no line number, as
    // there is no line to point at. The last case keeps passwords out of descriptions: only a file
    // or a variable can be named.
    const struct {
        const char* text;
        DescriptionError error;
        const char* message;
    } cases[] = {
        {"[machine]\nsystem_id = 1\nsytem = 2\n", DescriptionError::UnknownKey,
         "line 3: unknown key 'machine.sytem'"},
        {"[machine]\nsystem_id = 1\nsystem_id = 2\n", DescriptionError::DuplicateKey,
         "line 3: 'machine.system_id' is given twice"},
        {"[machine]\nsystem_id = 256\n", DescriptionError::BadValue,
         "line 2: bad value for 'machine.system_id' (expected a number in range)"},
        {"[machine]\nsystem_id = 1\n[controller]\nfirmware = 1.100\n", DescriptionError::BadValue,
         nullptr},
        {"[machine]\nsystem_id = 1\n[controller]\nrbq4_pci = 00:20.0\n", DescriptionError::BadValue,
         nullptr},
        {"[machine]\nsystem_id = 1\n[system]\nuuid = 0011-22\n", DescriptionError::BadValue,
         nullptr},
        {"[machine]\nsystem_id = 1\n[system]\nproduct = tab\there\n", DescriptionError::BadValue,
         nullptr},
        {"[machine]\nsystem_id = 1\n[system]\nproduct = "
         "12345678901234567890123456789012345678901234567890123456789012345\n",
         DescriptionError::BadValue, nullptr},
        {"[machine]\nsystem_id = 1\n[ipmi]\ninterface = usb\n", DescriptionError::BadValue,
         nullptr},
        {"[machine]\nhost_value = 1\n", DescriptionError::MissingKey,
         "the key 'machine.system_id' is required"},
        {"[machine]\nsystem_id = 1\n[smbios]\nsource = file\n", DescriptionError::MissingKey,
         "the key 'smbios.file' is required"},
        {"[machine\n", DescriptionError::Syntax, "line 1: malformed section header"},
        {"[machine]\nsystem_id = 1\n[controller]\ntransport = network\n",
         DescriptionError::MissingKey, "the key 'network.host' is required"},
        {"[machine]\nsystem_id = 1\n[controller]\ntransport = network\n[network]\nhost = h\n"
         "cipher_suite = 0\n",
         DescriptionError::BadValue,
         "line 7: bad value for 'network.cipher_suite' (expected 3 or 17 (0 only with "
         "allow_no_authentication = yes))"},
        {"[machine]\nsystem_id = 1\n[controller]\ntransport = network\n[network]\nhost = h\n"
         "user = seventeen-letters\n",
         DescriptionError::BadValue, nullptr},
        {"[machine]\nsystem_id = 1\n[network]\nprivilege = root\n", DescriptionError::BadValue,
         nullptr},
        {"[machine]\nsystem_id = 1\n[network]\npassword = secret\n", DescriptionError::UnknownKey,
         "line 4: unknown key 'network.password'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Described d(c.text);
        EXPECT_EQ(BLS_BAD_FORMAT, d.status);
        EXPECT_EQ(c.error, d.problem.error);
        if (c.message != nullptr) {
            // Message() returns a std::string, so this compares the characters and not the
            // pointers.
            EXPECT_EQ(c.message, d.Message());
        }
    }
}

// Returns an empty string when the file cannot be opened, which the caller has to check. Binary
// mode keeps the line ends as they are on disk.
std::string SampleText(const char* name) {
    std::ifstream file(std::string(REFMODULES_MACHINES_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(MachineDescription, EverySampleParsesAndTheIpmSampleIsTheDefaultMachine) {
    for (const char* name : {"ipm-server.machine", "ipm-generic.machine", "wxl-server.machine",
                             "rbq-server.machine", "base-only.machine"}) {
        SCOPED_TRACE(name);
        const std::string text = SampleText(name);
        // Stops on a file that could not be read, so that it does not show up as a description
        // error.
        ASSERT_FALSE(text.empty());
        Described d(text);
        EXPECT_EQ(BLS_OK, d.status) << d.Message();
    }
    Described sample(SampleText("ipm-server.machine"));
    Described builtIn(tqvemu::DefaultMachineText());
    // The name is the one field allowed to differ, so it is made equal before the whole structures
    // are compared.
    std::strcpy(sample.machine.name, builtIn.machine.name);
    // memcmp also sees padding and the bytes after the end of a string, so equality needs those to
    // come out the same from both parses.
    EXPECT_EQ(0, std::memcmp(&sample.machine, &builtIn.machine, sizeof sample.machine));
}

TEST(MachineDescriptionMemory, EveryAllocationFailureLeavesNothingBehind) {
    const char* text = tqvemu::DefaultMachineText();
    MachineDescription machine = {};
    bltest::ForEachAllocationFailure(
        [&] {
            // Fresh for each attempt, so that a NoMemory left by an earlier one cannot satisfy the
            // check below.
            DescriptionProblem problem = {};
            const BLStatus status =
                tqvemu::MachineDescriptionParse(text, std::strlen(text), &machine, &problem);
            // A failed allocation must be reported as NoMemory and not pass for a mistake in the
            // text, which is known to be good.
            EXPECT_TRUE(status == BLS_OK || problem.error == DescriptionError::NoMemory);
            return status == BLS_OK;
        },
        [] {});
}

} // namespace

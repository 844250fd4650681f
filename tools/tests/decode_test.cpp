// The tool's renderings: SMBIOS structures, SEL records, completion codes and timestamps.
#include "refmodules/emu/machine.h"
#include "refmodules/emu/smbios_table.h"
#include "refmodules/tests/table_files.h"
#include "tools/ipmi_text.h"
#include "tools/smbios_decode.h"
#include "tools/time_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Receives the decoder's output for a TextSink: context is the address of the std::string that
// Decode passes in, and each call adds one more piece to its end. The length comes with the text,
// so no terminating null is looked for.
void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// Reads one structure from the start of the bytes and renders it as SMBIOS 3.2. The bytes must be
// complete: the formatted area, then the strings with their closing nulls, because the reader is
// checked for success before the text is built.
std::string Decode(const std::vector<uint8_t>& bytes) {
    uint32_t offset = 0;
    tqvemu::SmbiosStructure s = {};
    tqvemu::TableProblem problem = {};
    EXPECT_TRUE(tqvemu::SmbiosReadStructure(tqvemu::ByteView{bytes.data(), bytes.size()}, &offset,
                                            &s, &problem));
    std::string text;
    tqvtool::DecodeStructure(s, 3, 2, tqvtool::TextSink{Append, &text});
    return text;
}

// The structure of a type from the default machine's table, with its strings.
std::vector<uint8_t> DefaultStructure(uint8_t type) {
    const std::vector<uint8_t> table = tqvtest::BuiltTable(tqvemu::DefaultMachineText());
    const tqvemu::ByteView view = {table.data(), table.size()};
    uint32_t offset = 0;
    tqvemu::SmbiosStructure s = {};
    tqvemu::TableProblem problem = {};
    // The reader moves offset past each structure it returns, so the loop walks the table in order
    // and the first structure of the type wins.
    while (tqvemu::SmbiosReadStructure(view, &offset, &s, &problem)) {
        if (s.type == type) {
            // The range covers the formatted area and the strings after it, which Decode needs to
            // resolve string numbers. It is copied into a new vector because table ends with this
            // function.
            return {s.bytes, s.bytes + s.totalLength};
        }
    }
    // A type that the default machine lacks gives an empty vector and reports nothing here.
    return {};
}

// Each expected line is searched for on its own, so neither the order of lines nor fields left out
// of the list are pinned. The leading tabs and the closing newline are part of the match and do
// pin indentation and the end of the value. Type 32 stands for types shown as raw bytes: 20 is the
// type, 0B the length of 11, and 00 20 the handle 0x2000, low byte first.
TEST(SmbiosDecode, CommonTypesReadLikeDmidecode) {
    const struct {
        uint8_t type;
        std::vector<std::string> lines;
    } cases[] = {
        {0,
         {"Handle 0x0000, DMI type 0, 26 bytes\nBIOS Information\n",
          "\tVendor: Tavrin Computer Corporation\n", "\tRelease Date: 03/18/2024\n",
          "\tROM Size: 32 MB\n", "\t\tUEFI is supported\n", "\tBIOS Revision: 2.6\n"}},
        {1,
         {"System Information\n", "\tProduct Name: TX-4200\n",
          "\tUUID: 6f2c9b1e-42a0-4c55-9d1a-0019228100a4\n", "\tWake-up Type: Power Switch\n",
          "\tFamily: TX Server\n"}},
        {2,
         {"Base Board Information\n", "\tAsset Tag: Not Specified\n",
          "\t\tBoard is a hosting board\n", "\tChassis Handle: 0x0300\n", "\tType: Motherboard\n"}},
        {3,
         {"Chassis Information\n", "\tType: Rack Mount Chassis\n", "\tLock: Not Present\n",
          "\tHeight: 2 U\n", "\tSKU Number: Not Specified\n"}},
        {4,
         {"Processor Information\n", "\tSocket Designation: CPU1\n", "\tFamily: Xeon\n",
          "\tMax Speed: 3200 MHz\n", "\tStatus: Populated, Enabled\n", "\tCore Count: 32\n",
          "\tThread Count: 64\n", "\t\t64-bit capable\n"}},
        {17,
         {"Memory Device\n", "\tSize: 32 GB\n", "\tType: DDR4\n",
          "\tType Detail: Synchronous Registered (Buffered)\n", "\tSpeed: 3200 MT/s\n",
          "\tConfigured Voltage: 1.2 V\n"}},
        {38,
         {"IPMI Device Information\n", "\tInterface Type: KCS (Keyboard Control Style)\n",
          "\tSpecification Version: 2.0\n", "\tBase Address: 0x0000000000000CA2 (I/O)\n"}},
        {32, {"DMI type 32, 11 bytes\n\tHeader and Data:\n\t\t20 0B 00 20 00 00 00 00 00 00 00\n"}},
    };
    for (const auto& c : cases) {
        // The cast makes the trace show a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.type));
        const std::string text = Decode(DefaultStructure(c.type));
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::string::npos, text.find(line)) << "missing: " << line << "in:\n" << text;
        }
    }
}

TEST(SmbiosDecode, ShortStructuresShowOnlyTheGroupsOfFieldsTheyHold) {
    // A type 1 structure cut to 8 bytes: strings up to the serial number, no UUID or later.
    std::vector<uint8_t> system = {1, 8, 0x00, 0x01, 1, 2, 0, 5, 'M', 0, 'P', 0, 0};
    // The two strings are M and P, and the four string numbers are 1, 2, 0 and 5. So 1 gives M and
    // 2 gives P, while 0 means no string was set and 5 points past the last one; the decoder has
    // to tell these last two apart.
    const std::string text = Decode(system);
    EXPECT_NE(std::string::npos, text.find("\tManufacturer: M\n"));
    EXPECT_NE(std::string::npos, text.find("\tVersion: Not Specified\n"));
    EXPECT_NE(std::string::npos, text.find("\tSerial Number: <BAD INDEX>\n"));
    // The length byte of 8 ends the formatted area just where the UUID would begin. The string
    // bytes that follow must not be read as fields.
    EXPECT_EQ(std::string::npos, text.find("UUID"));
    EXPECT_EQ(std::string::npos, text.find("Wake-up"));

    // A chassis too short for its first group shows its name alone.
    const std::vector<uint8_t> cut = {3, 6, 0, 3, 1, 0x7E, 'a', 0, 0};
    // Comparing the whole text proves that nothing else is printed: the manufacturer number 1 and
    // its string are present in the bytes, yet they stay hidden because the group is incomplete.
    EXPECT_EQ("Handle 0x0300, DMI type 3, 6 bytes\nChassis Information\n", Decode(cut));

    // Out-of-range enumerations, control characters and trailing spaces in strings.
    const std::vector<uint8_t> chassis = {3,    9,   0,   3,   1,   0x7E, 0,   0,   0, 'a',
                                          0x1B, '[', '3', '1', 'm', 'b',  ' ', ' ', 0, 0};
    const std::string chassisText = Decode(chassis);
    // The escape byte 0x1B comes out as a dot, so a string in the table cannot send control
    // sequences to a terminal. The two trailing spaces are kept.
    EXPECT_NE(std::string::npos, chassisText.find("\tManufacturer: a.[31mb  \n"));
    // The type byte 0x7E has its top bit clear, so the value looked up is 126, which has no name.
    EXPECT_NE(std::string::npos, chassisText.find("\tType: <OUT OF SPEC>\n"));
}

TEST(SmbiosDecode, UnknownTypesAreDumpedWithTheirStrings) {
    const std::vector<uint8_t> oem = {0xC8, 5, 0x34, 0x12, 0xAB, 'o', 'n',
                                      'e',  0, 't',  'w',  'o',  0,   0};
    // The type 0xC8 is 200 and the handle bytes 34 12 read low byte first as 0x1234. The length of
    // 5 counts the 4-byte header, leaving AB as the only data byte. Each string appears twice,
    // first in hex with its closing 00 and then as text.
    EXPECT_EQ("Handle 0x1234, DMI type 200, 5 bytes\n"
              "\tHeader and Data:\n\t\tC8 05 34 12 AB\n"
              "\tStrings:\n\t\t6F 6E 65 00\n\t\tone\n\t\t74 77 6F 00\n\t\ttwo\n",
              Decode(oem));
}

// Keywords match whatever their letter case, and 0x11 is read as hex, giving 17. The number 256 is
// refused rather than wrapped to 0, since a type is one byte, and an unknown word is refused too.
TEST(SmbiosDecode, TypeArgumentsTakeNumbersAndKeywords) {
    uint8_t type = 0;
    EXPECT_TRUE(tqvtool::ParseSmbiosType("System", &type));
    EXPECT_EQ(1, type);
    EXPECT_TRUE(tqvtool::ParseSmbiosType("ipmi", &type));
    EXPECT_EQ(38, type);
    EXPECT_TRUE(tqvtool::ParseSmbiosType("0x11", &type));
    EXPECT_EQ(17, type);
    EXPECT_FALSE(tqvtool::ParseSmbiosType("256", &type));
    EXPECT_FALSE(tqvtool::ParseSmbiosType("cpu", &type));
}

// Bytes 3 to 6 hold the time, low byte first: 00 F1 53 65 is 0x6553F100, or 1700000000 seconds. In
// the watchdog record the low four bits of C1 give offset 1, shown as Hard reset, and the clear
// top bit of 6F means asserted.
TEST(IpmiText, SelRecordsReadLikeIpmitool) {
    const uint8_t watchdog[16] = {0x07, 0x00, 0x02, 0x00, 0xF1, 0x53, 0x65, 0x20,
                                  0x00, 0x04, 0x23, 0x01, 0x6F, 0xC1, 0x04, 0xFF};
    char line[160];
    tqvtool::FormatSelRecord(watchdog, line, sizeof line);
    EXPECT_STREQ("   7 | 11/14/2023 | 22:13:20 | Watchdog 2 #0x01 | Hard reset | Asserted", line);

    const uint8_t oem[16] = {0x10, 0x00, 0xC0, 0x00, 0xF1, 0x53, 0x65, 0x7A,
                             0x1D, 0x00, 1,    2,    3,    4,    5,    6};
    tqvtool::FormatSelRecord(oem, line, sizeof line);
    // The record number 0x0010 is printed in hex, so it reads 10 and not 16. The three
    // manufacturer bytes keep their stored order, 7a1d00.
    EXPECT_STREQ("  10 | 11/14/2023 | 22:13:20 | OEM record c0 | 7a1d00 | 010203040506", line);

    const uint8_t early[16] = {0x01, 0x00, 0x02, 0x10, 0x00, 0x00, 0x00, 0x20,
                               0x00, 0x04, 0x99, 0x05, 0x01, 0x02, 0xFF, 0xFF};
    tqvtool::FormatSelRecord(early, line, sizeof line);
    // A time as small as 0x10 counts seconds from before the clock was set, so it is shown as the
    // plain decimal count 00000016 in place of a date. Sensor type 0x99 and event type 0x01 have
    // no name here and fall back to numbers.
    EXPECT_STREQ(
        "   1 | Pre-Init   | 00000016 | Sensor type 0x99 #0x05 | Event type 0x01 offset 0x02 | "
        "Asserted",
        line);
}

// The arguments are the network function, the command and the code. The same 0x80 gets its own
// text for command 0x22 but only the general one for 0x01, so a lookup by code alone would be
// wrong.
TEST(IpmiText, CompletionCodesAreNamedForTheirCommand) {
    EXPECT_STREQ("Attempt to start un-initialized watchdog",
                 tqvtool::CompletionCodeText(0x06, 0x22, 0x80));
    EXPECT_STREQ("Command-specific completion code", tqvtool::CompletionCodeText(0x06, 0x01, 0x80));
    EXPECT_STREQ("Reservation cancelled or invalid", tqvtool::CompletionCodeText(0x0A, 0x47, 0xC5));
    EXPECT_STREQ("Unknown completion code", tqvtool::CompletionCodeText(0x06, 0x01, 0xE0));
}

// The cases cover the epoch, the leap day of 2000, which exists because that year divides by 400,
// and the largest 32-bit value, which would fall before 1970 if the seconds were taken as signed.
// For 1700000000, 19675 whole days leave 80000 seconds, or 22:13:20.
TEST(TimeText, TimestampsAreShownInUtc) {
    const struct {
        uint32_t seconds;
        const char* date;
        const char* time;
    } cases[] = {
        {0, "01/01/1970", "00:00:00"},
        {951782400, "02/29/2000", "00:00:00"},
        {1700000000, "11/14/2023", "22:13:20"},
        {0xFFFFFFFFu, "02/07/2106", "06:28:15"},
    };
    for (const auto& c : cases) {
        // A date takes ten characters and a null, which fills this buffer exactly.
        char date[11];
        char time[11];
        tqvtool::FormatTimestamp(c.seconds, date, time);
        EXPECT_STREQ(c.date, date);
        EXPECT_STREQ(c.time, time);
    }
}

} // namespace

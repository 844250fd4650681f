// The device-name table and key-file formats, read from files held in memory.
#include "brenlib/fileutil/blfileutil.h"
#include "brenlib/fileutil/fileutil_internal.h"
#include "brenlib/fileutil/tests/memory_files.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <random>

#include <cstring>
#include <string>

namespace {

using fileutiltest::MemoryFiles;

// The name under which the table is kept in MemoryFiles and handed to the lookup; both must use
// the same one.
constexpr char kTable[] = "table.txt";

// Each record is a kind, a hexadecimal identifier and a name, separated by TABs. The order carries
// the meaning: a D belongs to the V above it, an O to the D above it and an S to the O above it.
const char kSampleTable[] = "; vendor table\n"
                            "V\t0ABC\tVendor\n"
                            "D\t0123\tDev\n"
                            "O\t0DEF\tOem\n"
                            "S\t0001\tSub\n";

struct Lookup {
    BLStatus status;
    std::string vendor;
    // After a success this is the length of the name without its final zero; after
    // BLS_BUFFER_TOO_SMALL, for a name that did not fit, the bytes it needs with that zero.
    uint32_t vendorSize;
    std::string device;
    uint32_t deviceSize;
};

// Runs one lookup in kTable and gathers all it gave back. The capacities go in through the same
// fields that bring the sizes out, and must not be more than the 64 bytes of the local buffers.
Lookup LookUp(uint32_t vendor, uint32_t device, uint32_t subVendor, uint32_t sub,
              uint32_t vendorCapacity = 64, uint32_t deviceCapacity = 64) {
    char vendorName[64];
    char deviceName[64];
    memset(vendorName, '#', sizeof vendorName);
    memset(deviceName, '#', sizeof deviceName);
    // Ends both buffers for the case that the call writes nothing: they then read as 63 '#'
    // characters and not past their end.
    vendorName[63] = deviceName[63] = 0;
    Lookup result{};
    result.vendorSize = vendorCapacity;
    result.deviceSize = deviceCapacity;
    result.status = BLLookupDeviceNames(vendor, device, subVendor, sub, kTable, vendorName,
                                        &result.vendorSize, deviceName, &result.deviceSize);
    result.vendor = vendorName;
    result.device = deviceName;
    return result;
}

struct DeviceCase {
    const char* what;
    const char* table;
    // Vendor, device, subsystem vendor and subsystem, in the order LookUp takes them.
    uint32_t ids[4];
    // BLS_OK needs both a vendor and a device name. A name found before the search failed is still
    // given back, so an unknown device comes with the vendor's name and an empty device name.
    BLStatus status;
    const char* vendor;
    const char* device;
};

// The device name is that of the most specific record that matches: S before O before D. With
// subsystem 0002 the S record 0001 does not match, so "Oem" stays. The first matching V or D also
// limits the search, which ends at the next record of its kind. Text after a ';' is cut but the
// blank before it is not, hence "Vendor ". In "123456" only four digits are read, which gives
// 0x1234.
const DeviceCase kDeviceCases[] = {
    {"subsystem record wins",
     kSampleTable,
     {0x0ABC, 0x0123, 0x0DEF, 0x0001},
     BLS_OK,
     "Vendor",
     "Sub"},
    {"subsystem vendor record",
     kSampleTable,
     {0x0ABC, 0x0123, 0x0DEF, 0x0002},
     BLS_OK,
     "Vendor",
     "Oem"},
    {"device record", kSampleTable, {0x0ABC, 0x0123, 0x0FFF, 0x0001}, BLS_OK, "Vendor", "Dev"},
    {"unknown device", kSampleTable, {0x0ABC, 0x0999, 0, 0}, BLS_CREATE_FAILED, "Vendor", ""},
    {"unknown vendor", kSampleTable, {0x1111, 0x0123, 0, 0}, BLS_CREATE_FAILED, "", ""},
    {"ids keep their low 16 bits", kSampleTable, {0x10ABC, 0x20123, 0, 0}, BLS_OK, "Vendor", "Dev"},
    {"kinds in any case, runs of TABs, comments and CR cut",
     "v\t\t0abc\tVendor ; note\r\nd\t0123\t\tDev\t\textra\tfields\n",
     {0x0ABC, 0x0123, 0, 0},
     BLS_OK,
     "Vendor ",
     "Dev"},
    {"leading TABs, short lines and other kinds skipped",
     "\tV\t0ABC\tVendor\nD\t0123\nX\t0123\tWrong\nDD\t0123\tWrong\nD\t0123\tDev\n",
     {0x0ABC, 0x0123, 0, 0},
     BLS_OK,
     "Vendor",
     "Dev"},
    {"a device under another vendor does not count",
     "V\t0001\tOther\nD\t0123\tNot this\nV\t0ABC\tVendor\nD\t0123\tDev\n",
     {0x0ABC, 0x0123, 0, 0},
     BLS_OK,
     "Vendor",
     "Dev"},
    {"the next vendor record ends the search",
     "V\t0ABC\tVendor\nD\t0001\tOne\nV\t0ABC\tAgain\nD\t0123\tLate\n",
     {0x0ABC, 0x0123, 0, 0},
     BLS_CREATE_FAILED,
     "Vendor",
     ""},
    {"the next device record ends the search",
     "V\t0ABC\tVendor\nD\t0123\tDev\nD\t0124\tNext\nO\t0DEF\tLate\n",
     {0x0ABC, 0x0123, 0x0DEF, 0},
     BLS_OK,
     "Vendor",
     "Dev"},
    {"a subsystem record under another subsystem vendor",
     "V\t0ABC\tVendor\nD\t0123\tDev\nO\t0DEF\tOem\nO\t0EEE\tOther\nS\t0001\tSub\n",
     {0x0ABC, 0x0123, 0x0DEF, 0x0001},
     BLS_OK,
     "Vendor",
     "Oem"},
    // Tables made from pci.ids repeat the subsystem vendor's line before each subsystem line:
    // the matched subsystem stays, the more specific record.
    {"a later subsystem vendor line after the matched subsystem",
     "V\t117c\tATTO\nD\t0042\tHBA\nO\t117c\tATTO\nS\t0042\tH608\nO\t117c\tATTO\n"
     "S\t0046\tH644\nO\t117c\tATTO\nS\t0047\tH680\n",
     {0x117c, 0x0042, 0x117c, 0x0046},
     BLS_OK,
     "ATTO",
     "H644"},
    {"ids with a sign, as %04X reads them",
     "V\t+ABC\tVendor\nD\t-1\tDev\n",
     {0x0ABC, 0xFFFF, 0, 0},
     BLS_OK,
     "Vendor",
     "Dev"},
    {"ids as %04X reads them",
     "V\t 0xAB\tVendor\nD\t123456\tDev\n",
     {0x00AB, 0x1234, 0, 0},
     BLS_OK,
     "Vendor",
     "Dev"},
    // Before any vendor record the current vendor is 0xFFFF; a vendor id that does not scan
    // must not fall back to it.
    {"device before any vendor",
     "D\t0123\tDev\n",
     {0xFFFF, 0x0123, 0, 0},
     BLS_CREATE_FAILED,
     "",
     "Dev"},
    {"vendor id that does not scan",
     "V\tzz\tBad\nD\t0123\tDev\n",
     {0xFFFF, 0x0123, 0, 0},
     BLS_CREATE_FAILED,
     "",
     ""},
    {"empty file", "", {0x0ABC, 0x0123, 0, 0}, BLS_CREATE_FAILED, "", ""},
};

TEST(DeviceNames, LookupTable) {
    for (const DeviceCase& row : kDeviceCases) {
        SCOPED_TRACE(row.what);
        // A fresh set of files for each row, so no table is left over from the row before.
        MemoryFiles files;
        files.Add(kTable, row.table);
        const Lookup found = LookUp(row.ids[0], row.ids[1], row.ids[2], row.ids[3]);
        EXPECT_EQ(row.status, found.status);
        EXPECT_EQ(row.vendor, found.vendor);
        // The size must agree with the text also where no name was found: it is then 0, not the
        // capacity passed in.
        EXPECT_EQ(strlen(row.vendor), found.vendorSize);
        EXPECT_EQ(row.device, found.device);
        EXPECT_EQ(strlen(row.device), found.deviceSize);
        // The table must be closed on every way out, also when the search ends before the end of
        // the file.
        EXPECT_EQ(0, files.OpenStreams());
    }
}

// A line longer than a piece keeps its first piece; its tail must not be read as a record.
TEST(DeviceNames, OverlongLineTailIsNoRecord) {
    MemoryFiles files;
    // Fills one piece exactly, so the next read starts at "V\t0ABC\tPhantom". Taken for a record,
    // that would match first and give "Phantom" as the vendor.
    const std::string head(blfileutil::kDeviceLinePiece, 'x');
    files.Add(kTable, head + "V\t0ABC\tPhantom\n" + "V\t0ABC\tVendor\nD\t0123\tDev\n");
    const Lookup found = LookUp(0x0ABC, 0x0123, 0, 0);
    EXPECT_EQ(BLS_OK, found.status);
    EXPECT_EQ("Vendor", found.vendor);
    // A record exactly one piece long, line feed included in the next read, is still whole.
    const std::string name(blfileutil::kDeviceLinePiece - 7, 'n');
    // "V\t0ABC\t" has 7 characters, so with the name the line fills a piece to its last character
    // and only the line feed is left for the next read. That leftover must not swallow the D line
    // after it.
    files.Add(kTable, "V\t0ABC\t" + name + "\nD\t0123\tDev\n");
    // Larger than the 64 bytes of LookUp, which could not hold this name; the call is therefore
    // made directly.
    char vendor[blfileutil::kDeviceLinePiece];
    char device[8];
    uint32_t vendorSize = sizeof vendor;
    uint32_t deviceSize = sizeof device;
    EXPECT_EQ(BLS_OK, BLLookupDeviceNames(0x0ABC, 0x0123, 0, 0, kTable, vendor, &vendorSize, device,
                                          &deviceSize));
    EXPECT_EQ(name.size(), vendorSize);
    EXPECT_STREQ("Dev", device);
}

// The two names are judged apart: one that does not fit is emptied and its needed size reported,
// while the other is still delivered. Six bytes for "Vendor" give an empty name and size 7, and
// "Sub" arrives all the same. With a capacity of 0 there is no room even for the final zero, so
// the buffer must stay as it was.
struct CapacityCase {
    const char* what;
    uint32_t vendorCapacity;
    uint32_t deviceCapacity;
    BLStatus status;
    const char* vendor; // "#" prefix: the buffer was not touched
    uint32_t vendorSize;
    const char* device;
    uint32_t deviceSize;
};

// "Vendor" needs 7 bytes and "Sub" 4.
const CapacityCase kCapacityCases[] = {
    {"roomy", 64, 64, BLS_OK, "Vendor", 6, "Sub", 3},
    {"exact", 7, 4, BLS_OK, "Vendor", 6, "Sub", 3},
    {"vendor one short", 6, 4, BLS_BUFFER_TOO_SMALL, "", 7, "Sub", 3},
    {"device one short", 7, 3, BLS_BUFFER_TOO_SMALL, "Vendor", 6, "", 4},
    {"no room at all", 0, 0, BLS_BUFFER_TOO_SMALL, "#", 7, "#", 4},
};

TEST(DeviceNames, BufferCapacities) {
    MemoryFiles files;
    files.Add(kTable, kSampleTable);
    for (const CapacityCase& row : kCapacityCases) {
        SCOPED_TRACE(row.what);
        const Lookup found =
            LookUp(0x0ABC, 0x0123, 0x0DEF, 0x0001, row.vendorCapacity, row.deviceCapacity);
        EXPECT_EQ(row.status, found.status);
        EXPECT_EQ(row.vendorSize, found.vendorSize);
        EXPECT_EQ(row.deviceSize, found.deviceSize);
        // Compares only the start, so a row can write "#" for a buffer that still holds its 63 '#'
        // characters.
        EXPECT_EQ(0, found.vendor.find(row.vendor));
        EXPECT_EQ(0, found.device.find(row.device));
    }
}

// The more specific record replaces a device name, also when the earlier one did not fit.
TEST(DeviceNames, LaterNameReplacesOneThatDidNotFit) {
    MemoryFiles files;
    // "A long device name" does not fit into 4 bytes, but "Oem" and its zero do. The later name
    // has to clear the earlier "too small" along with the text, or the status would still report
    // it. The S record stands before any O record and must not count.
    files.Add(kTable, "V\t0ABC\tV\nD\t0123\tA long device name\nS\tFFFF\tNo\nO\t0DEF\tOem\n");
    const Lookup found = LookUp(0x0ABC, 0x0123, 0x0DEF, 0, 8, 4);
    EXPECT_EQ(BLS_OK, found.status);
    EXPECT_EQ("Oem", found.device);
    EXPECT_EQ(3u, found.deviceSize);
}

TEST(DeviceNames, RefusedArguments) {
    MemoryFiles files;
    files.Add(kTable, kSampleTable);
    // Marks the buffer, so the check after the loop can tell an emptied name from one never
    // touched.
    char vendor[8] = "#";
    char device[8] = "#";
    uint32_t vendorSize = 8;
    uint32_t deviceSize = 8;
    struct Row {
        const char* path;
        char* vendor;
        uint32_t* vendorSize;
        char* device;
        uint32_t* deviceSize;
        BLStatus status;
    };
    // Each of the first six rows spoils one argument and leaves the others valid, so each check is
    // tested by itself. A file that cannot be opened gives BLS_CREATE_FAILED, the same status as a
    // name that was not found.
    const Row rows[] = {
        {nullptr, vendor, &vendorSize, device, &deviceSize, BLS_INVALID_PARAM},
        {"", vendor, &vendorSize, device, &deviceSize, BLS_INVALID_PARAM},
        {kTable, nullptr, &vendorSize, device, &deviceSize, BLS_INVALID_PARAM},
        {kTable, vendor, nullptr, device, &deviceSize, BLS_INVALID_PARAM},
        {kTable, vendor, &vendorSize, nullptr, &deviceSize, BLS_INVALID_PARAM},
        {kTable, vendor, &vendorSize, device, nullptr, BLS_INVALID_PARAM},
        {"missing.txt", vendor, &vendorSize, device, &deviceSize, BLS_CREATE_FAILED},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status, BLLookupDeviceNames(0x0ABC, 0x0123, 0, 0, row.path, row.vendor,
                                                  row.vendorSize, row.device, row.deviceSize));
    }
    EXPECT_STREQ("", vendor); // only the missing file got as far as emptying the names
    EXPECT_EQ(0, files.OpenStreams());
}

TEST(DeviceNames, AllocationFailures) {
    MemoryFiles files;
    files.Add(kTable, kSampleTable);
    // Running out of memory has to be reported as BLS_NO_RESOURCE; any other failure could be
    // taken for a device missing from the table. The last callback checks that a lookup cut short
    // has closed its file.
    bltest::ForEachAllocationFailure(
        [&] {
            const Lookup found = LookUp(0x0ABC, 0x0123, 0x0DEF, 0x0001);
            EXPECT_TRUE(found.status == BLS_OK || found.status == BLS_NO_RESOURCE);
            return found.status == BLS_OK;
        },
        [] {}, [&](uint32_t) { EXPECT_EQ(0, files.OpenStreams()); });
}

// The C library's own "%04X" is the judge: every field it scans gives the same identifier (its
// low 16 bits), and a field it does not scan gives none.
uint32_t ScannedByTheCLibrary(const char* field) {
    unsigned int value = 0;
    // The mask matters for fields with a sign: "-1" scans as 0xFFFFFFFF and is kept as 0xFFFF.
    return sscanf(field, "%04X", &value) == 1 ? (value & 0xFFFFu) : blfileutil::kNoIdentifier;
}

TEST(DeviceNames, HexIdentifiersAsTheCLibraryScansThem) {
    // The width of four counts the sign and the "0x" but not leading blanks. So "-FFFF" is read as
    // "-FFF", which gives 0xF001, and "+0xAB" as "+0xA", which gives 0x000A. Odd forms such as a
    // bare "0x" have no fixed expectation here: the C library the test is linked with decides.
    const char* fields[] = {
        "0ABC", "abc",  "12345", "  12", "0x1F", "0X1234", "1g",   "0xg",  "zz",    "",
        "+ABC", "-1",   "-0x1",  "+0x1", "0x",   "+",      "-",    "+-1",  "-FFFF", "+0xAB",
        "  +1", "0x0x", "-x1",   "+ 1",  "-0",   "0xFFFF", "-0xF", "\t-2", "x1",    "+0x",
        "-0xg", "0x-1", "++1",   "FFFF", "ffff", "10000",  "0000", "-",    " ",     "+g",
    };
    for (const char* field : fields) {
        EXPECT_EQ(ScannedByTheCLibrary(field), blfileutil::ReadHexIdentifier(field)) << field;
    }
    // The fixed seed gives the same fields in every run, so a failure can be repeated.
    std::mt19937 random(20261225);
    // Hexadecimal digits in both cases, with signs, blanks and the prefix letters, so that many
    // fields come close to being valid; 'g' is the one character that can never be part of a
    // number.
    const char alphabet[] = "0123456789abcdefABCDEFxX+- \tg";
    for (int round = 0; round < 20000; ++round) {
        // All zeros, and at most 6 of the 8 characters are filled, so the field is always ended.
        char field[8] = {};
        const int length = static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i) {
            // The "- 1" leaves out the literal's final zero, which would end the field early.
            field[i] = alphabet[random() % (sizeof alphabet - 1)];
        }
        // Stops at the first difference, where an EXPECT could report thousands.
        ASSERT_EQ(ScannedByTheCLibrary(field), blfileutil::ReadHexIdentifier(field)) << field;
    }
}

// ---- Key files ----

constexpr char kKeys[] = "keys.txt";

// Holds "port " and "port" as two different keys: blanks at the start of a line are skipped, but
// one before the '=' is part of the key. The first line would match "port" only if the '#' were
// not seen behind its blanks.
const char kSampleKeys[] = "  # port=1\n"
                           "port =2\n"
                           "port= 3 \n";

struct KeyCase {
    const char* what;
    const char* content; // null: no such file
    const char* key;
    const char* defaultValue;
    const char* value; // null: the answer is null
};

// The key reaches to the first '=' and the value is the rest, trimmed at both ends: "a =\t b c = d
// \t" is the key "a " with the value "b c = d". A key that is present with nothing after its '='
// gives an empty value; the default is only for a key that is not found, a missing file or a null
// key.
const KeyCase kKeyCases[] = {
    {"key without blank", kSampleKeys, "port", nullptr, "3"},
    {"blank before = belongs to the key", kSampleKeys, "port ", nullptr, "2"},
    {"missing file", nullptr, "port", "9", "9"},
    {"unknown key, no default", kSampleKeys, "host", nullptr, nullptr},
    {"unknown key, default", kSampleKeys, "host", "h", "h"},
    {"keys are case-sensitive", kSampleKeys, "Port", nullptr, nullptr},
    {"comments with ; and #", "; a=1\n\t#a=2\n\t a=3\n", "a", nullptr, "3"},
    {"first match wins", "a=1\na=2\n", "a", nullptr, "1"},
    {"value keeps inner blanks and later =", "a =\t b c = d \t\n", "a ", nullptr, "b c = d"},
    {"empty value beats the default", "a=\n", "a", "x", ""},
    {"blank value", "a= \t \n", "a", "x", ""},
    {"line without =", "a\na b\n", "a", "x", "x"},
    {"last line without line feed", "x=1\na=last", "a", nullptr, "last"},
    {"empty key", "=e\n", "", nullptr, "e"},
    {"empty file", "", "a", "d", "d"},
    {"no key asked", kSampleKeys, nullptr, "d", "d"},
};

TEST(KeyFile, ValueTable) {
    for (const KeyCase& row : kKeyCases) {
        SCOPED_TRACE(row.what);
        MemoryFiles files;
        if (row.content != nullptr) {
            files.Add(kKeys, row.content);
        }
        char* value = BLKeyFileValue(kKeys, row.key, row.defaultValue);
        if (row.value == nullptr) {
            EXPECT_EQ(nullptr, value);
        } else {
            ASSERT_NE(nullptr, value);
            EXPECT_STREQ(row.value, value);
            // Compares the pointers and not the texts. The caller frees every answer, so a default
            // passed through as it is would end in BLMemFree, which must not get a string literal.
            EXPECT_NE(row.defaultValue, value); // always a copy
        }
        BLMemFree(value);
        EXPECT_EQ(0, files.OpenStreams());
    }
}

TEST(KeyFile, OverlongLineTailIsNoLine) {
    MemoryFiles files;
    const std::string head(blfileutil::kKeyLinePiece, 'x');
    // "x=" and the shortened head fill one piece exactly, so "a=phantom" is what the next read
    // starts with. As the first match wins, it would hide "real" if it were taken for a line.
    files.Add(kKeys, "x=" + head.substr(2) + "a=phantom\na=real\n");
    char* value = BLKeyFileValue(kKeys, "a", nullptr);
    EXPECT_STREQ("real", value);
    BLMemFree(value);
    // A value cut at the piece's end is the piece's part of it.
    files.Add(kKeys, "a=" + head + "\n");
    value = BLKeyFileValue(kKeys, "a", nullptr);
    ASSERT_NE(nullptr, value);
    // The piece includes the "a=", so two characters fewer are left for the value.
    EXPECT_EQ(blfileutil::kKeyLinePiece - 2, strlen(value));
    BLMemFree(value);
}

TEST(KeyFile, AllocationFailures) {
    MemoryFiles files;
    files.Add(kKeys, kSampleKeys);
    // "port" is found in the file and "host" falls back to the default, so both ways of making the
    // answer are run with failing allocations.
    for (const char* key : {"port", "host"}) {
        char* value = nullptr;
        const uint32_t used = bltest::ForEachAllocationFailure(
            [&] {
                // With a default given, null can only mean that memory ran out: a failed
                // allocation must not be answered with the default or an empty value.
                value = BLKeyFileValue(kKeys, key, "d");
                return value != nullptr;
            },
            [&] { BLMemFree(value); }, [&](uint32_t) { EXPECT_EQ(0, files.OpenStreams()); });
        EXPECT_EQ(2u, used); // the line buffer and the answer
    }
}

} // namespace

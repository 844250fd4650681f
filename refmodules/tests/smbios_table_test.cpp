// The SMBIOS table reader on every file form, cut and corrupted files, strings and look-ups.
#include "refmodules/emu/machine.h"
#include "refmodules/emu/smbios_table.h"
#include "refmodules/tests/table_files.h"
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using tqvemu::SmbiosStructure;
using tqvemu::SmbiosTable;
using tqvemu::TableError;
using tqvemu::TableProblem;
using tqvtest::FileForm;

// Lists the five FileForm values by hand, so a form added to the enum is covered by the loops
// below only once it is added here too.
constexpr FileForm kForms[] = {FileForm::Raw, FileForm::Smbios3Dump, FileForm::Smbios2Dump,
                               FileForm::LegacyDump, FileForm::Rsmb};

// An empty result means that the default description did not parse or build, not that its table
// has no structures.
std::vector<uint8_t> DefaultTable() {
    return tqvtest::BuiltTable(tqvemu::DefaultMachineText());
}

// The destructor frees the table even when an ASSERT leaves the test early, so no test has to free
// a Loaded's table itself.
struct Loaded {
    BLStatus status;
    SmbiosTable table;
    TableProblem problem;
    ~Loaded() { tqvemu::SmbiosTableFree(&table); }
};

// The view only borrows the file's bytes, and callers often pass a temporary that is gone once the
// call ends. Their later reads of table.bytes therefore rely on the loaded table not pointing into
// the file.
void Load(const std::vector<uint8_t>& file, Loaded* out, uint8_t defaultMajor = 0) {
    out->status = tqvemu::SmbiosTableLoad(tqvemu::ByteView{file.data(), file.size()}, defaultMajor,
                                          0, &out->table, &out->problem);
}

// Takes the string number at offset 5 of the first type 1 structure and looks that string up. A
// missing structure, field or string gives an empty string, so the comparison fails cleanly
// instead of building a std::string from null.
std::string ProductName(const SmbiosTable& table) {
    SmbiosStructure s = {};
    uint8_t number = 0;
    if (!tqvemu::SmbiosFindStructure(table, 1, 0, &s) || !tqvemu::StructureField(s, 5, &number)) {
        return "";
    }
    const char* text = tqvemu::SmbiosString(s, number);
    return text != nullptr ? text : "";
}

TEST(SmbiosTableForms, EveryFormGivesTheSameStructuresAndItsVersion) {
    const std::vector<uint8_t> table = DefaultTable();
    ASSERT_FALSE(table.empty());
    for (FileForm form : kForms) {
        SCOPED_TRACE(tqvtest::FileFormName(form));
        Loaded loaded;
        // The default major 2 differs from the 3 written into the file, so the version check at
        // the end can tell which of the two was used.
        Load(tqvtest::TableFile(table, form, 3, 4, 14), &loaded, 2);
        ASSERT_EQ(BLS_OK, loaded.status);
        // The length is that of the table alone: an entry point or header in front of it must not
        // be counted or kept.
        EXPECT_EQ(table.size(), loaded.table.length);
        EXPECT_EQ(0, std::memcmp(table.data(), loaded.table.bytes, table.size()));
        // The raw, 3.x and RSMB files carry no structure count, so 14 can only come from the
        // structures themselves there.
        EXPECT_EQ(14, loaded.table.structureCount);
        EXPECT_EQ("TX-4200", ProductName(loaded.table));
        // A raw file says nothing of its version: the description's default stands.
        EXPECT_EQ(form == FileForm::Raw ? 2 : 3, loaded.table.major);
    }
}

TEST(SmbiosTableForms, EveryCutOfEveryFormIsRefused) {
    const std::vector<uint8_t> table = DefaultTable();
    for (FileForm form : kForms) {
        SCOPED_TRACE(tqvtest::FileFormName(form));
        const std::vector<uint8_t> whole = tqvtest::TableFile(table, form, 3, 2, 14);
        // Cuts run from 0, an empty file, to one byte short of the whole; the whole file is left
        // out because it must load.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            // A heap copy of exactly the cut length, so a read past it is caught.
            std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<long>(cut));
            file.shrink_to_fit();
            Loaded loaded;
            Load(file, &loaded);
            ASSERT_NE(BLS_OK, loaded.status) << "cut at " << cut;
            EXPECT_EQ(nullptr, loaded.table.bytes);
            EXPECT_NE(TableError::None, loaded.problem.error);
        }
    }
}

TEST(SmbiosTableForms, TruncationIsNamedWithItsOffset) {
    const std::vector<uint8_t> table = DefaultTable();
    Loaded raw;
    // A raw file stores no table length, so the cut can only be noticed in the structure it
    // breaks.
    Load(std::vector<uint8_t>(table.begin(), table.begin() + 100), &raw);
    EXPECT_EQ(TableError::StructureTruncated, raw.problem.error);
    EXPECT_EQ(1, raw.problem.type); // the cut falls in the second structure, of type 1

    std::vector<uint8_t> dump = tqvtest::TableFile(table, FileForm::Smbios3Dump, 3, 2, 14);
    // This form records the table's length in its entry point, so a single missing byte is
    // reported as a table outside the file, not as a truncated structure.
    dump.resize(dump.size() - 1);
    Loaded cut;
    Load(dump, &cut);
    EXPECT_EQ(TableError::TableOutsideFile, cut.problem.error);
    EXPECT_NE(nullptr, std::strstr(tqvemu::TableErrorText(cut.problem.error), "truncated"));
}

struct Corruption {
    const char* name;
    FileForm form;
    size_t offset; // in the file
    uint8_t value;
    TableError expected;
};

TEST(SmbiosTableForms, CorruptFilesAreRefusedWithTheirReason) {
    // Each case overwrites one byte. Raw offset 1 is the first structure's length, and 1 is less
    // than the 4-byte header. In the 3.x dump, offset 7 is the major version, and offset 6 is the
    // entry point's own length: 0x10 there would upset the checksum as well, so the expected
    // BadEntryPoint requires the length to be judged first. RSMB offset 5 is the second byte of
    // the 32-bit length, so 0x40 claims at least 16384 bytes.
    const Corruption cases[] = {
        {"structure shorter than its header", FileForm::Raw, 1, 1, TableError::StructureTooShort},
        {"3.x entry point checksum", FileForm::Smbios3Dump, 7, 9, TableError::BadChecksum},
        {"2.x table length changed", FileForm::Smbios2Dump, 0x16, 0x01, TableError::BadChecksum},
        {"3.x entry point too short", FileForm::Smbios3Dump, 6, 0x10, TableError::BadEntryPoint},
        {"legacy checksum", FileForm::LegacyDump, 14, 0x99, TableError::BadChecksum},
        {"RSMB length past the end", FileForm::Rsmb, 5, 0x40, TableError::TableOutsideFile},
    };
    const std::vector<uint8_t> table = DefaultTable();
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = tqvtest::TableFile(table, c.form, 3, 2, 14);
        // The byte changes after TableFile has computed the checksums, and they are not renewed,
        // which is what the BadChecksum cases depend on.
        file[c.offset] = c.value;
        Loaded loaded;
        Load(file, &loaded);
        EXPECT_EQ(BLS_BAD_FORMAT, loaded.status);
        EXPECT_EQ(c.expected, loaded.problem.error);
    }
}

TEST(SmbiosTableForms, TablesWithoutStructuresOrTooLargeAreRefused) {
    // A well-formed end marker on its own: type 127, length 4, handle 0 and the two zero bytes of
    // an empty string set.
    const std::vector<uint8_t> endOnly = {127, 4, 0, 0, 0, 0};
    Loaded empty;
    Load(endOnly, &empty);
    EXPECT_EQ(TableError::Empty, empty.problem.error);

    std::vector<uint8_t> huge = tqvtest::TableFile(DefaultTable(), FileForm::Rsmb, 3, 2, 14);
    // The file itself stays small, so the claimed length is both over the limit and past the end.
    // Expecting TooLarge fixes the order: the limit is checked before the file's size.
    const uint32_t length = tqvemu::kMaxTableBytes + 1;
    std::memcpy(&huge[4], &length, 4);
    Loaded large;
    Load(huge, &large);
    EXPECT_EQ(TableError::TooLarge, large.problem.error);
}

TEST(SmbiosStrings, NumbersOutsideTheStringSetGiveNull) {
    // type 200, length 5, handle 7, string number 2, strings "a" "bc"; then one without strings.
    const std::vector<uint8_t> bytes = {200, 5, 7, 0, 2, 'a', 0, 'b', 'c', 0, 0, 201,
                                        4,   8, 0, 0, 0, 127, 4, 0,   0,   0, 0};
    Loaded loaded;
    Load(bytes, &loaded);
    ASSERT_EQ(BLS_OK, loaded.status);
    SmbiosStructure s = {};
    ASSERT_TRUE(tqvemu::SmbiosFindStructure(loaded.table, 200, 0, &s));
    EXPECT_EQ(7, s.handle);
    // 5 formatted bytes, 2 for "a" and 3 for "bc" with their terminators, and the zero that closes
    // the set: 5 + 2 + 3 + 1 = 11.
    EXPECT_EQ(11u, s.totalLength);
    // String numbers start at 1; 0 in a field means that it has no string.
    EXPECT_EQ(nullptr, tqvemu::SmbiosString(s, 0));
    EXPECT_STREQ("a", tqvemu::SmbiosString(s, 1));
    EXPECT_STREQ("bc", tqvemu::SmbiosString(s, 2));
    EXPECT_EQ(nullptr, tqvemu::SmbiosString(s, 3));
    uint16_t pastEnd = 0;
    EXPECT_FALSE(tqvemu::StructureField(s, 4, &pastEnd)); // the word would cross the length
    ASSERT_TRUE(tqvemu::SmbiosFindStructure(loaded.table, 201, 0, &s));
    // Only the two closing zeros follow this structure's 4 bytes, so a look-up must stop there and
    // not run on into the type 127 structure.
    EXPECT_EQ(nullptr, tqvemu::SmbiosString(s, 1));
}

TEST(SmbiosLookup, InstancesAreCountedPerType) {
    Loaded loaded;
    Load(DefaultTable(), &loaded);
    ASSERT_EQ(BLS_OK, loaded.status);
    SmbiosStructure s = {};
    // The instance index starts at 0 and counts structures of the asked type only, so 1 is the
    // second type 4 structure and 2 finds nothing.
    EXPECT_TRUE(tqvemu::SmbiosFindStructure(loaded.table, 4, 1, &s));
    EXPECT_EQ(0x0401, s.handle);
    EXPECT_FALSE(tqvemu::SmbiosFindStructure(loaded.table, 4, 2, &s));
    EXPECT_TRUE(tqvemu::SmbiosFindStructure(loaded.table, 38, 0, &s));

    Loaded noIpmi;
    Load(tqvtest::BuiltTable("[machine]\nsystem_id = 0x9A\n"), &noIpmi);
    ASSERT_EQ(BLS_OK, noIpmi.status);
    EXPECT_FALSE(tqvemu::SmbiosFindStructure(noIpmi.table, 38, 0, &s));
}

TEST(SmbiosUuid, FieldOrderFollowsTheVersion) {
    // Only the first three fields depend on the byte order: 1e 9b 2c 6f reads as 6f2c9b1e when
    // little-endian and as 1e9b2c6f otherwise. The last eight bytes print in stored order either
    // way.
    const uint8_t field[16] = {0x1e, 0x9b, 0x2c, 0x6f, 0xa0, 0x42, 0x55, 0x4c,
                               0x9d, 0x1a, 0x00, 0x19, 0x22, 0x81, 0x00, 0xa4};
    // 36 characters of text and the terminator.
    char text[37];
    tqvemu::SmbiosUuidText(field, true, text);
    EXPECT_STREQ("6f2c9b1e-42a0-4c55-9d1a-0019228100a4", text);
    tqvemu::SmbiosUuidText(field, false, text);
    EXPECT_STREQ("1e9b2c6f-a042-554c-9d1a-0019228100a4", text);
    SmbiosTable old = {};
    old.major = 2;
    old.minor = 5;
    // Version 2.6 is the boundary: 2.5 still takes the fields as big-endian.
    EXPECT_FALSE(tqvemu::SmbiosUuidFieldsLittleEndian(old));
    old.minor = 6;
    EXPECT_TRUE(tqvemu::SmbiosUuidFieldsLittleEndian(old));
}

TEST(SmbiosTableMemory, EveryAllocationFailureLeavesNothingBehind) {
    const std::vector<uint8_t> file = tqvtest::TableFile(DefaultTable(), FileForm::Rsmb, 3, 2, 14);
    SmbiosTable table = {};
    // The second callback runs only after a successful load, so a load that fails must release its
    // own blocks before it returns, or the live block count gives it away.
    bltest::ForEachAllocationFailure(
        [&] {
            TableProblem problem = {};
            const BLStatus status = tqvemu::SmbiosTableLoad(
                tqvemu::ByteView{file.data(), file.size()}, 0, 0, &table, &problem);
            EXPECT_TRUE(status == BLS_OK || status == BLS_NO_RESOURCE);
            return status == BLS_OK;
        },
        [&] { tqvemu::SmbiosTableFree(&table); });
}

} // namespace

// The SMBIOS decoder judged by dmidecode: realistic tables and tables with each field of every
// decoded type swept over its values, written as dump files, read by dmidecode --from-dump and
// decoded by the tool's decoder; the same lines for every structure. Types without a decoder
// are compared with dmidecode -u.
#include "refmodules/emu/smbios_table.h"
#include "tools/smbios_decode.h"
#include "tools/tests/smbios_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tqvtest::Structure;

// Adds each piece of decoder output to the std::string behind context, which holds the block of
// one structure.
void Append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// Returns the first of the usual places that holds an executable dmidecode, or null when none
// does. The paths are static, so the pointer stays valid. Callers must test for null before
// RunDmidecode, which builds a std::string from the result.
const char* Dmidecode() {
    static const char* const kPlaces[] = {"/usr/sbin/dmidecode", "/sbin/dmidecode",
                                          "/usr/bin/dmidecode"};
    for (const char* place : kPlaces) {
        if (access(place, X_OK) == 0) {
            return place;
        }
    }
    return nullptr;
}

// Runs dmidecode through the shell and returns all it prints. Error output is merged in, so a
// complaint from dmidecode lands in the text being compared. If the pipe cannot be opened the
// result is empty, which yields no blocks and shows up as a count mismatch. The file name sits in
// single quotes and so must not contain one.
std::string RunDmidecode(const std::string& file, const char* options) {
    const std::string command =
        std::string(Dmidecode()) + " " + options + " --from-dump '" + file + "' 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char chunk[65536];
    size_t got = 0;
    // The output may exceed one chunk, so reading goes on until fread returns 0.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        out.append(chunk, got);
    }
    pclose(pipe);
    return out;
}

// Owns a temporary file holding a dump for dmidecode to read. The file exists as long as the
// object does, so the object must outlive each run that is given its path.
class DumpFile {
public:
    explicit DumpFile(const std::vector<uint8_t>& bytes) {
        // mkstemp writes the chosen name over the X characters, so this must be a writable array,
        // and path_ can be set only after the call.
        char name[] = "/tmp/tqv-dmidecode-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            const ssize_t written = write(fd, bytes.data(), bytes.size());
            EXPECT_EQ(static_cast<ssize_t>(bytes.size()), written);
            close(fd);
        }
    }
    ~DumpFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The decoder's blocks, one per structure in table order up to the end-of-table structure.
std::vector<std::string> DecodedBlocks(const std::vector<uint8_t>& table, uint8_t major,
                                       uint8_t minor, std::vector<uint8_t>* types) {
    std::vector<std::string> blocks;
    uint32_t offset = 0;
    tqvemu::SmbiosStructure s = {};
    tqvemu::TableProblem problem = {};
    while (tqvemu::SmbiosReadStructure(tqvemu::ByteView{table.data(), table.size()}, &offset, &s,
                                       &problem)) {
        std::string text;
        // A fresh string per structure keeps the blocks apart, and types grows in step with them,
        // so types[i] belongs to blocks[i].
        tqvtool::DecodeStructure(s, major, minor, tqvtool::TextSink{Append, &text});
        blocks.push_back(text);
        types->push_back(s.type);
        // The test comes after the push, so the end-of-table structure has a block of its own.
        if (s.type == tqvemu::kEndOfTable) {
            break;
        }
    }
    return blocks;
}

// Every structure decodes to dmidecode's lines; returns the number of structures compared.
size_t ExpectSameAsDmidecode(const std::vector<uint8_t>& table, uint8_t major, uint8_t minor) {
    // A missing dmidecode fails the test instead of skipping it; the early return then keeps a
    // null path out of RunDmidecode.
    EXPECT_NE(nullptr, Dmidecode()) << "dmidecode is not installed (scripts/install-deps)";
    if (Dmidecode() == nullptr) {
        return 0;
    }
    // Two different things share a name here: the tqvtest function builds the bytes of a dump, and
    // the local class keeps them in a file until both runs below are over.
    const DumpFile dump(tqvtest::DumpFile(table, major, minor, 0));
    const std::vector<std::string> judged = tqvtest::StructureBlocks(RunDmidecode(dump.path(), ""));
    const std::vector<std::string> raw = tqvtest::StructureBlocks(RunDmidecode(dump.path(), "-u"));
    std::vector<uint8_t> types;
    const std::vector<std::string> ours = DecodedBlocks(table, major, minor, &types);
    // A difference in count is reported, but the loop still compares the structures that all three
    // lists have, which helps to find where they part.
    EXPECT_EQ(judged.size(), ours.size());
    // Stops after five mismatches, because one faulty field in a sweep of 512 structures would
    // otherwise flood the log.
    size_t failures = 0;
    for (size_t i = 0; i < ours.size() && i < judged.size() && i < raw.size() && failures < 5;
         ++i) {
        // A type with a decoder is held to the normal output, any other to the raw dump of -u,
        // since the tool shows such types as bytes.
        const std::string& expected = tqvtool::SmbiosTypeDecoded(types[i]) ? judged[i] : raw[i];
        EXPECT_EQ(expected, ours[i]) << "structure " << i;
        failures += expected != ours[i] ? 1 : 0;
    }
    return ours.size();
}

TEST(SmbiosDmidecode, RealisticTablesReadTheSame) {
    for (const tqvtest::NamedTable& t : tqvtest::RealisticTables()) {
        SCOPED_TRACE(t.name);
        // Asks for at least six structures, so that a nearly empty table cannot pass by having
        // nothing to compare.
        EXPECT_LT(5u, ExpectSameAsDmidecode(tqvtest::TableOf(t.structures), t.major, t.minor));
    }
}

// The base structures the sweeps start from: each decoded type as the realistic tables have it.
std::vector<Structure> DecodedBases() {
    // The order of this list gives the test parameter its meaning: SweptStructure uses it as an
    // index.
    return tqvtest::DistinctStructures(tqvtool::SmbiosTypeDecoded);
}

// One test per base structure, so that the runner spreads them.
class SweptStructure : public testing::TestWithParam<size_t> {};

TEST_P(SweptStructure, EveryByteOverItsValues) {
    const std::vector<Structure> bases = DecodedBases();
    ASSERT_LT(GetParam(), bases.size());
    const Structure& base = bases[GetParam()];
    // The data leaves out the 4-byte header, hence the 4 added to length and offset in the trace.
    // Type, length and handle are not swept.
    for (size_t at = 0; at < base.data.size(); ++at) {
        SCOPED_TRACE("type " + std::to_string(base.type) + " length " +
                     std::to_string(base.data.size() + 4) + " offset " + std::to_string(at + 4));
        // The byte over all its values, and again with the byte above it all ones, so that
        // word fields reach their special values.
        std::vector<Structure> sweep;
        // Words are stored low byte first. With the next byte at FF, the values FE and FF at this
        // offset make 0xFFFE and 0xFFFF. Both passes together give 512 structures for each offset.
        for (unsigned high = 0; high < 2; ++high) {
            for (unsigned value = 0; value <= 0xFF; ++value) {
                Structure s = base;
                s.data[at] = static_cast<uint8_t>(value);
                // The last byte has no neighbour above it, so its second pass repeats the first.
                if (high == 1 && at + 1 < s.data.size()) {
                    s.data[at + 1] = 0xFF;
                }
                // The handle is the position in the sweep, so a mismatch names its own input:
                // handle 0x0134 is value 0x34 in the second pass.
                s.handle = static_cast<uint16_t>(sweep.size());
                sweep.push_back(s);
            }
        }
        ExpectSameAsDmidecode(tqvtest::TableOf(sweep), 3, 2);
        // Ends this base at the first offset that fails, as later offsets would mostly repeat the
        // same trouble.
        if (HasFailure()) {
            return;
        }
    }
}

// Every decoded type in each length the realistic tables have: 0 (24, 26), 1, 2, 3 (22, 28),
// 4 (42, 50), 17 (40, 92), 38.
INSTANTIATE_TEST_SUITE_P(SmbiosDmidecode, SweptStructure, testing::Range<size_t>(0, 11));

// Ties the fixed range of 0 to 11 above to the fixtures. If the realistic tables gain another
// length of a decoded type, the count here fails; without it the new base would go unswept
// unnoticed.
TEST(SmbiosDmidecode, TheSweepsCoverEveryDecodedType) {
    std::vector<uint8_t> types;
    for (const Structure& s : DecodedBases()) {
        types.push_back(s.type);
    }
    EXPECT_EQ(11u, types.size());
    for (uint8_t type : {0, 1, 2, 3, 4, 17, 38}) {
        EXPECT_NE(types.end(), std::find(types.begin(), types.end(), type)) << int(type);
    }
}

TEST(SmbiosDmidecode, EveryShorterLengthOfEveryDecodedType) {
    std::vector<Structure> cut;
    for (const Structure& base : DecodedBases()) {
        // Runs from a bare header up to one byte short of the full length, so each field is cut
        // off at each of its bytes. The strings stay, even when the fields that refer to them are
        // gone.
        for (size_t length = 0; length < base.data.size(); ++length) {
            Structure s = base;
            s.data.resize(length);
            s.handle = static_cast<uint16_t>(cut.size());
            cut.push_back(s);
        }
    }
    ExpectSameAsDmidecode(tqvtest::TableOf(cut), 3, 2);
}

TEST(SmbiosDmidecode, StringsOfEveryByteAndLength) {
    std::vector<Structure> strings;
    std::string all;
    // Starts at 1 because a zero byte ends a string in the table.
    for (unsigned c = 1; c <= 0xFF; ++c) {
        all += static_cast<char>(c);
    }
    const std::string texts[] = {all, std::string(300, 'x'), "trailing spaces  ",
                                 " ", "\x1b[31mred",         std::string(1000, 'A') + "\x7f"};
    for (const std::string& text : texts) {
        Structure s = DecodedBases()[1];
        // Replaces each string but keeps their number, so the string numbers in the data still
        // point at existing strings.
        s.strings.assign(s.strings.size(), text);
        s.handle = static_cast<uint16_t>(strings.size());
        strings.push_back(s);
        // The same text also goes through the raw dump, which prints strings in hex and as text.
        // Handles from 0x101 upward keep these apart from the decoded structures, which count from
        // 0.
        Structure raw = {0xC8, static_cast<uint16_t>(0x100 + strings.size()), {1, 2}, {text, "b"}};
        strings.push_back(raw);
    }
    ExpectSameAsDmidecode(tqvtest::TableOf(strings), 3, 2);
}

TEST(SmbiosDmidecode, TypesWithoutADecoderDumpLikeDmidecodeU) {
    std::vector<Structure> undecoded;
    for (unsigned type = 0; type <= 0xFF; ++type) {
        if (!tqvtool::SmbiosTypeDecoded(static_cast<uint8_t>(type))) {
            // Data lengths run from 0 to 39 and the bytes differ by type, so a mixed-up structure
            // shows. Type 45 gets 5 bytes starting at 315 cut to one byte, 0x3B. Types divisible
            // by three have no strings, which covers the dump without a string section.
            std::vector<uint8_t> data(static_cast<size_t>(type % 40));
            for (size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<uint8_t>(type * 7 + i);
            }
            undecoded.push_back({static_cast<uint8_t>(type), static_cast<uint16_t>(type), data,
                                 type % 3 == 0 ? std::vector<std::string>{}
                                               : std::vector<std::string>{"one", "two"}});
        }
    }
    ExpectSameAsDmidecode(tqvtest::TableOf(undecoded), 3, 2);
}

} // namespace

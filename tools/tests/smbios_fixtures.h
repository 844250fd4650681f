// SMBIOS structures built to the DMTF layout, realistic tables of a server, a laptop and a
// virtual machine, and the dmidecode dump files holding them; for tests on both targets.
#ifndef TOOLS_TESTS_SMBIOS_FIXTURES_H
#define TOOLS_TESTS_SMBIOS_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace tqvtest {

struct Structure {
    uint8_t type;
    uint16_t handle;
    std::vector<uint8_t> data; // the formatted area after the 4-byte header
    std::vector<std::string> strings;
};

// The structure's bytes: header, formatted area and string set.
std::vector<uint8_t> StructureBytes(const Structure& s);
// The structures followed by an end-of-table structure.
std::vector<uint8_t> TableOf(const std::vector<Structure>& structures);
// A dmidecode --dump-bin file: the entry point at 0 (the 64-bit one from SMBIOS 3 on, the 32-bit
// one before), the table at 32.
std::vector<uint8_t> DumpFile(const std::vector<uint8_t>& table, uint8_t major, uint8_t minor,
                              uint8_t docrev);

struct NamedTable {
    const char* name;
    uint8_t major, minor, docrev;
    std::vector<Structure> structures;
};
// Tables laid out like those of real machines: every type the tool decodes, empty and filled
// memory slots, OEM and undecoded types.
std::vector<NamedTable> RealisticTables();

// One structure of each type and length the realistic tables hold, for the types kept.
std::vector<Structure> DistinctStructures(bool (*keep)(uint8_t type));
// Copies of base, the handle counting up: each byte of its formatted area set to each of the
// values in turn, the others as in base.
std::vector<Structure> Swept(const Structure& base, const std::vector<uint8_t>& values);

// Splits dmidecode-style output into structure blocks, each from its "Handle" line to the
// blank line after it; lines before the first block are left out.
std::vector<std::string> StructureBlocks(const std::string& text);

} // namespace tqvtest

#endif

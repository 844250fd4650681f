/*
 * Builds SMBIOS structures, tables and dump files in memory, and cuts decoded text back into one
 * block per structure. The builders for single types mostly fill an Area by structure offsets and
 * return a Structure without its header; StructureBytes adds header and strings, TableOf joins the
 * results and closes the table, and DumpFile puts an entry point in front. RealisticTables
 * supplies three machines, DistinctStructures picks samples from them by type and size, and Swept
 * varies one sample byte by byte. No state is kept between calls.
 */
#include "tools/tests/smbios_fixtures.h"
#include "refmodules/emu/smbios_table.h"
#include "refmodules/tests/table_files.h"

#include <cstring>
#include <sstream>

namespace tqvtest {
namespace {

// Low byte first, as SMBIOS stores words: 0xF000 at 6 gives 00 at 6 and F0 at 7. The vector must
// already reach at + 1, as nothing here grows it.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t value) {
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Formatted areas are written with their offsets from the structure's start, as the DMTF
// tables give them; bytes 0-3 (the header) are dropped.
struct Area {
    std::vector<uint8_t> bytes;
    // length counts the whole structure, header included, and each offset written must lie below
    // it. An Area of 27 yields 23 bytes from Data, and StructureBytes then writes 27 as the
    // length.
    explicit Area(size_t length) : bytes(length, 0) {}
    Area& B(size_t at, uint8_t value) {
        bytes[at] = value;
        return *this;
    }
    Area& W(size_t at, uint16_t value) {
        Put16(bytes, at, value);
        return *this;
    }
    Area& D(size_t at, uint32_t value) {
        W(at, static_cast<uint16_t>(value));
        return W(at + 2, static_cast<uint16_t>(value >> 16));
    }
    Area& Q(size_t at, uint64_t value) {
        D(at, static_cast<uint32_t>(value));
        return D(at + 4, static_cast<uint32_t>(value >> 32));
    }
    Area& Bytes(size_t at, std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) {
            bytes[at++] = v;
        }
        return *this;
    }
    std::vector<uint8_t> Data() const { return {bytes.begin() + 4, bytes.end()}; }
};

// Text fields hold one-based places in the string list, 0 meaning none: 1, 2 and 3 at offsets 4, 5
// and 8 pick vendor, version and date. The length decides which fields exist: above 0x12 it must
// be at least 0x18, and above 0x18 at least 0x1A, for the writes to fit.
Structure Bios(uint16_t handle, size_t length, uint64_t characteristics, uint8_t ext1, uint8_t ext2,
               uint8_t romSize, uint16_t extendedRom) {
    Area a(length);
    a.B(4, 1).B(5, 2).W(6, 0xF000).B(8, 3).B(9, romSize).Q(0x0A, characteristics);
    if (length > 0x12) {
        a.B(0x12, ext1).B(0x13, ext2).B(0x14, 2).B(0x15, 14).B(0x16, 0xFF).B(0x17, 0xFF);
    }
    if (length > 0x18) {
        // Readers turn to this word when romSize is 0xFF. Its top two bits give the unit: 0x0020
        // is 32 MB, 0x4010 is 16 GB.
        a.W(0x18, extendedRom);
    }
    return {0, handle, a.Data(), {"Tavrin Computer Corporation", "2.14.0", "03/18/2024"}};
}

Structure System(uint16_t handle, std::initializer_list<uint8_t> uuid) {
    Area a(27);
    a.B(4, 1).B(5, 2).B(6, 3).B(7, 4).Bytes(8, uuid).B(0x18, 6).B(0x19, 5).B(0x1A, 6);
    return {1,
            handle,
            a.Data(),
            {"Tavrin", "TX-4200", "Rev A ", "TQX42001234", "SKU=NotProvided;ModelName=TX-4200",
             "TX Server"}};
}

Structure Baseboard(uint16_t handle, uint16_t chassis) {
    Area a(17);
    a.B(4, 1).B(5, 2).B(6, 3).B(7, 4).B(8, 0).B(9, 0x09).B(0x0A, 5).W(0x0B, chassis).B(0x0D, 0x0A);
    a.B(0x0E, 1).W(0x0F, 0x0400);
    return {2, handle, a.Data(), {"Tavrin", "0K4TW2", "A01", ".7Q8XK42.CNFCP0029300A2.", "Board"}};
}

// A chassis with its contained elements: processors 1 to 2 and one motherboard, or none.
Structure Chassis(uint16_t handle, uint8_t type, uint8_t height, bool elements = false) {
    const uint8_t count = elements ? 2 : 0;
    // Each contained element takes three bytes from 0x15 on, and the SKU's string number follows
    // the last. Two elements give a length of 0x1C with that number at 0x1B; none gives 0x16 with
    // it at 0x15.
    Area a(0x16 + 3u * count);
    a.B(4, 1).B(5, type).B(6, 0).B(7, 2).B(8, 3).B(9, 3).B(0x0A, 3).B(0x0B, 3).B(0x0C, 3);
    a.D(0x0D, 0x01010101).B(0x11, height).B(0x12, 2).B(0x13, count).B(0x14, 3);
    if (elements) {
        a.Bytes(0x15, {0x84, 1, 2, 0x0A, 1, 1});
    }
    a.B(0x15 + 3u * count, 4);
    return {3, handle, a.Data(), {"Tavrin", "7Q8XK42", "ASSET-0042", "SKU-1"}};
}

Structure Processor(uint16_t handle, const char* socket, uint8_t family, uint8_t upgrade,
                    uint8_t cores, uint8_t threads, uint8_t status, size_t length = 0x2A) {
    Area a(length);
    a.B(4, 1).B(5, 3).B(6, family).B(7, 2).Bytes(8,
                                                 {0x54, 0x06, 0x05, 0x00, 0xFF, 0xFB, 0xEB, 0xBF});
    a.B(0x10, 3).B(0x11, 0x8C).W(0x12, 100).W(0x14, 4000).W(0x16, 2300).B(0x18, status);
    a.B(0x19, upgrade).W(0x1A, 0x0700).W(0x1C, 0x0701).W(0x1E, 0x0702).B(0x20, 0).B(0x21, 4);
    a.B(0x22, 5).B(0x23, cores).B(0x24, cores).B(0x25, threads).W(0x26, 0x00FC).W(0x28, family);
    if (length >= 0x32) {
        // SMBIOS 3.0 counts in words, and 3.6 the threads enabled.
        a.W(0x2A, cores).W(0x2C, cores).W(0x2E, threads).W(0x30, threads);
    }
    return {4,
            handle,
            a.Data(),
            {socket, "Intel", "Intel(R) Xeon(R) Gold 6140 CPU @ 2.30GHz", "CPU0 AssetTag", "0000"}};
}

Structure Cache(uint16_t handle, uint8_t level) {
    Area a(0x13);
    // The low bits hold the cache level less one, so level must be at least 1: level 3 gives
    // 0x0182.
    a.B(4, 1).W(5, static_cast<uint16_t>(0x0180 | (level - 1))).W(7, 0x0480).W(9, 0x0480);
    a.W(0x0B, 0x0020).W(0x0D, 0x0020).B(0x0F, 0).B(0x10, 5).B(0x11, 4).B(0x12, 7);
    return {7, handle, a.Data(), {level == 1 ? "L1 Cache" : level == 2 ? "L2 Cache" : "L3 Cache"}};
}

Structure MemoryArray(uint16_t handle) {
    Area a(0x17);
    a.B(4, 3).B(5, 3).B(6, 6).D(7, 0x80000000u).W(0x0B, 0xFFFE).W(0x0D, 24);
    return {16, handle, a.Data(), {}};
}

Structure MemoryDevice(uint16_t handle, size_t length, uint16_t size, const char* locator,
                       bool filled) {
    Area a(length);
    a.W(4, 0x1000).W(6, 0xFFFE).W(8, filled ? 72 : 0xFFFF).W(0x0A, filled ? 64 : 0xFFFF);
    a.W(0x0C, size).B(0x0E, filled ? 0x09 : 0x02).B(0x0F, 1).B(0x10, 1).B(0x11, 2);
    a.B(0x12, filled ? 0x1A : 0x02).W(0x13, filled ? 0x2080 : 0x0002).W(0x15, filled ? 2666 : 0);
    if (filled) {
        a.B(0x17, 3).B(0x18, 4).B(0x19, 5).B(0x1A, 6).B(0x1B, 0x02).D(0x1C, 0).W(0x20, 2666);
        a.W(0x22, 1200).W(0x24, 1200).W(0x26, 1200);
    }
    if (filled && length >= 0x5C) {
        // SMBIOS 3.2 and 3.3: a DDR4 DRAM module, speeds beyond the word fields.
        a.B(0x28, 3).W(0x29, 0x0008).B(0x2B, 0).W(0x2C, 0xAD80).W(0x2E, 0).W(0x30, 0);
        a.W(0x32, 0).Q(0x34, 0).Q(0x3C, 8ull << 30).Q(0x44, 0).Q(0x4C, 0);
        // Replaces the 2666 written above, so it has to come later. 0xFFFF in the word fields
        // sends a reader to the 32-bit speeds at 0x54 and 0x58, since 70000 and 66000 exceed 16
        // bits.
        a.W(0x15, 0xFFFF).D(0x54, 70000).W(0x20, 0xFFFF).D(0x58, 66000);
    }
    std::vector<std::string> strings = {locator, "NODE 1"};
    if (filled) {
        strings.insert(strings.end(),
                       {"00AD063200AD", "12345678", "01193631", "HMA84GR7AFR4N-VK "});
    }
    return {17, handle, a.Data(), strings};
}

Structure IpmiDevice(uint16_t handle, uint8_t interfaceType, uint64_t base, uint8_t modifier) {
    Area a(0x12);
    // Bit 0 of the base address marks I/O space, so 0x0CA9 means port 0x0CA8.
    a.B(4, interfaceType).B(5, 0x20).B(6, 0x20).B(7, 0xFF).Q(8, base).B(0x10, modifier);
    a.B(0x11, 0);
    return {38, handle, a.Data(), {}};
}

Structure Undecoded(uint8_t type, uint16_t handle, std::vector<uint8_t> data,
                    std::vector<std::string> strings) {
    return {type, handle, std::move(data), std::move(strings)};
}

} // namespace

// The length byte covers header and data but not the strings, so data may hold at most 251 bytes.
// An empty text among the strings would read as the end of the string set.
std::vector<uint8_t> StructureBytes(const Structure& s) {
    std::vector<uint8_t> bytes = {s.type, static_cast<uint8_t>(4 + s.data.size()), 0, 0};
    Put16(bytes, 2, s.handle);
    bytes.insert(bytes.end(), s.data.begin(), s.data.end());
    for (const std::string& text : s.strings) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    // Without strings the structure still ends in two zeros; otherwise the last string's
    // terminator is the first of them.
    if (s.strings.empty()) {
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

std::vector<uint8_t> TableOf(const std::vector<Structure>& structures) {
    std::vector<uint8_t> table;
    // The end structure's handle is one above the highest: 0xD000 gives 0xD001, while 0xFFFF wraps
    // to 0.
    uint16_t lastHandle = 0;
    for (const Structure& s : structures) {
        const std::vector<uint8_t> bytes = StructureBytes(s);
        table.insert(table.end(), bytes.begin(), bytes.end());
        lastHandle = s.handle > lastHandle ? s.handle : lastHandle;
    }
    const std::vector<uint8_t> end =
        StructureBytes({127, static_cast<uint16_t>(lastHandle + 1), {}, {}});
    table.insert(table.end(), end.begin(), end.end());
    return table;
}

std::vector<uint8_t> DumpFile(const std::vector<uint8_t>& table, uint8_t major, uint8_t minor,
                              uint8_t docrev) {
    if (major < 3) {
        // The version 2 header carries the number of structures, so the table is walked first;
        // offset carries the position from one read to the next.
        uint16_t count = 0;
        uint32_t offset = 0;
        tqvemu::SmbiosStructure s = {};
        tqvemu::TableProblem problem = {};
        while (tqvemu::SmbiosReadStructure(tqvemu::ByteView{table.data(), table.size()}, &offset,
                                           &s, &problem)) {
            ++count;
        }
        return TableFile(table, FileForm::Smbios2Dump, major, minor, count);
    }
    // The entry point takes 0x18 bytes and padding fills the rest, so the table starts at 32, the
    // address stored at 0x10.
    std::vector<uint8_t> file(32, 0);
    std::memcpy(&file[0], "_SM3_", 5);
    file[6] = 0x18;
    file[7] = major;
    file[8] = minor;
    file[9] = docrev;
    file[10] = 1;
    const uint32_t length = static_cast<uint32_t>(table.size());
    for (size_t i = 0; i < 4; ++i) {
        file[0x0C + i] = static_cast<uint8_t>(length >> (8 * i));
    }
    file[0x10] = 32;
    // Summed while byte 5 is still zero and the other fields are set. The negated sum then makes
    // the 24 bytes add up to 0 modulo 256: a sum of 0x35 gives 0xCB.
    uint8_t sum = 0;
    for (size_t i = 0; i < 0x18; ++i) {
        sum = static_cast<uint8_t>(sum + file[i]);
    }
    file[5] = static_cast<uint8_t>(-sum);
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

// The lists leave out the end structure, which TableOf adds. Version 2.8 of the virtual machine
// takes DumpFile's first path, the other two its second. Edge cases are spread among them: an
// empty socket, empty memory slots, UUIDs all zero and all 0xFF, a string with an escape byte.
std::vector<NamedTable> RealisticTables() {
    std::vector<NamedTable> tables;
    tables.push_back(
        {"rack server",
         3,
         2,
         0,
         {Bios(0x0000, 0x1A, 0x000000003F9C9880ull, 0x03, 0x0D, 0xFF, 0x0020),
          System(0x0100, {0x4C, 0x4C, 0x45, 0x44, 0x00, 0x4B, 0x34, 0x10, 0x80, 0x51, 0xB7, 0xC0,
                          0x4F, 0x4B, 0x32, 0x32}),
          Baseboard(0x0200, 0x0300), Chassis(0x0300, 0x17, 2, true),
          Processor(0x0400, "CPU1", 0xB3, 0x36, 18, 36, 0x41),
          Processor(0x0401, "CPU2", 0xB3, 0x36, 0, 0, 0x00), Cache(0x0700, 1), Cache(0x0701, 2),
          Cache(0x0702, 3), MemoryArray(0x1000), MemoryDevice(0x1100, 0x28, 0x7FFF, "A1", true),
          MemoryDevice(0x1101, 0x28, 0, "A2", false), MemoryDevice(0x1102, 0x28, 16384, "A3", true),
          IpmiDevice(0x2600, 0x01, 0x0CA9, 0x00),
          Undecoded(0xD0, 0xD000, {0x01, 0x02, 0x03, 0x7F, 0x80, 0xFF}, {"OEM data", "\x1b[31m"}),
          Undecoded(41, 0x2900, {0x01, 0x83, 0x01, 0x00, 0x00, 0x00, 0x00}, {"Embedded NIC 1"})}});
    tables.push_back({"virtual machine",
                      2,
                      8,
                      0,
                      {Bios(0x0000, 0x18, 0x0000000000000008ull, 0, 0x08, 0x00, 0),
                       System(0x0100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                       Chassis(0x0300, 0x01, 0), Processor(0x0400, "CPU 0", 0x01, 0x01, 1, 1, 0x41),
                       MemoryArray(0x1000), MemoryDevice(0x1100, 0x28, 1024, "DIMM 0", true),
                       Undecoded(32, 0x2000, {0, 0, 0, 0, 0, 0, 0}, {})}});
    tables.push_back({"laptop",
                      3,
                      3,
                      0,
                      {Bios(0x0000, 0x1A, 0x0000000007F0A090ull, 0x01, 0x0C, 0xFF, 0x4010),
                       System(0x0001, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
                       Baseboard(0x0002, 0x0003), Chassis(0x0003, 0x0A, 0),
                       Processor(0x0004, "U3E1", 0xC6, 0x01, 4, 8, 0x41, 0x32),
                       MemoryDevice(0x0005, 0x5C, 8192, "ChannelA-DIMM0", true),
                       MemoryDevice(0x0008, 0x5C, 0, "ChannelB-DIMM0", false),
                       IpmiDevice(0x0006, 0x04, 0x20, 0x00)}});
    return tables;
}

std::vector<Structure> DistinctStructures(bool (*keep)(uint8_t type)) {
    std::vector<Structure> bases;
    for (const NamedTable& t : RealisticTables()) {
        for (const Structure& s : t.structures) {
            bool seen = false;
            for (const Structure& b : bases) {
                // Another data size of the same type counts as distinct, since size decides which
                // fields exist. Of the memory devices, A1 and ChannelA-DIMM0 can be kept; the
                // later ones of equal size are passed over.
                seen = seen || (b.type == s.type && b.data.size() == s.data.size());
            }
            if (!seen && keep(s.type)) {
                bases.push_back(s);
            }
        }
    }
    return bases;
}

std::vector<Structure> Swept(const Structure& base, const std::vector<uint8_t>& values) {
    std::vector<Structure> swept;
    for (size_t at = 0; at < base.data.size(); ++at) {
        for (uint8_t value : values) {
            Structure s = base;
            s.data[at] = value;
            // The handle is the case's index and leads back to the changed byte: with 4 values,
            // handle 9 is data byte 2, structure offset 6, set to the second value. Handles repeat
            // after 65,536 cases.
            s.handle = static_cast<uint16_t>(swept.size());
            swept.push_back(s);
        }
    }
    return swept;
}

// Text outside the blocks is dropped. A handle line starts a block afresh, discarding one still
// open, and an empty line closes it.
std::vector<std::string> StructureBlocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::istringstream lines(text);
    std::string line;
    std::string block;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        // This comes before the empty-line test: in CRLF text a blank line still holds the '\r'
        // and would not close its block.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind("Handle 0x", 0) == 0) {
            inBlock = true;
            block.clear();
        }
        if (!inBlock) {
            continue;
        }
        if (line.empty()) {
            blocks.push_back(block);
            inBlock = false;
            continue;
        }
        block += line;
        block += '\n';
    }
    // The text may end without a blank line after its last block.
    if (inBlock) {
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace tqvtest

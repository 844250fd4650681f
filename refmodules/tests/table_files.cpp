/*
 * Wraps a bare SMBIOS structure table in the bytes of each file form. A raw file is the table
 * alone, RSMB puts an 8-byte header in front, and the dump forms put a 32-byte area holding an
 * entry point there. The entry point's fields are written at fixed offsets first and its checksums
 * last, since those sum the finished bytes. The table itself can come from a machine description,
 * which is parsed, built and copied out.
 */
#include "refmodules/tests/table_files.h"
#include "refmodules/emu/smbios_builder.h"

#include <cstring>

namespace tqvtest {
namespace {

constexpr size_t kDumpTableOffset = 32; // where dmidecode --dump-bin puts the table

// Like its wider siblings, it copies the value in the host's byte order and checks no bounds, so
// the vector must already reach past the field.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t value) {
    std::memcpy(&v[at], &value, 2);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    std::memcpy(&v[at], &value, 4);
}
void Put64(std::vector<uint8_t>& v, size_t at, uint64_t value) {
    std::memcpy(&v[at], &value, 8);
}

// Sets the byte at "at" so that the range sums to 0 modulo 256: if the others sum to 0xF0, it
// becomes 0x10. That byte must lie inside the range, and it is cleared first so that its old value
// does not count.
void FixChecksum(std::vector<uint8_t>& v, size_t start, size_t length, size_t at) {
    v[at] = 0;
    uint8_t sum = 0;
    for (size_t i = start; i < start + length; ++i) {
        sum = static_cast<uint8_t>(sum + v[i]);
    }
    v[at] = static_cast<uint8_t>(-sum);
}

std::vector<uint8_t> EntryPoint(FileForm form, size_t tableLength, uint8_t major, uint8_t minor,
                                uint16_t count) {
    // Exactly as long as the table's offset, so a table appended to it starts where the entry
    // point says.
    std::vector<uint8_t> e(kDumpTableOffset, 0);
    switch (form) {
    case FileForm::Smbios3Dump:
        std::memcpy(&e[0], "_SM3_", 5);
        e[6] = 0x18;
        e[7] = major;
        e[8] = minor;
        e[10] = 1;
        // The 3.x entry point has no field for the number of structures, so count goes unused in
        // this form.
        Put32(e, 0x0C, static_cast<uint32_t>(tableLength));
        Put64(e, 0x10, kDumpTableOffset);
        FixChecksum(e, 0, 0x18, 5);
        break;
    case FileForm::Smbios2Dump:
        std::memcpy(&e[0], "_SM_", 4);
        e[5] = 0x1F;
        e[6] = major;
        e[7] = minor;
        std::memcpy(&e[0x10], "_DMI_", 5);
        // The length field has 16 bits here, so this form can only describe tables of up to 65535
        // bytes.
        Put16(e, 0x16, static_cast<uint16_t>(tableLength));
        Put32(e, 0x18, kDumpTableOffset);
        Put16(e, 0x1C, count);
        // One decimal digit per half byte: version 3.2 becomes 0x32.
        e[0x1E] = static_cast<uint8_t>(major << 4 | minor);
        // The inner checksum comes first because its byte, at 0x15, is among the 31 that the outer
        // one sums.
        FixChecksum(e, 0x10, 0x0F, 0x15);
        FixChecksum(e, 0, 0x1F, 4);
        break;
    case FileForm::LegacyDump:
        std::memcpy(&e[0], "_DMI_", 5);
        Put16(e, 6, static_cast<uint16_t>(tableLength));
        Put32(e, 8, kDumpTableOffset);
        Put16(e, 12, count);
        e[14] = static_cast<uint8_t>(major << 4 | minor);
        FixChecksum(e, 0, 0x0F, 5);
        break;
    default:
        break;
    }
    return e;
}

} // namespace

const char* FileFormName(FileForm form) {
    switch (form) {
    case FileForm::Raw:
        return "raw";
    case FileForm::Smbios3Dump:
        return "smbios3-dump";
    case FileForm::Smbios2Dump:
        return "smbios2-dump";
    case FileForm::LegacyDump:
        return "legacy-dump";
    case FileForm::Rsmb:
        return "rsmb";
    }
    return "?";
}

std::vector<uint8_t> TableFile(const std::vector<uint8_t>& table, FileForm form, uint8_t major,
                               uint8_t minor, uint16_t structureCount) {
    std::vector<uint8_t> file;
    if (form == FileForm::Rsmb) {
        // The length at offset 4 counts the table only, not these 8 bytes.
        file = {0, major, minor, 0, 0, 0, 0, 0};
        Put32(file, 4, static_cast<uint32_t>(table.size()));
    } else if (form != FileForm::Raw) {
        file = EntryPoint(form, table.size(), major, minor, structureCount);
    }
    file.insert(file.end(), table.begin(), table.end());
    return file;
}

std::vector<uint8_t> BuiltTable(const char* description) {
    tqvemu::MachineDescription machine = {};
    tqvemu::DescriptionProblem problem = {};
    tqvemu::SmbiosTable table = {};
    // The build runs only on a description that parsed; a failure of either gives an empty vector.
    if (tqvemu::MachineDescriptionParse(description, std::strlen(description), &machine,
                                        &problem) != BLS_OK ||
        tqvemu::SmbiosTableBuild(machine, &table) != BLS_OK) {
        return {};
    }
    // The bytes are copied out before the table that owns them is freed.
    std::vector<uint8_t> bytes(table.bytes, table.bytes + table.length);
    tqvemu::SmbiosTableFree(&table);
    return bytes;
}

} // namespace tqvtest

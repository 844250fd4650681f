// The SMBIOS table reader: finds the structure table in a file (the raw table as Linux exposes
// it, a dmidecode --dump-bin file, or the buffer Windows returns for 'RSMB'), checks every
// structure against the table's length, and looks structures and their strings up.
#ifndef REFMODULES_EMU_SMBIOS_TABLE_H
#define REFMODULES_EMU_SMBIOS_TABLE_H

#include "brenlib/core/blcore.h"
#include "refmodules/emu/bytes.h"

#include <cstdint>
#include <cstring>

namespace tqvemu {

enum class TableFormat : uint8_t { Raw, DumpBin, WindowsRsmb };

enum class TableError : uint8_t {
    None,
    Empty,              // no bytes, or no structure before the end-of-table structure
    TooLarge,           // above kMaxTableBytes, or a structure above 65535 bytes
    BadEntryPoint,      // an anchor string with a short or inconsistent entry point
    BadChecksum,        // the entry point's checksum does not add up to 0
    TableOutsideFile,   // the entry point or header names bytes the file does not hold
    StructureTooShort,  // a formatted area shorter than its own 4-byte header
    StructureTruncated, // a header, formatted area or string set that runs past the end
    MissingEnd,         // a raw table without its end-of-table structure (type 127)
    NoMemory,
};

// Where and why a table was refused.
struct TableProblem {
    TableError error;
    uint32_t offset; // byte offset in the file
    uint8_t type;    // type of the structure that was cut, when there is one
};

constexpr uint32_t kMaxTableBytes = 1u << 20;
constexpr uint8_t kEndOfTable = 127;

struct SmbiosTable {
    uint8_t* bytes; // owned copy of the structures, up to and including end-of-table
    uint32_t length;
    uint8_t major, minor, docrev; // 0 when the file does not say and no default was given
    TableFormat format;
    uint16_t structureCount;   // end-of-table included
    uint16_t largestStructure; // formatted area and strings, in bytes
};

struct SmbiosStructure {
    const uint8_t* bytes; // the header's first byte
    uint8_t type;
    uint8_t length; // formatted area, header included
    uint16_t handle;
    uint32_t totalLength; // formatted area and string set
};

// Loads the table from a file's bytes. The version comes from the file's entry point or
// header, else from defaultMajor/defaultMinor. BLS_OK, or BLS_BAD_FORMAT / BLS_NO_RESOURCE with
// *problem saying why; *table is then empty.
BLStatus SmbiosTableLoad(ByteView file, uint8_t defaultMajor, uint8_t defaultMinor,
                         SmbiosTable* table, TableProblem* problem);
// Takes over bytes (from BLMemAlloc) that hold a structure table ending in its end-of-table
// structure, such as a built table, and checks them the same way; on failure they are freed.
BLStatus SmbiosTableAdopt(uint8_t* bytes, uint32_t length, uint8_t major, uint8_t minor,
                          SmbiosTable* table, TableProblem* problem);
void SmbiosTableFree(SmbiosTable* table);

// The structure at *offset of a structure table; on success *offset moves to the next one.
bool SmbiosReadStructure(ByteView table, uint32_t* offset, SmbiosStructure* out,
                         TableProblem* problem);
// The index-th structure (0 the first) of the given type.
bool SmbiosFindStructure(const SmbiosTable& table, uint8_t type, uint16_t index,
                         SmbiosStructure* out);

// A byte, word, double or quad word of the formatted area; false when the structure is too short
// to hold it.
template <class T> bool StructureField(const SmbiosStructure& s, size_t offset, T* out) {
    return ReadAt(ByteView{s.bytes, s.length}, offset, out);
}
inline bool StructureBytes(const SmbiosStructure& s, size_t offset, uint8_t* out, size_t count) {
    if (!Inside(ByteView{s.bytes, s.length}, offset, count)) {
        return false;
    }
    std::memcpy(out, s.bytes + offset, count);
    return true;
}
// String number n (1 the first) of the structure, or null when n is 0 or beyond its strings.
const char* SmbiosString(const SmbiosStructure& s, uint8_t n);

// A system UUID field: all zero bytes mean none is present, all 0xFF bytes one not yet set.
bool SmbiosUuidPresent(const uint8_t* field);
// From SMBIOS 2.6 on (and for tables of unknown version) the first three fields are stored least
// significant byte first.
bool SmbiosUuidFieldsLittleEndian(uint8_t major, uint8_t minor);
bool SmbiosUuidFieldsLittleEndian(const SmbiosTable& table);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (out holds 37 bytes).
void SmbiosUuidText(const uint8_t* field, bool littleEndianFields, char* out);
// The 16 bytes in reading order (as the text form has them) stored in a table of that layout.
void SmbiosUuidStore(uint8_t* field, const uint8_t* readingOrder, bool littleEndianFields);

const char* TableErrorText(TableError error);

} // namespace tqvemu

#endif

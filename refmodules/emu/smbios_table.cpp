/*
 * Turns the bytes of an SMBIOS dump into a checked table of structures and answers lookups in it.
 * A load first recognises the container, which tells where the structures lie and which version
 * applies, then walks them, and only then allocates memory and copies the walked part. The same
 * structure reader serves the walk and later searches, so both agree on where a structure ends.
 * Structures and strings handed out point into the table's bytes and last no longer than those do.
 */
#include "refmodules/emu/smbios_table.h"

#include <cstring>

namespace tqvemu {
namespace {

// Type, formatted length and a 16-bit handle, which each structure starts with.
constexpr size_t kHeaderBytes = 4;
constexpr size_t kRsmbHeaderBytes = 8;

// What the Locate functions learn from the container, before any structure has been looked at.
struct Located {
    size_t offset; // of the structure table in the file
    size_t length;
    uint8_t major, minor, docrev;
    TableFormat format;
};

// Fills in the problem and gives the matching status, so that callers can refuse in one return
// statement. Only a failed allocation maps to BLS_NO_RESOURCE; the other errors mean bad input.
BLStatus Refuse(TableProblem* problem, TableError error, size_t offset, uint8_t type = 0) {
    problem->error = error;
    problem->offset = static_cast<uint32_t>(offset);
    problem->type = type;
    return error == TableError::NoMemory ? BLS_NO_RESOURCE : BLS_BAD_FORMAT;
}

// The size test comes first, so a file shorter than the anchor is never read past its end.
bool StartsWith(ByteView file, const char* anchor) {
    const size_t length = std::strlen(anchor);
    return file.size >= length && std::memcmp(file.data, anchor, length) == 0;
}

// The sum wraps at 256: the bytes 0xF0 and 0x10 add up to 0x100, which counts as 0.
bool ChecksumIsZero(const uint8_t* bytes, size_t length) {
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum == 0;
}

// The entry point of entryLength bytes must lie in the file and add up to 0.
BLStatus CheckEntryPoint(ByteView file, size_t entryLength, size_t minimum, TableProblem* problem) {
    // The minimum covers the fixed offsets that the callers read afterwards without further
    // checks, so it must grow with them.
    if (entryLength < minimum || !Inside(file, 0, entryLength)) {
        return Refuse(problem, TableError::BadEntryPoint, 0);
    }
    if (!ChecksumIsZero(file.data, entryLength)) {
        return Refuse(problem, TableError::BadChecksum, 0);
    }
    return BLS_OK;
}

// The table that an entry point names lies in the same file (dmidecode writes its address as a
// file offset).
BLStatus PlaceTable(ByteView file, uint64_t address, uint64_t length, Located* out,
                    TableProblem* problem) {
    if (length > kMaxTableBytes) {
        return Refuse(problem, TableError::TooLarge, 0);
    }
    // Testing the address first keeps the subtraction from wrapping. In a file of 100 bytes,
    // address 32 leaves 68, so a stated length of 80 is refused with offset 100, where the data
    // ends.
    if (address > file.size || length > file.size - address) {
        return Refuse(problem, TableError::TableOutsideFile, file.size);
    }
    out->offset = static_cast<size_t>(address);
    out->length = static_cast<size_t>(length);
    return BLS_OK;
}

// The 64-bit entry point holds its own length at byte 6. The 0x18 bytes required here reach just
// past the 64-bit table address at 0x10.
BLStatus LocateSmbios3(ByteView file, Located* out, TableProblem* problem) {
    uint8_t entryLength = 0;
    if (!ReadAt(file, 6, &entryLength)) {
        return Refuse(problem, TableError::BadEntryPoint, 0);
    }
    const BLStatus status = CheckEntryPoint(file, entryLength, 0x18, problem);
    if (status != BLS_OK) {
        return status;
    }
    out->major = file.data[7];
    out->minor = file.data[8];
    out->docrev = file.data[9];
    // The 32-bit value at 0x0C is a maximum size, so the structures may end earlier; Walk finds
    // the real length.
    return PlaceTable(file, Load<uint64_t>(file.data + 0x10), Load<uint32_t>(file.data + 0x0C), out,
                      problem);
}

// The 32-bit entry point has two parts, each with its own checksum: the whole of it, and the 15
// bytes from the inner "_DMI_" anchor at 0x10. The minimum of 0x1F is just where that inner part
// ends.
BLStatus LocateSmbios2(ByteView file, Located* out, TableProblem* problem) {
    uint8_t entryLength = 0;
    if (!ReadAt(file, 5, &entryLength)) {
        return Refuse(problem, TableError::BadEntryPoint, 0);
    }
    BLStatus status = CheckEntryPoint(file, entryLength, 0x1F, problem);
    if (status != BLS_OK) {
        return status;
    }
    if (std::memcmp(file.data + 0x10, "_DMI_", 5) != 0) {
        return Refuse(problem, TableError::BadEntryPoint, 0x10);
    }
    if (!ChecksumIsZero(file.data + 0x10, 0x0F)) {
        return Refuse(problem, TableError::BadChecksum, 0x10);
    }
    out->major = file.data[6];
    out->minor = file.data[7];
    out->docrev = 0;
    return PlaceTable(file, Load<uint32_t>(file.data + 0x18), Load<uint16_t>(file.data + 0x16), out,
                      problem);
}

// This older form is the "_DMI_" part alone. It has no length byte, so its 15 bytes are fixed.
BLStatus LocateLegacy(ByteView file, Located* out, TableProblem* problem) {
    const BLStatus status = CheckEntryPoint(file, 0x0F, 0x0F, problem);
    if (status != BLS_OK) {
        return status;
    }
    // Major and minor share one byte, a digit in each half: 0x24 is version 2.4.
    out->major = file.data[14] >> 4;
    out->minor = file.data[14] & 0x0F;
    out->docrev = 0;
    return PlaceTable(file, Load<uint32_t>(file.data + 8), Load<uint16_t>(file.data + 6), out,
                      problem);
}

// RawSMBIOSData: calling method, major, minor, DMI revision, 32-bit length, then the table.
BLStatus LocateRsmb(ByteView file, Located* out, TableProblem* problem) {
    // Without all 8 header bytes the length at byte 4 could not be read. There is no checksum to
    // test in this form.
    if (file.size < kRsmbHeaderBytes) {
        return Refuse(problem, TableError::BadEntryPoint, 0);
    }
    out->major = file.data[1];
    out->minor = file.data[2];
    out->docrev = file.data[3];
    return PlaceTable(file, kRsmbHeaderBytes, Load<uint32_t>(file.data + 4), out, problem);
}

// A raw table's second byte is its first structure's length, at least 4; RSMB's is the major
// version, 2 or 3. So the two never look alike.
bool LooksLikeRsmb(ByteView file) {
    return file.size >= 2 && (file.data[1] == 2 || file.data[1] == 3);
}

// Tells the formats apart by their first bytes. Anything unrecognised is taken as a raw table, so
// a file of another kind is refused later, by PlaceTable or the walk.
BLStatus Locate(ByteView file, uint8_t defaultMajor, uint8_t defaultMinor, Located* out,
                TableProblem* problem) {
    if (file.size == 0) {
        return Refuse(problem, TableError::Empty, 0);
    }
    if (StartsWith(file, "_SM3_")) {
        out->format = TableFormat::DumpBin;
        return LocateSmbios3(file, out, problem);
    }
    if (StartsWith(file, "_SM_")) {
        out->format = TableFormat::DumpBin;
        return LocateSmbios2(file, out, problem);
    }
    if (StartsWith(file, "_DMI_")) {
        out->format = TableFormat::DumpBin;
        return LocateLegacy(file, out, problem);
    }
    if (LooksLikeRsmb(file)) {
        out->format = TableFormat::WindowsRsmb;
        return LocateRsmb(file, out, problem);
    }
    // A raw table carries no version, hence the defaults, and the whole file is the candidate
    // table.
    out->format = TableFormat::Raw;
    out->major = defaultMajor;
    out->minor = defaultMinor;
    out->docrev = 0;
    return PlaceTable(file, 0, file.size, out, problem);
}

// Gathered by Walk so that the table can be trimmed and described without a second pass.
struct WalkResult {
    uint32_t length; // up to and including end-of-table, or all of it
    uint32_t count;
    uint32_t largest;
};

// Walks every structure; the table ends at the end-of-table structure, or at its last byte when
// its length is known from a header. A raw table has no such length, so only the end-of-table
// structure tells it from a file that was cut at a structure boundary.
BLStatus Walk(ByteView table, size_t fileOffset, bool requireEnd, WalkResult* result,
              TableProblem* problem) {
    *result = {};
    uint32_t offset = 0;
    bool sawEnd = false;
    while (offset < table.size) {
        SmbiosStructure s = {};
        if (!SmbiosReadStructure(table, &offset, &s, problem)) {
            // The reader reports offsets within the table; adding the table's place makes them
            // offsets in the file.
            problem->offset = static_cast<uint32_t>(problem->offset + fileOffset);
            return BLS_BAD_FORMAT;
        }
        // The limit lets Fill store the count in 16 bits. It can be reached within the size limit:
        // a structure takes at least 6 bytes, so 1 MiB has room for over 170,000.
        if (++result->count > 0xFFFF) {
            return Refuse(problem, TableError::TooLarge, fileOffset + offset);
        }
        if (s.totalLength > result->largest) {
            result->largest = s.totalLength;
        }
        if (s.type == kEndOfTable) {
            // An end-of-table structure that comes first means there is nothing before it.
            if (result->count == 1) {
                return Refuse(problem, TableError::Empty, fileOffset);
            }
            sawEnd = true;
            break;
        }
    }
    if (result->count == 0) {
        return Refuse(problem, TableError::Empty, fileOffset);
    }
    if (requireEnd && !sawEnd) {
        return Refuse(problem, TableError::MissingEnd, fileOffset + offset);
    }
    // The offset now stands just after the last structure read, so bytes after end-of-table are
    // left out.
    result->length = offset;
    return BLS_OK;
}

// Checks the structures and sets every field of the table but bytes, which stays null. The caller
// sets it once it has settled who owns the memory.
BLStatus Fill(const uint8_t* source, const Located& where, SmbiosTable* table,
              TableProblem* problem) {
    *table = {};
    WalkResult walk = {};
    const bool requireEnd = where.format == TableFormat::Raw;
    const BLStatus status =
        Walk(ByteView{source, where.length}, where.offset, requireEnd, &walk, problem);
    if (status != BLS_OK) {
        return status;
    }
    table->length = walk.length;
    table->major = where.major;
    table->minor = where.minor;
    table->docrev = where.docrev;
    table->format = where.format;
    // Neither cast loses bits: Walk refuses more than 65535 structures, and SmbiosReadStructure
    // any structure longer than that.
    table->structureCount = static_cast<uint16_t>(walk.count);
    table->largestStructure = static_cast<uint16_t>(walk.largest);
    return BLS_OK;
}

} // namespace

bool SmbiosReadStructure(ByteView table, uint32_t* offset, SmbiosStructure* out,
                         TableProblem* problem) {
    const size_t start = *offset;
    uint8_t type = 0;
    // Fewer than 4 bytes are left; the type is still reported when its byte is there.
    if (!Inside(table, start, kHeaderBytes)) {
        ReadAt(table, start, &type);
        Refuse(problem, TableError::StructureTruncated, start, type);
        return false;
    }
    const uint8_t* header = table.data + start;
    type = header[0];
    const uint8_t length = header[1];
    if (length < kHeaderBytes) {
        Refuse(problem, TableError::StructureTooShort, start, type);
        return false;
    }
    // The string set ends at the first pair of zero bytes after the formatted area.
    size_t end = start + length;
    // A structure without strings still has both zero bytes: with length 4 followed by 00 00, end
    // stops at start + 4 and the total is 6. With the strings "A" and "B" it stops at the zero
    // after B, and the total is 9.
    while (end + 1 < table.size && (table.data[end] != 0 || table.data[end + 1] != 0)) {
        ++end;
    }
    // Also catches a formatted area that itself runs past the table, as the loop then never
    // starts.
    if (end + 1 >= table.size) {
        Refuse(problem, TableError::StructureTruncated, start, type);
        return false;
    }
    end += 2;
    if (end - start > 0xFFFF) {
        Refuse(problem, TableError::TooLarge, start, type);
        return false;
    }
    // Outputs are written only from here on, so a refused structure leaves *offset and *out as
    // they were.
    out->bytes = header;
    out->type = type;
    out->length = length;
    out->handle = Load<uint16_t>(header + 2);
    out->totalLength = static_cast<uint32_t>(end - start);
    *offset = static_cast<uint32_t>(end);
    return true;
}

BLStatus SmbiosTableLoad(ByteView file, uint8_t defaultMajor, uint8_t defaultMinor,
                         SmbiosTable* table, TableProblem* problem) {
    *table = {};
    *problem = {};
    Located where = {};
    BLStatus status = Locate(file, defaultMajor, defaultMinor, &where, problem);
    if (status != BLS_OK) {
        return status;
    }
    // The walk comes before the allocation, so a malformed file costs no memory and only the
    // walked length is copied.
    status = Fill(file.data + where.offset, where, table, problem);
    if (status != BLS_OK) {
        return status;
    }
    table->bytes = static_cast<uint8_t*>(BLMemAlloc(table->length));
    // Fill has already set the version and counts; they are cleared so that a failed load leaves
    // an empty table.
    if (table->bytes == nullptr) {
        *table = {};
        return Refuse(problem, TableError::NoMemory, 0);
    }
    std::memcpy(table->bytes, file.data + where.offset, table->length);
    return BLS_OK;
}

BLStatus SmbiosTableAdopt(uint8_t* bytes, uint32_t length, uint8_t major, uint8_t minor,
                          SmbiosTable* table, TableProblem* problem) {
    *problem = {};
    // Calling the bytes Raw makes Walk insist on the end-of-table structure.
    const Located where = {0, length, major, minor, 0, TableFormat::Raw};
    const BLStatus status = Fill(bytes, where, table, problem);
    if (status != BLS_OK) {
        BLMemFree(bytes);
        return status;
    }
    // The buffer itself is kept, not copied; the table's length may be shorter than the one passed
    // in.
    table->bytes = bytes;
    return BLS_OK;
}

// Pointers obtained from SmbiosFindStructure or SmbiosString must not be used after this.
void SmbiosTableFree(SmbiosTable* table) {
    BLMemFree(table->bytes);
    *table = {};
}

// Scans from the start on each call. *out doubles as the scratch structure, so after false it may
// hold one of another type.
bool SmbiosFindStructure(const SmbiosTable& table, uint8_t type, uint16_t index,
                         SmbiosStructure* out) {
    const ByteView view = {table.bytes, table.length};
    uint32_t offset = 0;
    uint32_t seen = 0;
    TableProblem ignored = {};
    while (offset < view.size && SmbiosReadStructure(view, &offset, out, &ignored)) {
        // The counter moves only on a matching type, since && skips it otherwise.
        if (out->type == type && seen++ == index) {
            return true;
        }
    }
    return false;
}

const char* SmbiosString(const SmbiosStructure& s, uint8_t n) {
    if (n == 0) {
        return nullptr;
    }
    const char* p = reinterpret_cast<const char*>(s.bytes) + s.length;
    const char* end = reinterpret_cast<const char*>(s.bytes) + s.totalLength;
    // For the strings "A" and "BC" and n = 2, p skips two bytes and stands at "BC". A zero where a
    // string should start ends the set. As n is at most 255, i reaches it before it could wrap.
    for (uint8_t i = 1; p < end && *p != '\0'; ++i) {
        if (i == n) {
            return p;
        }
        p += strnlen(p, static_cast<size_t>(end - p)) + 1;
    }
    return nullptr;
}

bool SmbiosUuidPresent(const uint8_t* field) {
    bool allZero = true;
    bool allOnes = true;
    for (size_t i = 0; i < 16; ++i) {
        allZero = allZero && field[i] == 0x00;
        allOnes = allOnes && field[i] == 0xFF;
    }
    return !allZero && !allOnes;
}

bool SmbiosUuidFieldsLittleEndian(uint8_t major, uint8_t minor) {
    // So 2.5 gives false, while 2.6, 3.0 and the unknown version 0 give true.
    return major == 0 || major > 2 || (major == 2 && minor >= 6);
}

bool SmbiosUuidFieldsLittleEndian(const SmbiosTable& table) {
    return SmbiosUuidFieldsLittleEndian(table.major, table.minor);
}

// Where each byte of the reading order stands in a field whose first three parts are swapped.
constexpr uint8_t kSwapped[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// The swap is its own inverse, so SmbiosUuidText uses the same index table to read back what is
// stored here.
void SmbiosUuidStore(uint8_t* field, const uint8_t* readingOrder, bool littleEndianFields) {
    for (size_t i = 0; i < 16; ++i) {
        field[littleEndianFields ? kSwapped[i] : i] = readingOrder[i];
    }
}

void SmbiosUuidText(const uint8_t* field, bool littleEndianFields, char* out) {
    static constexpr char kDigits[] = "0123456789abcdef";
    size_t at = 0;
    for (size_t i = 0; i < 16; ++i) {
        const uint8_t byte = field[littleEndianFields ? kSwapped[i] : i];
        out[at++] = kDigits[byte >> 4];
        out[at++] = kDigits[byte & 0x0F];
        // Dashes after bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12: 36 characters and the
        // closing zero.
        if (i == 3 || i == 5 || i == 7 || i == 9) {
            out[at++] = '-';
        }
    }
    out[at] = '\0';
}

const char* TableErrorText(TableError error) {
    // There is no default label, so a compiler that checks enum switches can point out a new error
    // without a text.
    switch (error) {
    case TableError::None:
        return "no error";
    case TableError::Empty:
        return "the table holds no structures";
    case TableError::TooLarge:
        return "the table is too large";
    case TableError::BadEntryPoint:
        return "the entry point is malformed";
    case TableError::BadChecksum:
        return "the entry point's checksum is wrong";
    case TableError::TableOutsideFile:
        return "the table is truncated: the file ends before the table's stated length";
    case TableError::StructureTooShort:
        return "a structure is shorter than its header";
    case TableError::StructureTruncated:
        return "the table is truncated: a structure runs past its end";
    case TableError::MissingEnd:
        return "the table is truncated: it ends without its end-of-table structure";
    case TableError::NoMemory:
        return "out of memory";
    }
    return "unknown error";
}

} // namespace tqvemu

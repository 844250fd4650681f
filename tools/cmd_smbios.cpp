// tqvexa smbios: the table as dmidecode prints it, every structure or those of chosen types, in
// table order.
#include "tools/commands.h"
#include "tools/progress.h"
#include "tools/smbios_client.h"
#include "tools/smbios_decode.h"
#include "tools/smbios_json.h"

#include <cstring>

namespace tqvtool {
namespace {

// Fetches the table in large blocks, walks the structures in each block and prints, or writes as
// JSON, those that the type filter lets through. RunSmbios parses the types into a TypeFilter,
// prints the heading and starts the walk. The walk marks in the same filter which types it met,
// and those left unmarked are reported at the end. In JSON mode the heading opens an array, the
// structures fill it and RunSmbios closes it.
constexpr uint16_t kStructureBufferBytes = 0xFFFF;
constexpr size_t kMaxTypes = 16;

// types and found run in parallel, and only their first count slots are valid.
struct TypeFilter {
    uint8_t types[kMaxTypes];
    bool found[kMaxTypes];
    size_t count; // 0: every structure
};

// The filter's entry for a type; true when the structure is to be shown.
bool Selected(TypeFilter* filter, uint8_t type) {
    if (filter->count == 0) {
        return true;
    }
    bool selected = false;
    // The loop does not stop at the first match: a type given twice has two slots, and both must
    // be marked or the second would be reported as missing.
    for (size_t i = 0; i < filter->count; ++i) {
        if (filter->types[i] == type) {
            filter->found[i] = true;
            selected = true;
        }
    }
    return selected;
}

// dmidecode's heading: the version in three parts from SMBIOS 3 on, and for an older table
// listed whole the structure count of its entry point.
void PrintHeading(const Session& s, const TableInfo& table, bool whole) {
    if (s.json != nullptr) {
        JsonWriter& w = *s.json;
        w.Member("major", table.major);
        w.Member("minor", table.minor);
        w.Member("docrev", table.docrev);
        w.Member("structure_count", table.structureCount);
        w.Member("table_bytes", table.length);
        w.Key("structures");
        w.BeginArray(); // closed by RunSmbios
        return;
    }
    if (table.major >= 3) {
        Print(s.out, "SMBIOS %u.%u.%u present.\n", table.major, table.minor, table.docrev);
    } else {
        Print(s.out, "SMBIOS %u.%u present.\n", table.major, table.minor);
        if (whole) {
            Print(s.out, "%u structures occupying %u bytes.\n", table.structureCount,
                  static_cast<unsigned>(table.length));
        }
    }
    PrintText(s.out, "\n");
}

void ShowStructure(const Session& s, const tqvemu::SmbiosStructure& structure,
                   const TableInfo& table) {
    if (s.json != nullptr) {
        WriteStructureJson(*s.json, structure, table.major, table.minor);
        return;
    }
    DecodeStructure(structure, table.major, table.minor, s.out);
    PrintText(s.out, "\n");
}

// Walks the table once, from its first structure to its end-of-table structure, in a few
// requests of many structures each, and never past the number of structures the table has.
int PrintStructures(const Session& s, const TableInfo& table, TypeFilter* filter) {
    // Static to keep 65535 bytes off the stack; the function must therefore not run twice at the
    // same time.
    static uint8_t buffer[kStructureBufferBytes];
    uint32_t offset = 0;
    unsigned walked = 0;
    ProgressLine progress(StandardErrorSink(), SystemClock(), ProgressWanted(s.json != nullptr),
                          "reading the SMBIOS table");
    while (walked < table.structureCount) {
        uint16_t copied = 0;
        uint32_t next = 0;
        const Fetch fetched =
            FetchStructuresFrom(s.handle, offset, buffer, kStructureBufferBytes, &copied, &next);
        // Nothing at this offset ends the walk without an error; chosen types not met by then are
        // left to ReportMissingTypes.
        if (fetched == Fetch::NotFound) {
            break;
        }
        if (fetched == Fetch::Failed) {
            progress.Clear();
            return Fail(s, "the SMBIOS structures at table offset %u could not be read",
                        static_cast<unsigned>(offset));
        }
        // The module's copy is outside input like any table: walk it again.
        uint32_t at = 0;
        tqvemu::SmbiosStructure structure = {};
        tqvemu::TableProblem problem = {};
        // at counts within the block and offset within the table, so an at of 100 in a block
        // fetched from offset 4096 is table offset 4196 in the message below.
        while (at < copied && walked < table.structureCount) {
            if (!tqvemu::SmbiosReadStructure(tqvemu::ByteView{buffer, copied}, &at, &structure,
                                             &problem)) {
                progress.Clear();
                return Fail(s, "the SMBIOS structure at table offset %u is damaged",
                            static_cast<unsigned>(offset + at));
            }
            // Structures that the filter rejects count too, since the limit is the count of the
            // whole table.
            ++walked;
            progress.Update(walked, table.structureCount, "structures");
            if (Selected(filter, structure.type)) {
                ShowStructure(s, structure, table);
            }
            // Tested after the structure is shown, so that the end-of-table structure can itself
            // be selected and printed.
            if (structure.type == tqvemu::kEndOfTable) {
                return kExitOk;
            }
        }
        offset = next;
    }
    return kExitOk;
}

// Goes on after the first missing type so that each one gets its message. Without chosen types the
// loop does not run and the result is kExitOk.
int ReportMissingTypes(const Session& s, const TypeFilter& filter) {
    int exitCode = kExitOk;
    for (size_t i = 0; i < filter.count; ++i) {
        if (!filter.found[i]) {
            Fail(s, "the table has no structure of type %u (%s)", filter.types[i],
                 SmbiosTypeName(filter.types[i]));
            exitCode = kExitFailed;
        }
    }
    return exitCode;
}

int ParseTypes(const Session& s, int argc, char** argv, TypeFilter* filter) {
    for (int i = 0; i < argc; ++i) {
        const bool typeOption =
            std::strcmp(argv[i], "--type") == 0 || std::strcmp(argv[i], "-t") == 0;
        if (!typeOption) {
            return UsageError(s, "smbios", "unexpected argument '%s'", argv[i]);
        }
        if (i + 1 == argc) {
            return UsageError(s, "smbios", "option '%s' needs a structure type", argv[i]);
        }
        if (filter->count == kMaxTypes) {
            return UsageError(s, "smbios", "at most %u structure types at once",
                              static_cast<unsigned>(kMaxTypes));
        }
        // The type is written to the first free slot, which becomes valid only when count is
        // raised below; a full filter was refused above, so the slot exists.
        if (!ParseSmbiosType(argv[++i], &filter->types[filter->count])) {
            return UsageError(s, "smbios", "bad structure type '%s'", argv[i]);
        }
        filter->found[filter->count++] = false;
    }
    return kExitOk;
}

} // namespace

int RunSmbios(Session& s, int argc, char** argv) {
    TypeFilter filter = {};
    const int parsed = ParseTypes(s, argc, argv, &filter);
    if (parsed != kExitOk || s.checkOnly) {
        return parsed;
    }
    TableInfo table = {};
    if (!QueryTableInfo(s.handle, &table)) {
        return Fail(s, "the machine's SMBIOS table cannot be used");
    }
    PrintHeading(s, table, filter.count == 0);
    const int printed = PrintStructures(s, table, &filter);
    // The array opened by PrintHeading is closed even when the walk failed, so the JSON stays
    // balanced.
    if (s.json != nullptr) {
        s.json->EndArray();
    }
    // After a failed walk the found marks are incomplete, so missing types are reported only when
    // it succeeded.
    return printed != kExitOk ? printed : ReportMissingTypes(s, filter);
}

} // namespace tqvtool

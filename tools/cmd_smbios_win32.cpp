// tqvexa smbios: the table's summary, or the structures of chosen types decoded.
#include "tools/commands_win32.h"
#include "tools/progress.h"
#include "tools/smbios_client_win32.h"
#include "tools/smbios_decode.h"

#include <cstring>

namespace tqvtool {
namespace {

// Asks for structures one at a time, by type and instance number, and prints a line for each or
// decodes it in full. RunSmbios chooses Summary when no type is given and DecodeTypes otherwise.
// Both go through ForEachStructure, which hands each structure to a callback, and both use the one
// buffer that RunSmbios owns.
constexpr uint16_t kStructureBufferBytes = 0xFFFF;
constexpr size_t kMaxTypes = 16;

bool UuidLittleEndian(const TableInfo& table) {
    return tqvemu::SmbiosUuidFieldsLittleEndian(table.major, table.minor);
}

// Every instance of one type; the count found, or -1 when fetching failed.
int ForEachStructure(const Session& s, uint8_t type, uint8_t* buffer,
                     void (*each)(const Session&, const tqvemu::SmbiosStructure&, void*),
                     void* context) {
    // Instances are numbered from 0, so the first number not found is also the count: with
    // instances 0 and 1 present, 2 is not found and is returned. The next fetch reuses the buffer,
    // so the callback must be done with the structure when it returns.
    for (uint16_t instance = 0;; ++instance) {
        tqvemu::SmbiosStructure structure = {};
        const Fetch fetched =
            FetchStructure(s.handle, type, instance, buffer, kStructureBufferBytes, &structure);
        if (fetched == Fetch::NotFound) {
            return instance;
        }
        if (fetched == Fetch::Failed) {
            return -1;
        }
        each(s, structure, context);
    }
}

// The unnamed last parameter is there to fit the callback type of ForEachStructure.
void ListLine(const Session& s, const tqvemu::SmbiosStructure& st, void*) {
    Print(s.out, "Handle 0x%04X, DMI type %u, %u bytes: %s\n", st.handle, st.type, st.length,
          SmbiosTypeName(st.type));
}

struct DecodeContext {
    bool uuidLittleEndian;
    int printed;
};

void DecodeOne(const Session& s, const tqvemu::SmbiosStructure& st, void* context) {
    auto* d = static_cast<DecodeContext*>(context);
    // printed runs on across types, so a blank line stands between any two structures but not
    // before the first.
    if (d->printed++ != 0) {
        PrintText(s.out, "\n");
    }
    DecodeStructure(st, d->uuidLittleEndian, s.out);
}

int Summary(const Session& s, const TableInfo& table, uint8_t* buffer) {
    Print(s.out, "SMBIOS %u.%u present.\n", table.major, table.minor);
    Print(s.out, "%u structures occupying %u bytes; largest structure %u bytes.\n\n",
          table.structureCount, static_cast<unsigned>(table.length), table.bufferSize);
    ProgressLine progress(StandardErrorSink(), SystemClock(), ProgressWanted(),
                          "reading the SMBIOS table");
    // type is wider than a byte so that it can reach 256 and end the loop; a uint8_t would wrap
    // from 255 to 0.
    for (unsigned type = 0; type <= 255; ++type) {
        if (ForEachStructure(s, static_cast<uint8_t>(type), buffer, ListLine, nullptr) < 0) {
            progress.Clear();
            return Fail(s, "the structures of type %u could not be read", type);
        }
        progress.Update(type + 1, 256, "types");
    }
    return kExitOk;
}

int DecodeTypes(const Session& s, const TableInfo& table, const uint8_t* types, size_t count,
                uint8_t* buffer) {
    DecodeContext context = {UuidLittleEndian(table), 0};
    int exitCode = kExitOk;
    for (size_t i = 0; i < count; ++i) {
        const int found = ForEachStructure(s, types[i], buffer, DecodeOne, &context);
        if (found < 0) {
            return Fail(s, "the structures of type %u could not be read", types[i]);
        }
        // A missing type fails the command but does not stop it, so the types after it are still
        // decoded; a failed fetch above returns at once.
        if (found == 0) {
            Fail(s, "the table has no structure of type %u (%s)", types[i],
                 SmbiosTypeName(types[i]));
            exitCode = kExitFailed;
        }
    }
    return exitCode;
}

} // namespace

int RunSmbios(Session& s, int argc, char** argv) {
    uint8_t types[kMaxTypes];
    size_t count = 0;
    for (int i = 0; i < argc; ++i) {
        const bool typeOption =
            std::strcmp(argv[i], "--type") == 0 || std::strcmp(argv[i], "-t") == 0;
        if (!typeOption || i + 1 == argc) {
            return UsageError(s, "smbios", "unexpected argument '%s'", argv[i]);
        }
        // The count is tested first, so nothing is parsed into a slot beyond the array.
        if (count == kMaxTypes || !ParseSmbiosType(argv[++i], &types[count])) {
            return UsageError(s, "smbios", "bad structure type '%s'", argv[i]);
        }
        ++count;
    }
    TableInfo table = {};
    if (!QueryTableInfo(s.handle, &table)) {
        return Fail(s, "the machine's SMBIOS table cannot be used");
    }
    static uint8_t buffer[kStructureBufferBytes];
    return count == 0 ? Summary(s, table, buffer) : DecodeTypes(s, table, types, count, buffer);
}

} // namespace tqvtool

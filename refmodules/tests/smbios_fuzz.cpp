// Fuzz target of the SMBIOS table reader and the tool's structure decoder. Odd first bytes edit
// a well-formed table file of one of the five forms, so the search starts from deep inside the
// format; even ones hand the bytes over as they are.
#include "refmodules/emu/machine.h"
#include "refmodules/emu/smbios_table.h"
#include "refmodules/tests/table_files.h"
#include "tools/smbios_decode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Discard(void*, const char*, size_t) {}

std::vector<uint8_t> EditedFile(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> table = tqvtest::BuiltTable(tqvemu::DefaultMachineText());
    const auto form = static_cast<tqvtest::FileForm>((data[0] >> 1) % 5);
    std::vector<uint8_t> file = tqvtest::TableFile(table, form, 3, 2, 14);
    size_t i = 1;
    if (size > 2 && (data[1] & 0x80) != 0) {
        file.resize((static_cast<size_t>(data[1] & 0x7F) << 8 | data[2]) % (file.size() + 1));
        i = 3;
    }
    for (; i + 2 < size; i += 3) {
        if (!file.empty()) {
            file[(static_cast<size_t>(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
        }
    }
    return file;
}

void ReadEverything(const tqvemu::SmbiosTable& table) {
    const tqvtool::TextSink sink = {Discard, nullptr};
    const tqvemu::ByteView view = {table.bytes, table.length};
    uint32_t offset = 0;
    tqvemu::SmbiosStructure s = {};
    tqvemu::TableProblem problem = {};
    while (offset < view.size && tqvemu::SmbiosReadStructure(view, &offset, &s, &problem)) {
        tqvtool::DecodeStructure(s, 3, 2, sink);
        tqvemu::SmbiosStructure found = {};
        tqvemu::SmbiosFindStructure(table, s.type, 1, &found);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 1) != 0) {
        file = EditedFile(data, size);
    } else {
        file.assign(data, data + size);
    }
    file.shrink_to_fit();
    tqvemu::SmbiosTable table = {};
    tqvemu::TableProblem problem = {};
    if (tqvemu::SmbiosTableLoad(tqvemu::ByteView{file.data(), file.size()}, 0, 0, &table,
                                &problem) == BLS_OK) {
        ReadEverything(table);
        tqvemu::SmbiosTableFree(&table);
    }
    return 0;
}

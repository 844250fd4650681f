// SMBIOS structures for --json: each structure's handle, type, length and name, and its fields as
// name/value pairs exactly as the decoder shows them (the decoder is the one place that knows
// each type's fields); for the types without a decoder the formatted area's bytes and the strings.
#ifndef TOOLS_SMBIOS_JSON_H
#define TOOLS_SMBIOS_JSON_H

#include "refmodules/emu/smbios_table.h"
#include "tools/json_writer.h"

namespace tqvtool {

// {"handle":N,"type":N,"length":N,"name":"...","decoded":bool,"fields":[{"name","value",
// "items"}...]} and for undecoded types "header":[bytes] and "strings":[...].
void WriteStructureJson(JsonWriter& w, const tqvemu::SmbiosStructure& s, uint8_t major,
                        uint8_t minor);

} // namespace tqvtool

#endif

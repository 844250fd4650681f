// SMBIOS structures in the form dmidecode users know: a header line, the structure's name and
// its fields, decoded for types 0, 1, 2, 3, 4, 17 and 38 and dumped in hexadecimal otherwise.
// A structure shorter than a group of fields shows the fields before it, as dmidecode does.
#ifndef TOOLS_SMBIOS_DECODE_H
#define TOOLS_SMBIOS_DECODE_H

#include "refmodules/emu/smbios_table.h"
#include "tools/text_sink.h"

#include <cstdint>

namespace tqvtool {

// "System Information", or "Unknown Type" / "OEM-specific Type".
const char* SmbiosTypeName(uint8_t type);
// True for the types decoded field by field; the others are dumped as dmidecode -u does.
bool SmbiosTypeDecoded(uint8_t type);
// dmidecode's keywords and type numbers: "system" 1, "memory" 17, "ipmi" 38, or "17".
bool ParseSmbiosType(const char* text, uint8_t* type);

// The structure's header line, name and fields as dmidecode prints them for a table of that
// SMBIOS version; a type without a decoder as dmidecode -u dumps it.
void DecodeStructure(const tqvemu::SmbiosStructure& s, uint8_t major, uint8_t minor,
                     const TextSink& out);

} // namespace tqvtool

#endif

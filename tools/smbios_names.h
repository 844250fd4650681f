// The long value lists of SMBIOS fields: processor families and upgrades, memory types and
// form factors, with the names dmidecode prints, and its text for a value without one.
#ifndef TOOLS_SMBIOS_NAMES_H
#define TOOLS_SMBIOS_NAMES_H

#include <cstdint>

namespace tqvtool {

// What dmidecode prints for a value its tables do not name; the tool prints the same bytes.
constexpr const char kUnnamedValue[] = "<OUT OF SPEC>";

// A family of byte 0x06 or, for 0xFE, of the word at 0x28. 0xBE is ambiguous: see the decoder.
const char* ProcessorFamilyName(unsigned family);
const char* ProcessorUpgradeName(uint8_t upgrade);
const char* MemoryTypeName(uint8_t type);
const char* FormFactorName(uint8_t formFactor);

} // namespace tqvtool

#endif

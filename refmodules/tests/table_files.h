// SMBIOS table files of every form the reader accepts, built around a structure table, and a
// built table for a machine description's text; for tests on both targets.
#ifndef REFMODULES_TESTS_TABLE_FILES_H
#define REFMODULES_TESTS_TABLE_FILES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqvtest {

enum class FileForm { Raw, Smbios3Dump, Smbios2Dump, LegacyDump, Rsmb };

const char* FileFormName(FileForm form);
// The file's bytes: an entry point or header (with correct checksums) and the table.
std::vector<uint8_t> TableFile(const std::vector<uint8_t>& table, FileForm form, uint8_t major,
                               uint8_t minor, uint16_t structureCount);
// The structure table the modules build for a description's text; empty if it does not parse.
std::vector<uint8_t> BuiltTable(const char* description);

} // namespace tqvtest

#endif

// The SMBIOS commands the tool sends through ZYRSMBIOSCommand, with their replies checked
// before use.
#ifndef TOOLS_SMBIOS_CLIENT_H
#define TOOLS_SMBIOS_CLIENT_H

#include "refmodules/emu/smbios_table.h"

#include <cstdint>

namespace tqvtool {

struct TableInfo {
    uint8_t major, minor, docrev, source;
    uint16_t structureCount;
    uint32_t length;
    uint16_t bufferSize;
};
// False when the command failed or the table cannot be used.
bool QueryTableInfo(uint32_t handle, TableInfo* info);

enum class Fetch : uint8_t { Ok, NotFound, Failed };
// The instance-th structure of a type, copied into buffer (size bytes) and checked again.
Fetch FetchStructure(uint32_t handle, uint8_t type, uint16_t instance, uint8_t* buffer,
                     uint16_t size, tqvemu::SmbiosStructure* out);

// The structures from a byte offset of the table (0 the first) on, as many whole ones as the
// buffer holds: *copied bytes, to be walked with SmbiosReadStructure; *next is the offset after
// them. NotFound past the table's end.
Fetch FetchStructuresFrom(uint32_t handle, uint32_t offset, uint8_t* buffer, uint16_t size,
                          uint16_t* copied, uint32_t* next);

struct Rbq4Info {
    uint8_t bus, device, function, revision, firmwareMajor, firmwareMinor;
};
// The RBQ4 information query as the interface sends it; false when it is not available.
bool QueryRbq4(uint32_t handle, Rbq4Info* info);

struct FirmwareLogInfo {
    bool available;
    uint16_t entries;
    uint16_t capacity;
};
bool QueryFirmwareLog(uint32_t handle, FirmwareLogInfo* info);
struct FirmwareLogRead {
    uint32_t recordId;
    uint32_t timestamp;
    uint8_t length;
    uint8_t entry[31];
};
// Entry index (0 the oldest); false past the last one or on failure.
bool ReadFirmwareLog(uint32_t handle, uint32_t index, FirmwareLogRead* entry);
bool ClearFirmwareLog(uint32_t handle);

} // namespace tqvtool

#endif

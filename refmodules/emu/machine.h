// The machine description: what an emulated machine is (identifiers, versions, controller,
// SMBIOS table source and the contents of a built-in table), parsed from a description file.
// docs/machine-description.md lists the keys.
#ifndef REFMODULES_EMU_MACHINE_H
#define REFMODULES_EMU_MACHINE_H

#include "brenlib/core/blcore.h"
#include "refmodules/emu/keyvalue.h"

#include <cstddef>
#include <cstdint>

namespace tqvemu {

constexpr size_t kTextBytes = 65; // 64 characters and the terminator
constexpr size_t kPathBytes = 1024;

enum class TableSource : uint8_t { Builtin, File, Firmware };

enum IpmiInterface : uint8_t {
    kIpmiNone = 0,
    kIpmiKcs = 1,
    kIpmiSmic = 2,
    kIpmiBt = 3,
    kIpmiSsif = 4
};

struct MachineDescription {
    // [machine]
    char name[kTextBytes];
    uint8_t systemId;
    uint16_t extendedId;
    uint32_t hostValue;
    // [driver]
    uint16_t driverVersion[4];
    // [controller]
    uint8_t firmware[2]; // major, minor
    uint8_t deviceId;
    uint8_t deviceRevision;
    uint32_t manufacturerId; // IANA enterprise number, 20 bits
    uint16_t productId;
    uint8_t selfTest[2];
    uint8_t controllerId; // register 0 of the WXL and RBQ controllers
    uint8_t firmwareLog;  // codes 30 to 33 available
    uint8_t rbq4;         // answers the RBQ4 information query
    uint16_t rbq4DeviceId;
    uint8_t rbq4Pci[3]; // bus, device, function
    uint8_t rbq4Revision;
    // [smbios]
    TableSource tableSource;
    char tableFile[kPathBytes];
    uint8_t smbiosVersion[2];
    // [bios]
    char biosVendor[kTextBytes];
    char biosVersion[kTextBytes];
    char biosDate[kTextBytes];
    uint8_t biosRelease[2];
    // [system]
    char systemManufacturer[kTextBytes];
    char systemProduct[kTextBytes];
    char systemVersion[kTextBytes];
    char systemSerial[kTextBytes];
    char systemSku[kTextBytes];
    char systemFamily[kTextBytes];
    uint8_t uuid[16]; // in the order the text form reads
    // [baseboard]
    char boardManufacturer[kTextBytes];
    char boardProduct[kTextBytes];
    char boardVersion[kTextBytes];
    char boardSerial[kTextBytes];
    char boardAssetTag[kTextBytes];
    // [chassis]
    char chassisManufacturer[kTextBytes];
    char chassisVersion[kTextBytes];
    char chassisSerial[kTextBytes];
    char chassisAssetTag[kTextBytes];
    uint8_t chassisType;
    // [processor]
    char cpuSocket[kTextBytes];
    char cpuManufacturer[kTextBytes];
    char cpuVersion[kTextBytes];
    uint8_t cpuCount;
    uint8_t cpuFamily;
    uint16_t cpuMaxSpeed;
    uint16_t cpuSpeed;
    uint16_t cpuCores;
    uint16_t cpuThreads;
    // [memory]
    uint8_t memoryDevices;
    uint32_t memorySizeMb; // per device
    uint16_t memorySpeed;  // MT/s
    uint8_t memoryType;
    char memoryManufacturer[kTextBytes];
    char memoryPartNumber[kTextBytes];
    // [ipmi]
    uint8_t ipmiInterface;
    uint8_t ipmiVersion[2];
    uint8_t ipmiI2cAddress;
    uint64_t ipmiBaseAddress;
    // [network]: a controller reached over the network instead of the emulated one. Secrets
    // (password, K_g) are never part of the description: only where to read them.
    uint8_t networkController; // controller.transport: 0 emulated, 1 network
    char networkHost[kTextBytes];
    uint16_t networkPort;
    char networkUser[kTextBytes]; // at most 16 characters
    uint8_t networkPrivilege;     // kPrivilegeUser to kPrivilegeAdministrator
    uint8_t networkCipherSuite;   // 3, 17, or 0 when networkAllowNoAuthentication
    uint8_t networkAllowNoAuthentication;
    char networkPasswordFile[kPathBytes]; // relative to the description's directory
    char networkPasswordVariable[kTextBytes];
    char networkKgFile[kPathBytes];
    char networkKgVariable[kTextBytes];
    uint32_t networkTimeoutMs; // per try
    uint8_t networkRetries;    // tries after the first
};

constexpr size_t kNetworkMaxUser = 16;

enum class DescriptionError : uint8_t {
    None,
    Syntax, // see lineError
    UnknownKey,
    DuplicateKey,
    BadValue,
    MissingKey,
    NoMemory,
};

struct DescriptionProblem {
    DescriptionError error;
    LineError lineError;
    uint32_t line;
    char key[64];
    const char* expected; // for BadValue: what the key takes
};

// Parses a description. BLS_OK, BLS_BAD_FORMAT with *problem, or BLS_NO_RESOURCE.
BLStatus MachineDescriptionParse(const char* text, size_t length, MachineDescription* machine,
                                 DescriptionProblem* problem);
// The built-in default machine, of the IPM family.
const char* DefaultMachineText();
// One line saying what is wrong, e.g. "line 4: unknown key 'system.prodct'".
void DescribeProblem(const DescriptionProblem& problem, char* out, size_t size);

} // namespace tqvemu

#endif

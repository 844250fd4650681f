#include "tools/smbios_decode.h"
#include "refmodules/emu/text_values.h"

#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

using tqvemu::SmbiosStructure;

constexpr size_t kStringBytes = 256; // a printed string; longer ones are cut

// A name per value of a byte field, from 0 up; "<OUT OF RANGE>" past the end or for nulls.
struct Names {
    const char* const* items;
    size_t count;
};
template <size_t N> constexpr Names NamesOf(const char* const (&items)[N]) {
    return {items, N};
}

const char* NameOf(Names names, unsigned value) {
    return value < names.count && names.items[value] != nullptr ? names.items[value]
                                                                : "<OUT OF RANGE>";
}

constexpr const char* kTypeNames[] = {"BIOS Information",
                                      "System Information",
                                      "Base Board Information",
                                      "Chassis Information",
                                      "Processor Information",
                                      "Memory Controller Information",
                                      "Memory Module Information",
                                      "Cache Information",
                                      "Port Connector Information",
                                      "System Slot Information",
                                      "On Board Device Information",
                                      "OEM Strings",
                                      "System Configuration Options",
                                      "BIOS Language Information",
                                      "Group Associations",
                                      "System Event Log",
                                      "Physical Memory Array",
                                      "Memory Device",
                                      "32-bit Memory Error Information",
                                      "Memory Array Mapped Address",
                                      "Memory Device Mapped Address",
                                      "Built-in Pointing Device",
                                      "Portable Battery",
                                      "System Reset",
                                      "Hardware Security",
                                      "System Power Controls",
                                      "Voltage Probe",
                                      "Cooling Device",
                                      "Temperature Probe",
                                      "Electrical Current Probe",
                                      "Out-of-band Remote Access",
                                      "Boot Integrity Services Entry Point",
                                      "System Boot Information",
                                      "64-bit Memory Error Information",
                                      "Management Device",
                                      "Management Device Component",
                                      "Management Device Threshold Data",
                                      "Memory Channel",
                                      "IPMI Device Information",
                                      "System Power Supply",
                                      "Additional Information",
                                      "Onboard Device",
                                      "Management Controller Host Interface",
                                      "TPM Device",
                                      "Processor Additional Information",
                                      "Firmware Inventory Information",
                                      "String Property"};

constexpr const char* kWakeUpTypes[] = {"Reserved",     "Other",      "Unknown",
                                        "APM Timer",    "Modem Ring", "LAN Remote",
                                        "Power Switch", "PCI PME#",   "AC Power Restored"};

constexpr const char* kBoardTypes[] = {nullptr,
                                       "Unknown",
                                       "Other",
                                       "Server Blade",
                                       "Connectivity Switch",
                                       "System Management Module",
                                       "Processor Module",
                                       "I/O Module",
                                       "Memory Module",
                                       "Daughter Board",
                                       "Motherboard",
                                       "Processor+Memory Module",
                                       "Processor+I/O Module",
                                       "Interconnect Board"};

constexpr const char* kChassisTypes[] = {nullptr,
                                         "Other",
                                         "Unknown",
                                         "Desktop",
                                         "Low Profile Desktop",
                                         "Pizza Box",
                                         "Mini Tower",
                                         "Tower",
                                         "Portable",
                                         "Laptop",
                                         "Notebook",
                                         "Hand Held",
                                         "Docking Station",
                                         "All In One",
                                         "Sub Notebook",
                                         "Space-saving",
                                         "Lunch Box",
                                         "Main Server Chassis",
                                         "Expansion Chassis",
                                         "Sub Chassis",
                                         "Bus Expansion Chassis",
                                         "Peripheral Chassis",
                                         "RAID Chassis",
                                         "Rack Mount Chassis",
                                         "Sealed-case PC",
                                         "Multi-system",
                                         "CompactPCI",
                                         "AdvancedTCA",
                                         "Blade",
                                         "Blade Enclosing",
                                         "Tablet",
                                         "Convertible",
                                         "Detachable",
                                         "IoT Gateway",
                                         "Embedded PC",
                                         "Mini PC",
                                         "Stick PC"};

constexpr const char* kChassisStates[] = {nullptr,   "Other",    "Unknown",        "Safe",
                                          "Warning", "Critical", "Non-recoverable"};

constexpr const char* kSecurityStates[] = {nullptr,
                                           "Other",
                                           "Unknown",
                                           "None",
                                           "External Interface Locked Out",
                                           "External Interface Enabled"};

constexpr const char* kProcessorTypes[] = {
    nullptr,          "Other",         "Unknown",        "Central Processor",
    "Math Processor", "DSP Processor", "Video Processor"};

constexpr const char* kProcessorStates[] = {
    "Unknown", "Enabled", "Disabled By User", "Disabled By BIOS", "Idle", nullptr,
    nullptr,   "Other"};

constexpr const char* kUpgrades[] = {
    nullptr, "Other",      "Unknown", "Daughter Board", "ZIF Socket",     "Replaceable Piggy Back",
    "None",  "LIF Socket", "Slot 1",  "Slot 2",         "370-pin Socket", "Slot A",
    "Slot M"};

constexpr const char* kFormFactors[] = {nullptr,   "Other",  "Unknown",
                                        "SIMM",    "SIP",    "Chip",
                                        "DIP",     "ZIP",    "Proprietary Card",
                                        "DIMM",    "TSOP",   "Row Of Chips",
                                        "RIMM",    "SODIMM", "SRIMM",
                                        "FB-DIMM", "Die"};

constexpr const char* kMemoryTypes[] = {
    nullptr,        "Other",  "Unknown", "DRAM",
    "EDRAM",        "VRAM",   "SRAM",    "RAM",
    "ROM",          "Flash",  "EEPROM",  "FEPROM",
    "EPROM",        "CDRAM",  "3DRAM",   "SDRAM",
    "SGRAM",        "RDRAM",  "DDR",     "DDR2",
    "DDR2 FB-DIMM", nullptr,  nullptr,   nullptr,
    "DDR3",         "FBD2",   "DDR4",    "LPDDR",
    "LPDDR2",       "LPDDR3", "LPDDR4",  "Logical non-volatile device",
    "HBM",          "HBM2",   "DDR5",    "LPDDR5",
    "HBM3"};

constexpr const char* kIpmiInterfaces[] = {"Unknown", "KCS (Keyboard Control Style)",
                                           "SMIC (Server Management Interface Chip)",
                                           "BT (Block Transfer)", "SSIF (SMBus System Interface)"};

// Bit names of a flag field, from bit 0 up; null entries are not printed.
struct Bits {
    const char* const* names;
    size_t count;
};
template <size_t N> constexpr Bits BitsOf(const char* const (&names)[N]) {
    return {names, N};
}

constexpr const char* kBiosCharacteristics[] = {nullptr,
                                                nullptr,
                                                nullptr,
                                                "BIOS characteristics not supported",
                                                "ISA is supported",
                                                "MCA is supported",
                                                "EISA is supported",
                                                "PCI is supported",
                                                "PC Card (PCMCIA) is supported",
                                                "PNP is supported",
                                                "APM is supported",
                                                "BIOS is upgradeable",
                                                "BIOS shadowing is allowed",
                                                "VLB is supported",
                                                "ESCD support is available",
                                                "Boot from CD is supported",
                                                "Selectable boot is supported",
                                                "BIOS ROM is socketed",
                                                "Boot from PC Card (PCMCIA) is supported",
                                                "EDD is supported"};
constexpr const char* kBiosExtension1[] = {
    "ACPI is supported",           "USB legacy is supported",   "AGP is supported",
    "I2O boot is supported",       "LS-120 boot is supported",  "ATAPI Zip drive boot is supported",
    "IEEE 1394 boot is supported", "Smart battery is supported"};
constexpr const char* kBiosExtension2[] = {"BIOS boot specification is supported",
                                           "Function key-initiated network boot is supported",
                                           "Targeted content distribution is supported",
                                           "UEFI is supported", "System is a virtual machine"};
constexpr const char* kBoardFeatures[] = {
    "Board is a hosting board", "Board requires at least one daughter board", "Board is removable",
    "Board is replaceable", "Board is hot swappable"};
constexpr const char* kProcessorCharacteristics[] = {nullptr,
                                                     "Unknown",
                                                     "64-bit capable",
                                                     "Multi-Core",
                                                     "Hardware Thread",
                                                     "Execute Protection",
                                                     "Enhanced Virtualization",
                                                     "Power/Performance Control",
                                                     "128-bit Capable",
                                                     "Arm64 SoC ID"};
constexpr const char* kMemoryTypeDetails[] = {nullptr,
                                              "Other",
                                              "Unknown",
                                              "Fast-paged",
                                              "Static Column",
                                              "Pseudo-static",
                                              "RAMBus",
                                              "Synchronous",
                                              "CMOS",
                                              "EDO",
                                              "Window DRAM",
                                              "Cache DRAM",
                                              "Non-Volatile",
                                              "Registered (Buffered)",
                                              "Unbuffered (Unregistered)",
                                              "LRDIMM"};

// Reads fields of one structure for printing; a field beyond the structure's length is absent.
class Decoder {
public:
    Decoder(const SmbiosStructure& s, const TextSink& out) : s_(s), out_(out) {}

    bool Has(size_t offset, size_t size = 1) const { return offset + size <= s_.length; }
    uint8_t Byte(size_t offset) const { return Has(offset) ? s_.bytes[offset] : 0; }
    uint16_t Word(size_t offset) const {
        return Has(offset, 2) ? static_cast<uint16_t>(s_.bytes[offset] | s_.bytes[offset + 1] << 8)
                              : 0;
    }
    uint32_t Dword(size_t offset) const {
        return Has(offset, 4) ? static_cast<uint32_t>(Word(offset) |
                                                      static_cast<uint32_t>(Word(offset + 2)) << 16)
                              : 0;
    }

    // "\tLabel: string", dmidecode's markers for a missing or bad string number.
    void String(const char* label, size_t offset) const {
        if (!Has(offset)) {
            return;
        }
        char text[kStringBytes];
        StringText(Byte(offset), text, sizeof text);
        Print(out_, "\t%s: %s\n", label, text);
    }
    void StringText(uint8_t number, char* out, size_t size) const {
        if (number == 0) {
            std::snprintf(out, size, "Not Specified");
            return;
        }
        const char* text = tqvemu::SmbiosString(s_, number);
        if (text == nullptr) {
            std::snprintf(out, size, "<BAD INDEX>");
            return;
        }
        size_t i = 0;
        for (; text[i] != '\0' && i + 1 < size; ++i) {
            out[i] = (text[i] < 0x20 || text[i] > 0x7E) ? '.' : text[i];
        }
        // dmidecode drops trailing spaces, which some firmware pads strings with.
        while (i > 0 && out[i - 1] == ' ') {
            --i;
        }
        out[i] = '\0';
    }
    void Named(const char* label, size_t offset, Names names, uint8_t mask = 0xFF) const {
        if (Has(offset)) {
            Print(out_, "\t%s: %s\n", label, NameOf(names, Byte(offset) & mask));
        }
    }
    void Handle(const char* label, size_t offset) const {
        if (!Has(offset, 2)) {
            return;
        }
        const uint16_t handle = Word(offset);
        if (handle == 0xFFFF) {
            Print(out_, "\t%s: Not Provided\n", label);
        } else {
            Print(out_, "\t%s: 0x%04X\n", label, handle);
        }
    }
    // The names of the set bits, one a line; false when none was printed.
    bool FlagItems(uint32_t value, Bits bits) const {
        bool any = false;
        for (size_t i = 0; i < bits.count; ++i) {
            if ((value >> i & 1) != 0 && bits.names[i] != nullptr) {
                Print(out_, "\t\t%s\n", bits.names[i]);
                any = true;
            }
        }
        return any;
    }
    void Flags(const char* label, uint32_t value, Bits bits, const char* none) const {
        Print(out_, "\t%s:\n", label);
        if (!FlagItems(value, bits) && none != nullptr) {
            Print(out_, "\t\t%s\n", none);
        }
    }
    const TextSink& out() const { return out_; }
    const SmbiosStructure& structure() const { return s_; }

private:
    const SmbiosStructure& s_;
    const TextSink& out_;
};

void DecodeBios(const Decoder& d) {
    d.String("Vendor", 0x04);
    d.String("Version", 0x05);
    d.String("Release Date", 0x08);
    if (d.Has(0x06, 2) && d.Word(0x06) != 0) {
        const uint32_t runtime = (0x10000u - d.Word(0x06)) * 16u;
        Print(d.out(), "\tAddress: 0x%04X0\n", d.Word(0x06));
        if (runtime % 1024 == 0) {
            Print(d.out(), "\tRuntime Size: %u kB\n", static_cast<unsigned>(runtime / 1024));
        } else {
            Print(d.out(), "\tRuntime Size: %u bytes\n", static_cast<unsigned>(runtime));
        }
    }
    if (d.Has(0x09)) {
        if (d.Byte(0x09) == 0xFF && d.Has(0x18, 2)) {
            const uint16_t extended = d.Word(0x18);
            Print(d.out(), "\tROM Size: %u %s\n", extended & 0x3FFFu,
                  (extended >> 14) == 1 ? "GB" : "MB");
        } else {
            Print(d.out(), "\tROM Size: %u kB\n", (d.Byte(0x09) + 1u) * 64u);
        }
    }
    if (d.Has(0x0A, 8)) {
        PrintText(d.out(), "\tCharacteristics:\n");
        d.FlagItems(d.Dword(0x0A), BitsOf(kBiosCharacteristics));
        d.FlagItems(d.Byte(0x12), BitsOf(kBiosExtension1));
        d.FlagItems(d.Byte(0x13), BitsOf(kBiosExtension2));
    }
    if (d.Has(0x15) && d.Byte(0x14) != 0xFF && d.Byte(0x15) != 0xFF) {
        Print(d.out(), "\tBIOS Revision: %u.%u\n", d.Byte(0x14), d.Byte(0x15));
    }
    if (d.Has(0x17) && d.Byte(0x16) != 0xFF && d.Byte(0x17) != 0xFF) {
        Print(d.out(), "\tFirmware Revision: %u.%u\n", d.Byte(0x16), d.Byte(0x17));
    }
}

void DecodeUuid(const Decoder& d, bool littleEndian) {
    if (!d.Has(0x08, 16)) {
        return;
    }
    const uint8_t* bytes = d.structure().bytes + 0x08;
    if (!tqvemu::SmbiosUuidPresent(bytes)) {
        Print(d.out(), "\tUUID: %s\n", bytes[0] == 0x00 ? "Not Present" : "Not Settable");
        return;
    }
    char text[37];
    tqvemu::SmbiosUuidText(bytes, littleEndian, text);
    Print(d.out(), "\tUUID: %s\n", text);
}

void DecodeSystem(const Decoder& d, bool uuidLittleEndian) {
    d.String("Manufacturer", 0x04);
    d.String("Product Name", 0x05);
    d.String("Version", 0x06);
    d.String("Serial Number", 0x07);
    DecodeUuid(d, uuidLittleEndian);
    d.Named("Wake-up Type", 0x18, NamesOf(kWakeUpTypes));
    d.String("SKU Number", 0x19);
    d.String("Family", 0x1A);
}

void DecodeBaseboard(const Decoder& d) {
    d.String("Manufacturer", 0x04);
    d.String("Product Name", 0x05);
    d.String("Version", 0x06);
    d.String("Serial Number", 0x07);
    d.String("Asset Tag", 0x08);
    if (d.Has(0x09)) {
        d.Flags("Features", d.Byte(0x09), BitsOf(kBoardFeatures), "None");
    }
    d.String("Location In Chassis", 0x0A);
    d.Handle("Chassis Handle", 0x0B);
    d.Named("Type", 0x0D, NamesOf(kBoardTypes));
    if (d.Has(0x0E)) {
        Print(d.out(), "\tContained Object Handles: %u\n", d.Byte(0x0E));
    }
}

void DecodeChassis(const Decoder& d) {
    d.String("Manufacturer", 0x04);
    d.Named("Type", 0x05, NamesOf(kChassisTypes), 0x7F);
    if (d.Has(0x05)) {
        Print(d.out(), "\tLock: %s\n", (d.Byte(0x05) & 0x80) != 0 ? "Present" : "Not Present");
    }
    d.String("Version", 0x06);
    d.String("Serial Number", 0x07);
    d.String("Asset Tag", 0x08);
    d.Named("Boot-up State", 0x09, NamesOf(kChassisStates));
    d.Named("Power Supply State", 0x0A, NamesOf(kChassisStates));
    d.Named("Thermal State", 0x0B, NamesOf(kChassisStates));
    d.Named("Security Status", 0x0C, NamesOf(kSecurityStates));
    if (d.Has(0x0D, 4)) {
        Print(d.out(), "\tOEM Information: 0x%08X\n", static_cast<unsigned>(d.Dword(0x0D)));
    }
    if (d.Has(0x11)) {
        if (d.Byte(0x11) == 0) {
            PrintText(d.out(), "\tHeight: Unspecified\n");
        } else {
            Print(d.out(), "\tHeight: %u U\n", d.Byte(0x11));
        }
    }
    if (d.Has(0x12)) {
        if (d.Byte(0x12) == 0) {
            PrintText(d.out(), "\tNumber Of Power Cords: Unspecified\n");
        } else {
            Print(d.out(), "\tNumber Of Power Cords: %u\n", d.Byte(0x12));
        }
    }
    if (d.Has(0x14)) {
        const size_t count = d.Byte(0x13);
        const size_t recordLength = d.Byte(0x14);
        Print(d.out(), "\tContained Elements: %u\n", static_cast<unsigned>(count));
        d.String("SKU Number", 0x15 + count * recordLength);
    }
}

void PrintSpeed(const Decoder& d, const char* label, size_t offset, const char* unit) {
    if (!d.Has(offset, 2)) {
        return;
    }
    if (d.Word(offset) == 0) {
        Print(d.out(), "\t%s: Unknown\n", label);
    } else {
        Print(d.out(), "\t%s: %u %s\n", label, d.Word(offset), unit);
    }
}

// A count byte that says "see the word field" with 0xFF when the structure has that field.
void PrintCount(const Decoder& d, const char* label, size_t byteOffset, size_t wordOffset) {
    if (!d.Has(byteOffset)) {
        return;
    }
    unsigned value = d.Byte(byteOffset);
    if (value == 0xFF && d.Has(wordOffset, 2)) {
        value = d.Word(wordOffset);
    }
    Print(d.out(), "\t%s: %u\n", label, value);
}

void DecodeProcessorFamily(const Decoder& d) {
    if (!d.Has(0x06)) {
        return;
    }
    unsigned family = d.Byte(0x06);
    if (family == 0xFE && d.Has(0x28, 2)) {
        family = d.Word(0x28);
    }
    static constexpr struct {
        unsigned value;
        const char* name;
    } kFamilies[] = {{0x01, "Other"},   {0x02, "Unknown"}, {0x0B, "Pentium"}, {0x3E, "Opteron"},
                     {0x6B, "Zen"},     {0xB3, "Xeon"},    {0xC6, "Core i7"}, {0xCD, "Core i5"},
                     {0xCE, "Core i3"}, {0x118, "ARM"}};
    for (const auto& f : kFamilies) {
        if (f.value == family) {
            Print(d.out(), "\tFamily: %s\n", f.name);
            return;
        }
    }
    Print(d.out(), "\tFamily: 0x%02X\n", family);
}

void DecodeProcessor(const Decoder& d) {
    d.String("Socket Designation", 0x04);
    d.Named("Type", 0x05, NamesOf(kProcessorTypes));
    DecodeProcessorFamily(d);
    d.String("Manufacturer", 0x07);
    if (d.Has(0x08, 8)) {
        const uint8_t* id = d.structure().bytes + 0x08;
        Print(d.out(), "\tID: %02X %02X %02X %02X %02X %02X %02X %02X\n", id[0], id[1], id[2],
              id[3], id[4], id[5], id[6], id[7]);
    }
    d.String("Version", 0x10);
    if (d.Has(0x11) && (d.Byte(0x11) & 0x80) != 0) {
        const unsigned tenths = d.Byte(0x11) & 0x7Fu;
        Print(d.out(), "\tVoltage: %u.%u V\n", tenths / 10, tenths % 10);
    }
    PrintSpeed(d, "External Clock", 0x12, "MHz");
    PrintSpeed(d, "Max Speed", 0x14, "MHz");
    PrintSpeed(d, "Current Speed", 0x16, "MHz");
    if (d.Has(0x18)) {
        const uint8_t status = d.Byte(0x18);
        if ((status & 0x40) == 0) {
            PrintText(d.out(), "\tStatus: Unpopulated\n");
        } else {
            Print(d.out(), "\tStatus: Populated, %s\n",
                  NameOf(NamesOf(kProcessorStates), status & 0x07u));
        }
    }
    d.Named("Upgrade", 0x19, NamesOf(kUpgrades));
    d.Handle("L1 Cache Handle", 0x1A);
    d.Handle("L2 Cache Handle", 0x1C);
    d.Handle("L3 Cache Handle", 0x1E);
    d.String("Serial Number", 0x20);
    d.String("Asset Tag", 0x21);
    d.String("Part Number", 0x22);
    PrintCount(d, "Core Count", 0x23, 0x2A);
    PrintCount(d, "Core Enabled", 0x24, 0x2C);
    PrintCount(d, "Thread Count", 0x25, 0x2E);
    if (d.Has(0x26, 2)) {
        d.Flags("Characteristics", d.Word(0x26), BitsOf(kProcessorCharacteristics), "None");
    }
}

void PrintWidth(const Decoder& d, const char* label, size_t offset) {
    if (!d.Has(offset, 2)) {
        return;
    }
    if (d.Word(offset) == 0xFFFF || d.Word(offset) == 0) {
        Print(d.out(), "\t%s: Unknown\n", label);
    } else {
        Print(d.out(), "\t%s: %u bits\n", label, d.Word(offset));
    }
}

void PrintMemorySize(const Decoder& d) {
    if (!d.Has(0x0C, 2)) {
        return;
    }
    const uint16_t size = d.Word(0x0C);
    if (size == 0) {
        PrintText(d.out(), "\tSize: No Module Installed\n");
        return;
    }
    if (size == 0xFFFF) {
        PrintText(d.out(), "\tSize: Unknown\n");
        return;
    }
    uint32_t megabytes = size & 0x7FFFu;
    if (size == 0x7FFF && d.Has(0x1C, 4)) {
        megabytes = d.Dword(0x1C) & 0x7FFFFFFFu;
    } else if ((size & 0x8000) != 0) {
        Print(d.out(), "\tSize: %u kB\n", size & 0x7FFFu);
        return;
    }
    if (megabytes % 1024 == 0) {
        Print(d.out(), "\tSize: %u GB\n", static_cast<unsigned>(megabytes / 1024));
    } else {
        Print(d.out(), "\tSize: %u MB\n", static_cast<unsigned>(megabytes));
    }
}

void PrintVoltage(const Decoder& d, const char* label, size_t offset) {
    if (!d.Has(offset, 2)) {
        return;
    }
    const unsigned millivolts = d.Word(offset);
    if (millivolts == 0) {
        Print(d.out(), "\t%s: Unknown\n", label);
    } else {
        Print(d.out(), "\t%s: %u.%03u V\n", label, millivolts / 1000, millivolts % 1000);
    }
}

void DecodeMemoryDevice(const Decoder& d) {
    d.Handle("Array Handle", 0x04);
    if (d.Has(0x06, 2)) {
        const uint16_t handle = d.Word(0x06);
        if (handle == 0xFFFE) {
            PrintText(d.out(), "\tError Information Handle: Not Provided\n");
        } else if (handle == 0xFFFF) {
            PrintText(d.out(), "\tError Information Handle: No Error\n");
        } else {
            Print(d.out(), "\tError Information Handle: 0x%04X\n", handle);
        }
    }
    PrintWidth(d, "Total Width", 0x08);
    PrintWidth(d, "Data Width", 0x0A);
    PrintMemorySize(d);
    d.Named("Form Factor", 0x0E, NamesOf(kFormFactors));
    if (d.Has(0x0F)) {
        const uint8_t set = d.Byte(0x0F);
        if (set == 0 || set == 0xFF) {
            Print(d.out(), "\tSet: %s\n", set == 0 ? "None" : "Unknown");
        } else {
            Print(d.out(), "\tSet: %u\n", set);
        }
    }
    d.String("Locator", 0x10);
    d.String("Bank Locator", 0x11);
    d.Named("Type", 0x12, NamesOf(kMemoryTypes));
    if (d.Has(0x13, 2)) {
        char details[256] = "";
        for (size_t i = 0; i < sizeof kMemoryTypeDetails / sizeof kMemoryTypeDetails[0]; ++i) {
            if ((d.Word(0x13) >> i & 1) != 0 && kMemoryTypeDetails[i] != nullptr) {
                const size_t used = std::strlen(details);
                std::snprintf(details + used, sizeof details - used, "%s%s", used != 0 ? " " : "",
                              kMemoryTypeDetails[i]);
            }
        }
        Print(d.out(), "\tType Detail: %s\n", details[0] != '\0' ? details : "None");
    }
    PrintSpeed(d, "Speed", 0x15, "MT/s");
    d.String("Manufacturer", 0x17);
    d.String("Serial Number", 0x18);
    d.String("Asset Tag", 0x19);
    d.String("Part Number", 0x1A);
    if (d.Has(0x1B)) {
        if ((d.Byte(0x1B) & 0x0F) == 0) {
            PrintText(d.out(), "\tRank: Unknown\n");
        } else {
            Print(d.out(), "\tRank: %u\n", d.Byte(0x1B) & 0x0Fu);
        }
    }
    PrintSpeed(d, "Configured Memory Speed", 0x20, "MT/s");
    PrintVoltage(d, "Minimum Voltage", 0x22);
    PrintVoltage(d, "Maximum Voltage", 0x24);
    PrintVoltage(d, "Configured Voltage", 0x26);
}

void DecodeIpmiDevice(const Decoder& d) {
    d.Named("Interface Type", 0x04, NamesOf(kIpmiInterfaces));
    if (d.Has(0x05)) {
        Print(d.out(), "\tSpecification Version: %u.%u\n", d.Byte(0x05) >> 4, d.Byte(0x05) & 0x0Fu);
    }
    if (d.Has(0x06)) {
        Print(d.out(), "\tI2C Slave Address: 0x%02x\n", d.Byte(0x06) >> 1);
    }
    if (d.Has(0x07)) {
        if (d.Byte(0x07) == 0xFF) {
            PrintText(d.out(), "\tNV Storage Device: Not Present\n");
        } else {
            Print(d.out(), "\tNV Storage Device Address: %u\n", d.Byte(0x07));
        }
    }
    if (!d.Has(0x08, 8)) {
        return;
    }
    const bool io = (d.Byte(0x08) & 1) != 0;
    uint32_t low = d.Dword(0x08) & ~1u;
    const uint32_t high = d.Dword(0x0C);
    if (d.Has(0x10)) {
        low |= (d.Byte(0x10) >> 4) & 1u;
    }
    Print(d.out(), "\tBase Address: 0x%08X%08X (%s)\n", static_cast<unsigned>(high),
          static_cast<unsigned>(low), io ? "I/O" : "Memory-mapped");
    if (!d.Has(0x10)) {
        return;
    }
    static constexpr const char* kSpacing[] = {"Successive Byte Boundaries", "32-bit Boundaries",
                                               "16-byte Boundaries", nullptr};
    const uint8_t modifier = d.Byte(0x10);
    Print(d.out(), "\tRegister Spacing: %s\n", NameOf(NamesOf(kSpacing), modifier >> 6));
    if ((modifier & 0x08) != 0) {
        Print(d.out(), "\tInterrupt Polarity: %s\n",
              (modifier & 0x02) != 0 ? "Active High" : "Active Low");
        Print(d.out(), "\tInterrupt Trigger Mode: %s\n", (modifier & 0x01) != 0 ? "Level" : "Edge");
    }
    if (d.Has(0x11) && d.Byte(0x11) != 0) {
        Print(d.out(), "\tInterrupt Number: %u\n", d.Byte(0x11));
    }
}

void DumpStructure(const Decoder& d) {
    const SmbiosStructure& s = d.structure();
    PrintText(d.out(), "\tHeader and Data:\n");
    for (size_t i = 0; i < s.length; i += 16) {
        PrintText(d.out(), "\t\t");
        for (size_t j = i; j < i + 16 && j < s.length; ++j) {
            Print(d.out(), j == i ? "%02X" : " %02X", s.bytes[j]);
        }
        PrintText(d.out(), "\n");
    }
    if (s.totalLength <= static_cast<uint32_t>(s.length) + 2u) {
        return;
    }
    PrintText(d.out(), "\tStrings:\n");
    for (unsigned n = 1; n <= 255; ++n) {
        char text[kStringBytes];
        if (tqvemu::SmbiosString(s, static_cast<uint8_t>(n)) == nullptr) {
            break;
        }
        d.StringText(static_cast<uint8_t>(n), text, sizeof text);
        Print(d.out(), "\t\t%s\n", text);
    }
}

} // namespace

const char* SmbiosTypeName(uint8_t type) {
    if (type < sizeof kTypeNames / sizeof kTypeNames[0]) {
        return kTypeNames[type];
    }
    if (type == 126) {
        return "Inactive";
    }
    if (type == 127) {
        return "End Of Table";
    }
    return type >= 128 ? "OEM-specific Type" : "Unknown Type";
}

bool ParseSmbiosType(const char* text, uint8_t* type) {
    static constexpr struct {
        const char* keyword;
        uint8_t type;
    } kKeywords[] = {{"bios", 0},      {"system", 1},  {"baseboard", 2}, {"chassis", 3},
                     {"processor", 4}, {"memory", 17}, {"ipmi", 38}};
    for (const auto& k : kKeywords) {
        if (tqvemu::EqualsIgnoringCase(text, k.keyword)) {
            *type = k.type;
            return true;
        }
    }
    uint64_t value = 0;
    if (!tqvemu::ParseNumber(text, 0xFF, &value)) {
        return false;
    }
    *type = static_cast<uint8_t>(value);
    return true;
}

void DecodeStructure(const SmbiosStructure& s, bool uuidLittleEndian, const TextSink& out) {
    Print(out, "Handle 0x%04X, DMI type %u, %u bytes\n", s.handle, s.type, s.length);
    Print(out, "%s\n", SmbiosTypeName(s.type));
    const Decoder d(s, out);
    switch (s.type) {
    case 0:
        DecodeBios(d);
        break;
    case 1:
        DecodeSystem(d, uuidLittleEndian);
        break;
    case 2:
        DecodeBaseboard(d);
        break;
    case 3:
        DecodeChassis(d);
        break;
    case 4:
        DecodeProcessor(d);
        break;
    case 17:
        DecodeMemoryDevice(d);
        break;
    case 38:
        DecodeIpmiDevice(d);
        break;
    default:
        DumpStructure(d);
        break;
    }
}

} // namespace tqvtool

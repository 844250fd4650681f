/*
 * Turns one SMBIOS structure into text laid out like dmidecode's. DecodeStructure prints the
 * handle line, wraps the structure and the sink in a Decoder, and then runs the decoder for the
 * type or dumps the raw bytes and strings. The type decoders print their fields in groups and
 * return at the first length check the structure fails, so a short structure gives a short
 * listing. Names come from constant tables indexed by value or bit number and from a few lookup
 * functions. Nothing is kept between calls, and all output goes to the caller's TextSink.
 */
#include "tools/smbios_decode.h"
#include "refmodules/emu/text_values.h"
#include "tools/smbios_names.h"

#include <cstdio>
#include <cstring>

namespace tqvtool {
namespace {

using tqvemu::SmbiosStructure;

// A name per value of a field, from 0 up; dmidecode's text for an unnamed value (kUnnamedValue)
// past the end or for nulls.
struct Names {
    const char* const* items;
    size_t count;
};
// Taking the array by reference lets the compiler supply N, so the count follows the table when a
// name is added.
template <size_t N> constexpr Names NamesOf(const char* const (&items)[N]) {
    return {items, N};
}

// The bound is tested before the item is read. Chassis state 9 against a table of seven names
// gives kUnnamedValue, as does state 0, whose entry is null.
const char* NameOf(Names names, unsigned value) {
    return value < names.count && names.items[value] != nullptr ? names.items[value]
                                                                : kUnnamedValue;
}

// Each type's name in a structure's heading, and the short one chassis elements use.
struct TypeName {
    const char* name;
    const char* shortName;
};
// Indexed by type number, so the order is fixed and no entry may be left out: index 17 is the
// memory device and index 38 the IPMI device.
constexpr TypeName kTypeNames[] = {
    {"BIOS Information", "BIOS"},
    {"System Information", "System"},
    {"Base Board Information", "Base Board"},
    {"Chassis Information", "Chassis"},
    {"Processor Information", "Processor"},
    {"Memory Controller Information", "Memory Controller"},
    {"Memory Module Information", "Memory Module"},
    {"Cache Information", "Cache"},
    {"Port Connector Information", "Port Connector"},
    {"System Slot Information", "System Slots"},
    {"On Board Device Information", "On Board Devices"},
    {"OEM Strings", "OEM Strings"},
    {"System Configuration Options", "System Configuration Options"},
    {"BIOS Language Information", "BIOS Language"},
    {"Group Associations", "Group Associations"},
    {"System Event Log", "System Event Log"},
    {"Physical Memory Array", "Physical Memory Array"},
    {"Memory Device", "Memory Device"},
    {"32-bit Memory Error Information", "32-bit Memory Error"},
    {"Memory Array Mapped Address", "Memory Array Mapped Address"},
    {"Memory Device Mapped Address", "Memory Device Mapped Address"},
    {"Built-in Pointing Device", "Built-in Pointing Device"},
    {"Portable Battery", "Portable Battery"},
    {"System Reset", "System Reset"},
    {"Hardware Security", "Hardware Security"},
    {"System Power Controls", "System Power Controls"},
    {"Voltage Probe", "Voltage Probe"},
    {"Cooling Device", "Cooling Device"},
    {"Temperature Probe", "Temperature Probe"},
    {"Electrical Current Probe", "Electrical Current Probe"},
    {"Out-of-band Remote Access", "Out-of-band Remote Access"},
    {"Boot Integrity Services Entry Point", "Boot Integrity Services"},
    {"System Boot Information", "System Boot"},
    {"64-bit Memory Error Information", "64-bit Memory Error"},
    {"Management Device", "Management Device"},
    {"Management Device Component", "Management Device Component"},
    {"Management Device Threshold Data", "Management Device Threshold Data"},
    {"Memory Channel", "Memory Channel"},
    {"IPMI Device Information", "IPMI Device"},
    {"System Power Supply", "Power Supply"},
    {"Additional Information", "Additional Information"},
    {"Onboard Device", "Onboard Device"},
    {"Management Controller Host Interface", "Management Controller Host Interface"},
    {"TPM Device", "TPM Device"},
    {"Processor Additional Information", "Processor"},
    {"Firmware Inventory Information", "Firmware"},
    {"String Property", "String Property"},
};

// Value 0 has a name of its own, so the table has no leading null: 6 is "Power Switch".
constexpr const char* kWakeUpTypes[] = {"Reserved",     "Other",      "Unknown",
                                        "APM Timer",    "Modem Ring", "LAN Remote",
                                        "Power Switch", "PCI PME#",   "AC Power Restored"};

// Serves both the board's own type and the chassis elements that name a board. Here 1 is "Unknown"
// and 2 is "Other", the reverse of the chassis table below.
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

// Looked up with the low seven bits of the type byte; bit 7 is the lock flag and would push the
// index past the end.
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

// Shared by the boot-up, power supply and thermal states.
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

// Indexed by the low three bits of the status byte, so eight entries cover every index; 5 and 6
// are null and print as unnamed values.
constexpr const char* kProcessorStates[] = {
    "Unknown", "Enabled", "Disabled By User", "Disabled By BIOS", "Idle", nullptr,
    nullptr,   "Other"};

// Index 4, the SSIF entry, is the value kSsif tests for in DecodeIpmiDevice.
constexpr const char* kIpmiInterfaces[] = {"Unknown", "KCS (Keyboard Control Style)",
                                           "SMIC (Server Management Interface Chip)",
                                           "BT (Block Transfer)", "SSIF (SMBus System Interface)"};

// The index is a two-bit field, so it can be 3, which lies past the end and prints as
// kUnnamedValue.
constexpr const char* kRegisterSpacings[] = {"Successive Byte Boundaries", "32-bit Boundaries",
                                             "16-byte Boundaries"};

// Bit names of a flag field, from bit 0 up; null entries are not printed.
struct Bits {
    const char* const* names;
    size_t count;
};
// The Bits counterpart of NamesOf: the length comes from the array itself.
template <size_t N> constexpr Bits BitsOf(const char* const (&names)[N]) {
    return {names, N};
}

// The position is the bit number, so unnamed bits need a null to hold their place. The 32 entries
// match the 32-bit value given to FlagItems; a longer table would make it shift by 32 or more,
// which is undefined.
constexpr const char* kBiosCharacteristics[] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr, // bit 3, "not supported", stands alone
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
    "EDD is supported",
    "Japanese floppy for NEC 9800 1.2 MB is supported (int 13h)",
    "Japanese floppy for Toshiba 1.2 MB is supported (int 13h)",
    "5.25\"/360 kB floppy services are supported (int 13h)",
    "5.25\"/1.2 MB floppy services are supported (int 13h)",
    "3.5\"/720 kB floppy services are supported (int 13h)",
    "3.5\"/2.88 MB floppy services are supported (int 13h)",
    "Print screen service is supported (int 5h)",
    "8042 keyboard services are supported (int 9h)",
    "Serial services are supported (int 14h)",
    "Printer services are supported (int 17h)",
    "CGA/mono video services are supported (int 10h)",
    "NEC PC-98"};
constexpr const char* kBiosExtension1[] = {
    "ACPI is supported",           "USB legacy is supported",   "AGP is supported",
    "I2O boot is supported",       "LS-120 boot is supported",  "ATAPI Zip drive boot is supported",
    "IEEE 1394 boot is supported", "Smart battery is supported"};
// Seven names for an eight-bit field: bit 7 is passed over without a line.
constexpr const char* kBiosExtension2[] = {"BIOS boot specification is supported",
                                           "Function key-initiated network boot is supported",
                                           "Targeted content distribution is supported",
                                           "UEFI is supported",
                                           "System is a virtual machine",
                                           "Manufacturing mode is supported",
                                           "Manufacturing mode is enabled"};
// The five names cover the same bits as the 0x1F mask in DecodeBaseboard; a sixth name needs a
// wider mask there.
constexpr const char* kBoardFeatures[] = {
    "Board is a hosting board", "Board requires at least one daughter board", "Board is removable",
    "Board is replaceable", "Board is hot swappable"};
constexpr const char* kProcessorCharacteristics[] = {nullptr,
                                                     nullptr,
                                                     "64-bit capable",
                                                     "Multi-Core",
                                                     "Hardware Thread",
                                                     "Execute Protection",
                                                     "Enhanced Virtualization",
                                                     "Power/Performance Control",
                                                     "128-bit Capable",
                                                     "Arm64 SoC ID"};
// The nulls at 10, 20 and 30 match the bits PrintCpuidSignature masks out of EDX.
constexpr const char* kProcessorFlags[] = {"FPU (Floating-point unit on-chip)",
                                           "VME (Virtual mode extension)",
                                           "DE (Debugging extension)",
                                           "PSE (Page size extension)",
                                           "TSC (Time stamp counter)",
                                           "MSR (Model specific registers)",
                                           "PAE (Physical address extension)",
                                           "MCE (Machine check exception)",
                                           "CX8 (CMPXCHG8 instruction supported)",
                                           "APIC (On-chip APIC hardware supported)",
                                           nullptr,
                                           "SEP (Fast system call)",
                                           "MTRR (Memory type range registers)",
                                           "PGE (Page global enable)",
                                           "MCA (Machine check architecture)",
                                           "CMOV (Conditional move instruction supported)",
                                           "PAT (Page attribute table)",
                                           "PSE-36 (36-bit page size extension)",
                                           "PSN (Processor serial number present and enabled)",
                                           "CLFSH (CLFLUSH instruction supported)",
                                           nullptr,
                                           "DS (Debug store)",
                                           "ACPI (ACPI supported)",
                                           "MMX (MMX technology supported)",
                                           "FXSR (FXSAVE and FXSTOR instructions supported)",
                                           "SSE (Streaming SIMD extensions)",
                                           "SSE2 (Streaming SIMD extensions 2)",
                                           "SS (Self-snoop)",
                                           "HTT (Multi-threading)",
                                           "TM (Thermal monitor supported)",
                                           nullptr,
                                           "PBE (Pending break enabled)"};
// Printed by PrintBitNamesOnOneLine, which starts at bit 1, so entry 0 is a mere placeholder.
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

// Writes firmware text as dmidecode shows it: every byte below 0x20, 0x7F and above is a dot,
// so no table can move the cursor or recolour a terminal.
void WriteFirmwareText(const TextSink& out, const char* text, size_t length) {
    // Gathers output so that the sink is not called for each byte: a text of 600 bytes goes out as
    // 256, 256 and 88.
    char chunk[256];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        chunk[used++] = (c < 0x20 || c >= 0x7F) ? '.' : static_cast<char>(c);
        if (used == sizeof chunk) {
            out.write(out.context, chunk, used);
            used = 0;
        }
    }
    // Writes the remainder. For an empty text, or one whose length is a multiple of 256, this is a
    // write of zero bytes.
    out.write(out.context, chunk, used);
}

// Reads fields of one structure for printing; a field beyond the structure's length reads 0.
class Decoder {
public:
    // Keeps references, not copies: the structure and the sink must outlive the Decoder.
    Decoder(const SmbiosStructure& s, const TextSink& out) : s_(s), out_(out) {}

    size_t length() const { return s_.length; }
    // The whole field has to fit: Has(0x18, 2) is true from a length of 0x1A on.
    bool Has(size_t offset, size_t size = 1) const { return offset + size <= s_.length; }
    uint8_t Byte(size_t offset) const { return Has(offset) ? s_.bytes[offset] : 0; }
    // Put together byte by byte, low byte first, so neither host byte order nor alignment matters:
    // bytes 34 12 read as 0x1234. A word that is only half inside the structure reads 0, not its
    // low byte.
    uint16_t Word(size_t offset) const {
        return Has(offset, 2) ? static_cast<uint16_t>(s_.bytes[offset] | s_.bytes[offset + 1] << 8)
                              : 0;
    }
    // The four-byte check covers both Word calls, so the result cannot mix a real half with a zero
    // one.
    uint32_t Dword(size_t offset) const {
        return Has(offset, 4) ? static_cast<uint32_t>(Word(offset) |
                                                      static_cast<uint32_t>(Word(offset + 2)) << 16)
                              : 0;
    }

    // The structure's string n as printed: "Not Specified" for 0, "<BAD INDEX>" past the last.
    void StringValue(uint8_t number) const {
        // SMBIOS numbers strings from 1, so 0 means "no string" and is answered before any lookup.
        if (number == 0) {
            PrintText(out_, "Not Specified");
            return;
        }
        const char* text = tqvemu::SmbiosString(s_, number);
        if (text == nullptr) {
            PrintText(out_, "<BAD INDEX>");
            return;
        }
        WriteFirmwareText(out_, text, std::strlen(text));
    }
    // "\tLabel: string"
    void String(const char* label, size_t offset) const {
        // The offset is that of the byte holding the string's number, not of the text. A byte
        // beyond the structure reads 0 and therefore prints "Not Specified".
        Print(out_, "\t%s: ", label);
        StringValue(Byte(offset));
        PrintText(out_, "\n");
    }
    // The structure's string n, or "Not Specified" / "<BAD INDEX>", for comparisons.
    const char* StringOrMarker(uint8_t number) const {
        // Returns the firmware's bytes unfiltered, so the result is for matching and not for
        // printing. It is never null, which lets callers hand it straight to strstr and strncmp.
        if (number == 0) {
            return "Not Specified";
        }
        const char* text = tqvemu::SmbiosString(s_, number);
        return text != nullptr ? text : "<BAD INDEX>";
    }
    void Named(const char* label, uint8_t value, Names names) const {
        Print(out_, "\t%s: %s\n", label, NameOf(names, value));
    }
    // Prints text as it stands, without replacing control bytes. Strings out of the table
    // therefore go through String or StringValue instead.
    void Text(const char* label, const char* text) const { Print(out_, "\t%s: %s\n", label, text); }
    // The names of the set bits, one a line.
    void FlagItems(uint32_t value, Bits bits) const {
        // Bits past the end of the names, and bits with a null name, are passed over silently. The
        // table may hold at most 32 names, the width of value.
        for (size_t i = 0; i < bits.count; ++i) {
            if ((value >> i & 1) != 0 && bits.names[i] != nullptr) {
                Print(out_, "\t\t%s\n", bits.names[i]);
            }
        }
    }
    const TextSink& out() const { return out_; }
    const SmbiosStructure& structure() const { return s_; }

private:
    const SmbiosStructure& s_;
    const TextSink& out_;
};

// A size in the unit dmidecode picks: the highest non-zero group of ten bits, or the one below
// it with both together when the lower group is not zero. value counts units of 1024^shift bytes.
void PrintMemorySize(const Decoder& d, const char* label, uint64_t value, unsigned shift) {
    static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB",
                                             "PB",    "EB", "ZB", "YB"};
    // Seven groups of ten bits reach past bit 63, so no part of the value is dropped.
    unsigned groups[7];
    for (unsigned i = 0; i < 7; ++i) {
        groups[i] = static_cast<unsigned>((value >> (10 * i)) & 0x3FF);
    }
    unsigned i = 6;
    // Stops at group 0 even when that is empty, so a value of 0 prints as "0" with the smallest
    // unit.
    while (i > 0 && groups[i] == 0) {
        --i;
    }
    uint64_t shown = groups[i];
    // Keeps a size exact across two groups. 1536 kB splits into 1 and 512 and prints as "1536 kB";
    // 1024 kB splits into 1 and 0 and prints as "1 MB". Anything in still lower groups is not
    // shown.
    if (i > 0 && groups[i - 1] != 0) {
        --i;
        shown = groups[i] + (static_cast<uint64_t>(groups[i + 1]) << 10);
    }
    // i is at most 6 and the callers pass a shift of 0 or 1, so the index stays within the nine
    // units.
    Print(d.out(), "\t%s: %llu %s\n", label, static_cast<unsigned long long>(shown),
          kUnits[i + shift]);
}

// The byte at 0x09 counts 64 kB blocks less one, and 0xFF sends the reader to the extended field.
void PrintRomSize(const Decoder& d) {
    const uint8_t size = d.Byte(0x09);
    if (size != 0xFF) {
        // Shifting by 6 turns blocks into kB: 0x0F is 16 blocks, 1024 kB, printed as "1 MB". The
        // addition is done in 64 bits to match PrintMemorySize.
        PrintMemorySize(d, "ROM Size", (size + 1ull) << 6, 1);
        return;
    }
    // Without the extended field the size reads as 16 MB, as dmidecode assumes.
    static constexpr const char* kUnits[] = {"MB", "GB", kUnnamedValue, kUnnamedValue};
    const uint16_t extended = d.Has(0x18, 2) ? d.Word(0x18) : 16;
    // The top two bits pick the unit and the other fourteen hold the number: 0x4010 prints as "16
    // GB". Two bits cannot index past the four units.
    Print(d.out(), "\tROM Size: %u %s\n", extended & 0x3FFFu, kUnits[extended >> 14]);
}

// The fields up to 0x11 are needed for any output. After that each extension byte and the pair of
// revisions has its own length check, so older tables stop where their data ends.
void DecodeBios(const Decoder& d) {
    if (d.length() < 0x12) {
        return;
    }
    d.String("Vendor", 0x04);
    d.String("Version", 0x05);
    d.String("Release Date", 0x08);
    // UEFI firmware has no real-mode segment: no address and no runtime size.
    if (d.Word(0x06) != 0) {
        // The BIOS runs from its segment to the 1 MB mark, and a segment unit is 16 bytes. Segment
        // 0xE000 gives 0x2000 << 4, or 128 kB, with the address printed as 0xE0000.
        const uint32_t runtime = (0x10000u - d.Word(0x06)) << 4;
        Print(d.out(), "\tAddress: 0x%04X0\n", d.Word(0x06));
        // Shown in kB only when nothing would be lost: segment 0xE05B gives 0x1FA50, which prints
        // as 129616 bytes.
        if ((runtime & 0x3FF) != 0) {
            Print(d.out(), "\tRuntime Size: %u bytes\n", static_cast<unsigned>(runtime));
        } else {
            Print(d.out(), "\tRuntime Size: %u kB\n", static_cast<unsigned>(runtime >> 10));
        }
    }
    PrintRomSize(d);
    PrintText(d.out(), "\tCharacteristics:\n");
    const uint32_t characteristics = d.Dword(0x0A);
    // When this bit is set the other bits say nothing, so it replaces the list. The extension
    // bytes further down are still printed.
    if ((characteristics & (1u << 3)) != 0) {
        PrintText(d.out(), "\t\tBIOS characteristics not supported\n");
    } else {
        d.FlagItems(characteristics, BitsOf(kBiosCharacteristics));
    }
    if (d.length() < 0x13) {
        return;
    }
    d.FlagItems(d.Byte(0x12), BitsOf(kBiosExtension1));
    if (d.length() < 0x14) {
        return;
    }
    d.FlagItems(d.Byte(0x13), BitsOf(kBiosExtension2));
    if (d.length() < 0x18) {
        return;
    }
    // 0xFF in either half marks the number as absent, so the pair is printed only when both halves
    // are real.
    if (d.Byte(0x14) != 0xFF && d.Byte(0x15) != 0xFF) {
        Print(d.out(), "\tBIOS Revision: %u.%u\n", d.Byte(0x14), d.Byte(0x15));
    }
    if (d.Byte(0x16) != 0xFF && d.Byte(0x17) != 0xFF) {
        Print(d.out(), "\tFirmware Revision: %u.%u\n", d.Byte(0x16), d.Byte(0x17));
    }
}

// The four strings a system and a base board both open with, at the same offsets.
void PrintProductStrings(const Decoder& d) {
    d.String("Manufacturer", 0x04);
    d.String("Product Name", 0x05);
    d.String("Version", 0x06);
    d.String("Serial Number", 0x07);
}

// Reads the 16 bytes at 0x08 directly, without the Decoder's bounds check. The caller must have
// made sure that the structure reaches at least 0x18.
void DecodeUuid(const Decoder& d, bool littleEndian) {
    const uint8_t* bytes = d.structure().bytes + 0x08;
    // With a value that is all ones or all zeros, the first byte is enough to tell the two apart.
    if (!tqvemu::SmbiosUuidPresent(bytes)) {
        // All ones: there is none; all zeros: there is one, not yet set.
        d.Text("UUID", bytes[0] == 0xFF ? "Not Present" : "Not Settable");
        return;
    }
    // Room for 36 characters, 32 digits and four hyphens, and the terminator.
    char text[37];
    tqvemu::SmbiosUuidText(bytes, littleEndian, text);
    d.Text("UUID", text);
}

void DecodeSystem(const Decoder& d, bool uuidLittleEndian) {
    if (d.length() < 0x08) {
        return;
    }
    PrintProductStrings(d);
    // The UUID ends at 0x17 and the wake-up type sits at 0x18, so this one check covers both and
    // meets what DecodeUuid needs.
    if (d.length() < 0x19) {
        return;
    }
    DecodeUuid(d, uuidLittleEndian);
    d.Named("Wake-up Type", d.Byte(0x18), NamesOf(kWakeUpTypes));
    if (d.length() < 0x1B) {
        return;
    }
    d.String("SKU Number", 0x19);
    d.String("Family", 0x1A);
}

void DecodeBaseboard(const Decoder& d) {
    if (d.length() < 0x08) {
        return;
    }
    PrintProductStrings(d);
    if (d.length() < 0x09) {
        return;
    }
    d.String("Asset Tag", 0x08);
    if (d.length() < 0x0A) {
        return;
    }
    // The mask holds the five named bits, so a byte with nothing but higher bits prints "None" and
    // not an empty list.
    if ((d.Byte(0x09) & 0x1F) == 0) {
        d.Text("Features", "None");
    } else {
        PrintText(d.out(), "\tFeatures:\n");
        d.FlagItems(d.Byte(0x09), BitsOf(kBoardFeatures));
    }
    if (d.length() < 0x0E) {
        return;
    }
    d.String("Location In Chassis", 0x0A);
    Print(d.out(), "\tChassis Handle: 0x%04X\n", d.Word(0x0B));
    d.Named("Type", d.Byte(0x0D), NamesOf(kBoardTypes));
    // Read before the length is known to reach it, which is harmless because Byte gives 0 beyond
    // the end. The check that follows returns if the count itself is missing.
    const size_t count = d.Byte(0x0E);
    // Each handle is a word, so two of them need 0x13 bytes. If the list is cut short, neither the
    // count nor any handle is printed.
    if (d.length() < 0x0F || d.length() < 0x0F + 2 * count) {
        return;
    }
    Print(d.out(), "\tContained Object Handles: %u\n", static_cast<unsigned>(count));
    for (size_t i = 0; i < count; ++i) {
        Print(d.out(), "\t\t0x%04X\n", d.Word(0x0F + 2 * i));
    }
}

// The short structure names chassis elements use.
const char* ElementTypeName(uint8_t type) {
    // Types past the table get kUnnamedValue here, with none of the special names that
    // SmbiosTypeName gives to 126, 127 and the OEM range.
    return type < sizeof kTypeNames / sizeof kTypeNames[0] ? kTypeNames[type].shortName
                                                           : kUnnamedValue;
}

// Prints count records that start at 0x15. DecodeChassis has already checked that all of them lie
// within the structure.
void PrintChassisElements(const Decoder& d, size_t count, size_t recordLength) {
    Print(d.out(), "\tContained Elements: %u\n", static_cast<unsigned>(count));
    // A record needs a type, a minimum and a maximum byte. With shorter records the count line
    // stands alone.
    if (recordLength < 3) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // Steps by the length the table states, so records with extra bytes after the first three
        // are still read correctly.
        const size_t at = 0x15 + i * recordLength;
        const uint8_t type = d.Byte(at);
        // Bit 7 chooses the meaning of the other seven: 0x84 is structure type 4, "Processor",
        // while 0x0A is board type 10, "Motherboard".
        const char* name = (type & 0x80) != 0 ? ElementTypeName(type & 0x7F)
                                              : NameOf(NamesOf(kBoardTypes), type & 0x7F);
        // Equal minimum and maximum print once, as "(2)"; otherwise the range is shown, as
        // "(1-4)".
        if (d.Byte(at + 1) == d.Byte(at + 2)) {
            Print(d.out(), "\t\t%s (%u)\n", name, d.Byte(at + 1));
        } else {
            Print(d.out(), "\t\t%s (%u-%u)\n", name, d.Byte(at + 1), d.Byte(at + 2));
        }
    }
}

// The unit is appended directly after the number, so it must bring its own leading space, as " U"
// does; an empty string gives a bare number.
void PrintCountOrUnspecified(const Decoder& d, const char* label, uint8_t value, const char* unit) {
    if (value == 0) {
        d.Text(label, "Unspecified");
    } else {
        Print(d.out(), "\t%s: %u%s\n", label, value, unit);
    }
}

void DecodeChassis(const Decoder& d) {
    if (d.length() < 0x09) {
        return;
    }
    d.String("Manufacturer", 0x04);
    // One byte holds two facts: 0x83 is a "Desktop" (3) with its lock present (bit 7).
    d.Named("Type", d.Byte(0x05) & 0x7F, NamesOf(kChassisTypes));
    d.Text("Lock", (d.Byte(0x05) & 0x80) != 0 ? "Present" : "Not Present");
    d.String("Version", 0x06);
    d.String("Serial Number", 0x07);
    d.String("Asset Tag", 0x08);
    if (d.length() < 0x0D) {
        return;
    }
    d.Named("Boot-up State", d.Byte(0x09), NamesOf(kChassisStates));
    d.Named("Power Supply State", d.Byte(0x0A), NamesOf(kChassisStates));
    d.Named("Thermal State", d.Byte(0x0B), NamesOf(kChassisStates));
    d.Named("Security Status", d.Byte(0x0C), NamesOf(kSecurityStates));
    if (d.length() < 0x11) {
        return;
    }
    Print(d.out(), "\tOEM Information: 0x%08X\n", static_cast<unsigned>(d.Dword(0x0D)));
    if (d.length() < 0x13) {
        return;
    }
    PrintCountOrUnspecified(d, "Height", d.Byte(0x11), " U");
    PrintCountOrUnspecified(d, "Number Of Power Cords", d.Byte(0x12), "");
    const size_t count = d.Byte(0x13);
    const size_t recordLength = d.Byte(0x14);
    // Both the count and the record length come from the table, so their product is checked
    // against the structure before any record is read.
    if (d.length() < 0x15 || d.length() < 0x15 + count * recordLength) {
        return;
    }
    PrintChassisElements(d, count, recordLength);
    // The SKU number follows the records, so its place moves with them. Two records of three bytes
    // put it at 0x1B, which takes a length of 0x1C.
    if (d.length() < 0x16 + count * recordLength) {
        return;
    }
    d.String("SKU Number", 0x15 + count * recordLength);
}

// 0xFE in the family byte means that the real family is the word at 0x28. If the structure is too
// short to hold that word, 0xFE itself is returned.
unsigned ProcessorFamily(const Decoder& d) {
    return d.Byte(0x06) == 0xFE && d.length() >= 0x2A ? d.Word(0x28) : d.Byte(0x06);
}

bool Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}
bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
// Folds ASCII letters only, so the result does not depend on the locale. A text shorter than the
// prefix fails at its terminator, before anything behind it is read.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(*text) != lower(*prefix)) {
            return false;
        }
    }
    return true;
}
// Accepts the maker's name anywhere in its exact case, or at the start in any case: "GenuineIntel"
// passes the first test and "INTEL CORP" the second.
bool MadeBy(const char* manufacturer, const char* maker) {
    return Contains(manufacturer, maker) || StartsWithIgnoringCase(manufacturer, maker);
}

// Settles the two codes whose meaning depends on more than their number, then leaves the rest to
// ProcessorFamilyName. An absent manufacturer arrives as the text "Not Specified" and matches
// neither maker.
const char* ProcessorFamilyText(const Decoder& d, unsigned version) {
    const char* manufacturer = d.StringOrMarker(d.Byte(0x07));
    // 0x30 meant Pentium Pro in SMBIOS 2.0 only; 0xBE is claimed by two makers.
    if (version == 0x0200 && d.Byte(0x06) == 0x30 && MadeBy(manufacturer, "Intel")) {
        return "Pentium Pro";
    }
    const unsigned family = ProcessorFamily(d);
    if (family == 0xBE) {
        if (MadeBy(manufacturer, "Intel")) {
            return "Core 2";
        }
        if (MadeBy(manufacturer, "AMD")) {
            return "K7";
        }
        // Neither maker was recognised, so both readings are given instead of a guess.
        return "Core 2 or K7";
    }
    return ProcessorFamilyName(family);
}

// None means that the identifier is printed as bytes alone, with no signature or flags.
enum class Signature : uint8_t { None, Intel, Amd };

// Both ends of a range belong to it, so a single family is written as a pair of equal numbers,
// like {0xB5, 0xB5}.
bool InRanges(unsigned value, const unsigned (*ranges)[2], size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (value >= ranges[i][0] && value <= ranges[i][1]) {
            return true;
        }
    }
    return false;
}

// Which CPUID layout the family's processor identifier has.
Signature X86Signature(const Decoder& d, unsigned family) {
    static constexpr unsigned kIntel[][2] = {{0x0B, 0x15}, {0x28, 0x2F}, {0xA1, 0xB3},
                                             {0xB5, 0xB5}, {0xB9, 0xC7}, {0xCD, 0xCF},
                                             {0xD2, 0xDB}, {0xDD, 0xE0}};
    static constexpr unsigned kAmd[][2] = {{0x18, 0x1D}, {0x1F, 0x1F}, {0x38, 0x3F}, {0x46, 0x4F},
                                           {0x66, 0x6B}, {0x83, 0x8F}, {0xB6, 0xB7}, {0xE4, 0xEF}};
    if (InRanges(family, kIntel, sizeof kIntel / sizeof kIntel[0])) {
        return Signature::Intel;
    }
    if (InRanges(family, kAmd, sizeof kAmd / sizeof kAmd[0])) {
        return Signature::Amd;
    }
    // Any other family outside the ranges has no known CPUID layout. Only codes 1 and 2 go on to
    // the version string.
    if (family != 0x01 && family != 0x02) {
        return Signature::None;
    }
    // "Other" and "Unknown" processors known by their version string to have CPUID.
    const char* version = d.StringOrMarker(d.Byte(0x10));
    // The first three are prefixes, so any model that follows them matches; the last must be the
    // entire string.
    if (StartsWith(version, "Pentium III MMX") || StartsWith(version, "Intel(R) Core(TM)2") ||
        StartsWith(version, "Intel(R) Pentium(R)") ||
        std::strcmp(version, "Genuine Intel(R) CPU U1400") == 0) {
        return Signature::Intel;
    }
    if (StartsWith(version, "AMD Athlon(TM)") || StartsWith(version, "AMD Opteron(tm)") ||
        StartsWith(version, "Dual-Core AMD Opteron(tm)")) {
        return Signature::Amd;
    }
    return Signature::None;
}

// The caller passes Intel or Amd. Every value other than Intel takes the AMD layout, so None must
// be filtered out beforehand.
void PrintCpuidSignature(const Decoder& d, Signature signature, uint32_t eax, uint32_t edx) {
    // The extended fields are added whatever the base family is. EAX 0x000906EA gives type 0,
    // family 6, model 0x9E, printed as 158, and stepping 10.
    if (signature == Signature::Intel) {
        Print(d.out(), "\tSignature: Type %u, Family %u, Model %u, Stepping %u\n",
              (eax >> 12) & 0x3, ((eax >> 20) & 0xFF) + ((eax >> 8) & 0x0F),
              ((eax >> 12) & 0xF0) + ((eax >> 4) & 0x0F), eax & 0xF);
    } else {
        // The extended fields count only when the base family is 0xF. EAX 0x00800F12 gives family
        // 15 + 8 = 23, model 1, stepping 2.
        const unsigned base = (eax >> 8) & 0xF;
        Print(d.out(), "\tSignature: Family %u, Model %u, Stepping %u\n",
              base + (base == 0xF ? (eax >> 20) & 0xFF : 0),
              ((eax >> 4) & 0xF) | (base == 0xF ? (eax >> 12) & 0xF0 : 0), eax & 0xF);
    }
    // Done before the test for zero, so that a value with nothing but reserved bits prints "None"
    // and not an empty list.
    edx &= 0xBFEFFBFFu; // bits 10, 20 and 30 are reserved
    if (edx == 0) {
        d.Text("Flags", "None");
        return;
    }
    PrintText(d.out(), "\tFlags:\n");
    d.FlagItems(edx, BitsOf(kProcessorFlags));
}

// Prints the raw identifier and then, depending on the family, decodes the same bytes as an old DX
// value, an ARM identification register or a CPUID EAX and EDX pair. The eight bytes are read
// directly, relying on the 0x1A length check in DecodeProcessor.
void PrintProcessorId(const Decoder& d) {
    const uint8_t* id = d.structure().bytes + 0x08;
    Print(d.out(), "\tID: %02X %02X %02X %02X %02X %02X %02X %02X\n", id[0], id[1], id[2], id[3],
          id[4], id[5], id[6], id[7]);
    const unsigned family = ProcessorFamily(d);
    const uint16_t dx = d.Word(0x08);
    // This family has no CPUID; the word is split into four fields of four bits each.
    if (family == 0x05) {
        Print(d.out(), "\tSignature: Type %u, Family %u, Major Stepping %u, Minor Stepping %u\n",
              dx >> 12, (dx >> 8) & 0xFu, (dx >> 4) & 0xFu, dx & 0xFu);
        return;
    }
    if (family == 0x06) {
        // Only some 80486 models have CPUID.
        const bool cpuid = (dx & 0x0F00) == 0x0400 &&
                           ((dx & 0x00F0) == 0x0040 || (dx & 0x00F0) >= 0x0070) &&
                           (dx & 0x000F) >= 0x0003;
        // The test above wants family 4, model 4 or 7 and up, and stepping 3 or more. 0x0480 fails
        // on its stepping and is printed from DX alone; 0x0483 passes and gets the full signature
        // with flags.
        if (!cpuid) {
            Print(d.out(), "\tSignature: Type %u, Family %u, Model %u, Stepping %u\n",
                  (dx >> 12) & 0x3u, (dx >> 8) & 0xFu, (dx >> 4) & 0xFu, dx & 0xFu);
            return;
        }
        PrintCpuidSignature(d, Signature::Intel, d.Dword(0x08), d.Dword(0x0C));
        return;
    }
    if ((family >= 0x100 && family <= 0x101) || (family >= 0x118 && family <= 0x119)) {
        // Before SMBIOS 3.1 the field was not defined for ARM; all zeros say nothing.
        const uint32_t midr = d.Dword(0x08);
        // 0x410FD083 splits into implementor 0x41, variant 0, architecture 15, part 0xd08 and
        // revision 3.
        if (midr != 0) {
            Print(d.out(),
                  "\tSignature: Implementor 0x%02x, Variant 0x%x, Architecture %u, Part 0x%03x, "
                  "Revision %u\n",
                  midr >> 24, (midr >> 20) & 0xFu, (midr >> 16) & 0xFu, (midr >> 4) & 0xFFFu,
                  midr & 0xFu);
        }
        return;
    }
    // Whatever remains is either x86 with a CPUID identifier or a family whose bytes are not
    // interpreted.
    const Signature signature = X86Signature(d, family);
    if (signature != Signature::None) {
        PrintCpuidSignature(d, signature, d.Dword(0x08), d.Dword(0x0C));
    }
}

// Bit 7 selects between two encodings: a voltage in tenths, or a set of three legacy voltages.
void PrintProcessorVoltage(const Decoder& d, uint8_t code) {
    if ((code & 0x80) != 0) {
        // 0x8C holds 12 tenths and prints as "1.2 V". Splitting by division avoids floating point.
        const unsigned tenths = code & 0x7Fu;
        Print(d.out(), "\tVoltage: %u.%u V\n", tenths / 10, tenths % 10);
        return;
    }
    // In the legacy form only the low three bits name a voltage, so with none of them set nothing
    // is known.
    if ((code & 0x07) == 0) {
        d.Text("Voltage", "Unknown");
        return;
    }
    static constexpr const char* kLegacy[] = {"5.0 V", "3.3 V", "2.9 V"};
    PrintText(d.out(), "\tVoltage:");
    const char* separator = " ";
    // More than one bit may be set: code 0x03 prints "5.0 V 3.3 V" on one line.
    for (unsigned i = 0; i < 3; ++i) {
        if ((code >> i & 1) != 0) {
            Print(d.out(), "%s%s", separator, kLegacy[i]);
        }
    }
    PrintText(d.out(), "\n");
}

// The word is taken as MHz unchanged, and 0 stands for a speed the firmware does not know.
void PrintFrequency(const Decoder& d, const char* label, uint16_t mhz) {
    if (mhz == 0) {
        d.Text(label, "Unknown");
    } else {
        Print(d.out(), "\t%s: %u MHz\n", label, mhz);
    }
}

// The meaning of 0xFFFF depends on the SMBIOS version: before 2.3 it says that there is no such
// cache, from 2.3 on that no handle is given.
void PrintCacheHandle(const Decoder& d, const char* label, uint16_t handle, const char* level,
                      unsigned version) {
    if (handle != 0xFFFF) {
        Print(d.out(), "\t%s: 0x%04X\n", label, handle);
    } else if (version >= 0x0203) {
        d.Text(label, "Not Provided");
    } else {
        Print(d.out(), "\t%s: No %s Cache\n", label, level);
    }
}

// A count byte; 0 is unknown and left out, 0xFF says "see the word" where there is one.
void PrintCount(const Decoder& d, const char* label, size_t byteOffset, size_t wordOffset) {
    const uint8_t value = d.Byte(byteOffset);
    if (value == 0) {
        return;
    }
    // The word is used only if the structure contains all of it. For the core count at 0x2A that
    // takes a length of 0x2C; in a shorter structure the byte prints as 255.
    const bool wide = value == 0xFF && d.length() >= wordOffset + 2;
    Print(d.out(), "\t%s: %u\n", label, wide ? d.Word(wordOffset) : value);
}

// version is the major number in the high byte and the minor in the low one. It affects the family
// name and the wording for missing cache handles.
void DecodeProcessor(const Decoder& d, unsigned version) {
    if (d.length() < 0x1A) {
        return;
    }
    d.String("Socket Designation", 0x04);
    d.Named("Type", d.Byte(0x05), NamesOf(kProcessorTypes));
    d.Text("Family", ProcessorFamilyText(d, version));
    d.String("Manufacturer", 0x07);
    PrintProcessorId(d);
    d.String("Version", 0x10);
    PrintProcessorVoltage(d, d.Byte(0x11));
    PrintFrequency(d, "External Clock", d.Word(0x12));
    PrintFrequency(d, "Max Speed", d.Word(0x14));
    PrintFrequency(d, "Current Speed", d.Word(0x16));
    const uint8_t status = d.Byte(0x18);
    // Bit 6 says whether the socket is filled. The low three bits are the processor's state and
    // are shown only then: 0x41 prints "Populated, Enabled".
    if ((status & 0x40) == 0) {
        d.Text("Status", "Unpopulated");
    } else {
        Print(d.out(), "\tStatus: Populated, %s\n", NameOf(NamesOf(kProcessorStates), status & 7u));
    }
    d.Text("Upgrade", ProcessorUpgradeName(d.Byte(0x19)));
    if (d.length() < 0x20) {
        return;
    }
    PrintCacheHandle(d, "L1 Cache Handle", d.Word(0x1A), "L1", version);
    PrintCacheHandle(d, "L2 Cache Handle", d.Word(0x1C), "L2", version);
    PrintCacheHandle(d, "L3 Cache Handle", d.Word(0x1E), "L3", version);
    if (d.length() < 0x23) {
        return;
    }
    d.String("Serial Number", 0x20);
    d.String("Asset Tag", 0x21);
    d.String("Part Number", 0x22);
    // Nothing from 0x23 to 0x27 is printed unless all of it is there: the three count bytes and
    // the characteristics word.
    if (d.length() < 0x28) {
        return;
    }
    PrintCount(d, "Core Count", 0x23, 0x2A);
    PrintCount(d, "Core Enabled", 0x24, 0x2C);
    PrintCount(d, "Thread Count", 0x25, 0x2E);
    const uint16_t characteristics = d.Word(0x26);
    if ((characteristics & 0x00FC) == 0) {
        d.Text("Characteristics", "None");
    } else {
        PrintText(d.out(), "\tCharacteristics:\n");
        d.FlagItems(characteristics, BitsOf(kProcessorCharacteristics));
    }
}

// 0 and 0xFFFF both print as unknown, so neither can appear as a width.
void PrintWidth(const Decoder& d, const char* label, uint16_t bits) {
    if (bits == 0xFFFF || bits == 0) {
        d.Text(label, "Unknown");
    } else {
        Print(d.out(), "\t%s: %u bits\n", label, bits);
    }
}

// The size word at 0x0C has several special values, tested before it is read as a number.
void PrintDeviceSize(const Decoder& d) {
    const uint16_t size = d.Word(0x0C);
    // 0x7FFF points to the extended size, but only where the structure holds it. Otherwise it is
    // read as a plain 32767 MB.
    if (size == 0x7FFF && d.length() >= 0x20) {
        // The extended size in MB, shown in the largest unit that keeps it whole.
        const uint32_t megabytes = d.Dword(0x1C) & 0x7FFFFFFFu;
        // 32768 MB has its low ten bits clear and prints as "32 GB". 1572864 MB is one and a half
        // TB, so it stays in GB as 1536.
        if ((megabytes & 0x3FF) != 0) {
            Print(d.out(), "\tSize: %u MB\n", static_cast<unsigned>(megabytes));
        } else if ((megabytes & 0xFFC00) != 0) {
            Print(d.out(), "\tSize: %u GB\n", static_cast<unsigned>(megabytes >> 10));
        } else {
            Print(d.out(), "\tSize: %u TB\n", static_cast<unsigned>(megabytes >> 20));
        }
        return;
    }
    if (size == 0) {
        // This and 0xFFFF have to be caught before the unit bit is looked at; 0xFFFF has bit 15
        // set and would otherwise print as a size in kB.
        d.Text("Size", "No Module Installed");
    } else if (size == 0xFFFF) {
        d.Text("Size", "Unknown");
    } else {
        // Bit 15 set: kB, else MB.
        const uint64_t kilobytes = (size & 0x8000) != 0 ? size & 0x7FFFu : (size & 0x7FFFull) << 10;
        // Both units have been brought to kB, hence the shift of 1. 0x4000 is 16384 MB, or
        // 16777216 kB, and prints as "16 GB".
        PrintMemorySize(d, "Size", kilobytes, 1);
    }
}

// The names of the set bits from bit 1 up on one line, "None" when none is set (bit 0 is
// reserved); with only unnamed bits set, the label alone, as dmidecode has it.
void PrintBitNamesOnOneLine(const Decoder& d, const char* label, uint16_t value, Bits bits) {
    // Bit 0 is masked out, so a value of 1 also prints "None".
    if ((value & 0xFFFE) == 0) {
        d.Text(label, "None");
        return;
    }
    Print(d.out(), "\t%s: ", label);
    // Empty for the first name because the label already ends in a space. 0x2080 prints
    // "Synchronous Registered (Buffered)".
    const char* separator = "";
    for (size_t i = 1; i < bits.count; ++i) {
        if ((value >> i & 1) != 0 && bits.names[i] != nullptr) {
            Print(d.out(), "%s%s", separator, bits.names[i]);
            separator = " ";
        }
    }
    PrintText(d.out(), "\n");
}

// 0xFFFF in the word means that the speed is in the extended field. Callers pass 0 when the
// structure has no such field, and the result is then "Unknown".
void PrintTransferSpeed(const Decoder& d, const char* label, uint16_t speed, uint32_t extended) {
    if (speed == 0xFFFF && extended != 0) {
        Print(d.out(), "\t%s: %u MT/s\n", label, static_cast<unsigned>(extended));
    } else if (speed == 0 || speed == 0xFFFF) {
        d.Text(label, "Unknown");
    } else {
        Print(d.out(), "\t%s: %u MT/s\n", label, speed);
    }
}

// Millivolts as volts with the digits that are not zero (at least one after the point).
void PrintMemoryVoltage(const Decoder& d, const char* label, uint16_t millivolts) {
    if (millivolts == 0) {
        d.Text(label, "Unknown");
        return;
    }
    char fraction[4];
    // Padded to three digits so that the zeros after the point survive: 1050 mV gives "050", not
    // "50".
    std::snprintf(fraction, sizeof fraction, "%03u", millivolts % 1000u);
    size_t digits = 3;
    // Trims zeros from the right but leaves one digit: 1200 prints as "1.2 V", 1350 as "1.35 V"
    // and 5000 as "5.0 V".
    while (digits > 1 && fraction[digits - 1] == '0') {
        --digits;
    }
    Print(d.out(), "\t%s: %u.%.*s V\n", label, millivolts / 1000u, static_cast<int>(digits),
          fraction);
}

// A JEDEC manufacturer: the bank is the count of continuation codes (7 bits with parity) plus 1.
void PrintManufacturerId(const Decoder& d, const char* label, uint16_t id) {
    if (id == 0) {
        d.Text(label, "Unknown");
    } else {
        // 0x2C80 has 0x80 in its low byte. Without the parity bit that is no continuation code, so
        // it prints as bank 1, hex 0x2C.
        Print(d.out(), "\t%s: Bank %u, Hex 0x%02X\n", label, (id & 0x7Fu) + 1, id >> 8);
    }
}

void PrintProductId(const Decoder& d, const char* label, uint16_t id) {
    if (id == 0) {
        d.Text(label, "Unknown");
    } else {
        Print(d.out(), "\t%s: 0x%04X\n", label, id);
    }
}

void PrintRegionSize(const Decoder& d, const char* label, size_t offset) {
    // Joins two little-endian halves. The widening casts come before the shift, since shifting a
    // 32-bit value by 32 is undefined.
    const uint64_t bytes =
        static_cast<uint64_t>(d.Dword(offset)) | static_cast<uint64_t>(d.Dword(offset + 4)) << 32;
    // All ones means unknown and 0 means that the module has no such region. Any other value is a
    // count of bytes, hence the shift of 0 below.
    if (bytes == ~0ull) {
        d.Text(label, "Unknown");
    } else if (bytes == 0) {
        d.Text(label, "None");
    } else {
        PrintMemorySize(d, label, bytes, 0);
    }
}

// The fields of SMBIOS 3.2: technology, operating modes, firmware, module and controller
// identifiers, and the sizes of the regions.
void DecodeMemoryTechnology(const Decoder& d) {
    // The identifiers end at 0x33, so they are printed together or not at all. The sizes that
    // follow are checked one by one.
    if (d.length() < 0x34) {
        return;
    }
    static constexpr const char* kTechnologies[] = {
        nullptr,    "Other",    "Unknown",  "DRAM",
        "NVDIMM-N", "NVDIMM-F", "NVDIMM-P", "Intel Optane DC persistent memory"};
    static constexpr const char* kModes[] = {nullptr,
                                             "Other",
                                             "Unknown",
                                             "Volatile memory",
                                             "Byte-accessible persistent memory",
                                             "Block-accessible persistent memory"};
    d.Named("Memory Technology", d.Byte(0x28), NamesOf(kTechnologies));
    PrintBitNamesOnOneLine(d, "Memory Operating Mode Capability", d.Word(0x29), BitsOf(kModes));
    d.String("Firmware Version", 0x2B);
    PrintManufacturerId(d, "Module Manufacturer ID", d.Word(0x2C));
    PrintProductId(d, "Module Product ID", d.Word(0x2E));
    PrintManufacturerId(d, "Memory Subsystem Controller Manufacturer ID", d.Word(0x30));
    PrintProductId(d, "Memory Subsystem Controller Product ID", d.Word(0x32));
    // Kept in rising offset order, because the loop below returns at the first entry that does not
    // fit.
    static constexpr struct {
        const char* label;
        size_t offset;
    } kRegions[] = {{"Non-Volatile Size", 0x34},
                    {"Volatile Size", 0x3C},
                    {"Cache Size", 0x44},
                    {"Logical Size", 0x4C}};
    for (const auto& region : kRegions) {
        // Each size takes eight bytes: the first, at 0x34, needs a length of 0x3C.
        if (d.length() < region.offset + 8) {
            return;
        }
        PrintRegionSize(d, region.label, region.offset);
    }
}

// Structures shorter than 0x15 print nothing. An empty slot ends after the type detail, and newer
// tables add speeds, strings, voltages and the technology fields as far as they reach.
void DecodeMemoryDevice(const Decoder& d) {
    if (d.length() < 0x15) {
        return;
    }
    Print(d.out(), "\tArray Handle: 0x%04X\n", d.Word(0x04));
    // Two values are not handles: 0xFFFE says that no error information is provided and 0xFFFF
    // that no error was found.
    const uint16_t errorHandle = d.Word(0x06);
    if (errorHandle == 0xFFFE) {
        d.Text("Error Information Handle", "Not Provided");
    } else if (errorHandle == 0xFFFF) {
        d.Text("Error Information Handle", "No Error");
    } else {
        Print(d.out(), "\tError Information Handle: 0x%04X\n", errorHandle);
    }
    PrintWidth(d, "Total Width", d.Word(0x08));
    PrintWidth(d, "Data Width", d.Word(0x0A));
    PrintDeviceSize(d);
    d.Text("Form Factor", FormFactorName(d.Byte(0x0E)));
    const uint8_t set = d.Byte(0x0F);
    // 0 means that the device belongs to no set and 0xFF that this is unknown; anything else is
    // the number of the set.
    if (set == 0 || set == 0xFF) {
        d.Text("Set", set == 0 ? "None" : "Unknown");
    } else {
        Print(d.out(), "\tSet: %u\n", set);
    }
    d.String("Locator", 0x10);
    d.String("Bank Locator", 0x11);
    d.Text("Type", MemoryTypeName(d.Byte(0x12)));
    PrintBitNamesOnOneLine(d, "Type Detail", d.Word(0x13), BitsOf(kMemoryTypeDetails));
    // An empty slot says no more, as dmidecode shows it.
    if (d.length() < 0x17 || d.Word(0x0C) == 0) {
        return;
    }
    // The extended speeds lie side by side at 0x54 and 0x58, so a length of 0x5C stands for both.
    // Without them 0 is passed, which PrintTransferSpeed takes as absent.
    PrintTransferSpeed(d, "Speed", d.Word(0x15), d.length() >= 0x5C ? d.Dword(0x54) : 0);
    if (d.length() < 0x1B) {
        return;
    }
    d.String("Manufacturer", 0x17);
    d.String("Serial Number", 0x18);
    d.String("Asset Tag", 0x19);
    d.String("Part Number", 0x1A);
    if (d.length() < 0x1C) {
        return;
    }
    // The rank is the low four bits of the attributes byte; the upper four are ignored, here and
    // in the line that prints it.
    if ((d.Byte(0x1B) & 0x0F) == 0) {
        d.Text("Rank", "Unknown");
    } else {
        Print(d.out(), "\tRank: %u\n", d.Byte(0x1B) & 0x0Fu);
    }
    if (d.length() < 0x22) {
        return;
    }
    PrintTransferSpeed(d, "Configured Memory Speed", d.Word(0x20),
                       d.length() >= 0x5C ? d.Dword(0x58) : 0);
    if (d.length() < 0x28) {
        return;
    }
    PrintMemoryVoltage(d, "Minimum Voltage", d.Word(0x22));
    PrintMemoryVoltage(d, "Maximum Voltage", d.Word(0x24));
    PrintMemoryVoltage(d, "Configured Voltage", d.Word(0x26));
    DecodeMemoryTechnology(d);
}

// The interface type decides how the address bytes are read, and whether register spacing and
// interrupt details apply.
void DecodeIpmiDevice(const Decoder& d) {
    if (d.length() < 0x10) {
        return;
    }
    const uint8_t interfaceType = d.Byte(0x04);
    d.Named("Interface Type", interfaceType, NamesOf(kIpmiInterfaces));
    // One digit in each half of the byte: 0x20 prints as "2.0".
    Print(d.out(), "\tSpecification Version: %u.%u\n", d.Byte(0x05) >> 4, d.Byte(0x05) & 0x0Fu);
    // Stored as the eight-bit bus address, with the read/write bit lowest. Shifting it out gives
    // the seven-bit form: 0x20 prints as 0x10.
    Print(d.out(), "\tI2C Slave Address: 0x%02x\n", d.Byte(0x06) >> 1);
    if (d.Byte(0x07) == 0xFF) {
        d.Text("NV Storage Device", "Not Present");
    } else {
        Print(d.out(), "\tNV Storage Device Address: %u\n", d.Byte(0x07));
    }
    constexpr uint8_t kSsif = 0x04; // on SMBus: the base address is the slave address
    if (interfaceType == kSsif) {
        Print(d.out(), "\tBase Address: 0x%02X (SMBus)\n", d.Byte(0x08) >> 1);
    } else {
        const uint32_t low = d.Dword(0x08);
        // Bit 0 of the stored address is not an address bit; it tells I/O space from memory. The
        // true lowest bit is bit 4 of the modifier at 0x10, or 0 where the structure ends before
        // it.
        const uint32_t bit0 = d.length() < 0x11 ? 0 : (d.Byte(0x10) >> 4) & 1u;
        // A stored 0xCA3 with that modifier bit clear prints as 0xCA2 in I/O space; with the bit
        // set it prints as 0xCA3.
        Print(d.out(), "\tBase Address: 0x%08X%08X (%s)\n", static_cast<unsigned>(d.Dword(0x0C)),
              static_cast<unsigned>((low & ~1u) | bit0), (low & 1) != 0 ? "I/O" : "Memory-mapped");
    }
    if (d.length() < 0x12) {
        return;
    }
    const uint8_t modifier = d.Byte(0x10);
    // Register spacing and interrupt settings have no meaning on SMBus.
    if (interfaceType != kSsif) {
        d.Named("Register Spacing", modifier >> 6, NamesOf(kRegisterSpacings));
        // Bit 3 says whether the two interrupt bits were filled in. With modifier 0x4A the spacing
        // is 32-bit, the polarity active high and the trigger edge.
        if ((modifier & 0x08) != 0) {
            d.Text("Interrupt Polarity", (modifier & 0x02) != 0 ? "Active High" : "Active Low");
            d.Text("Interrupt Trigger Mode", (modifier & 0x01) != 0 ? "Level" : "Edge");
        }
    }
    // 0 means that no interrupt is given, so the line is left out.
    if (d.Byte(0x11) != 0) {
        Print(d.out(), "\tInterrupt Number: %u\n", d.Byte(0x11));
    }
}

// Bytes in rows of 16, as dmidecode -u lists them.
void HexRows(const TextSink& out, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; i += 16) {
        // Two tabs, up to 47 characters for 16 bytes, and the newline make 50. The rest leaves
        // room for the terminator snprintf writes after each byte.
        char row[16 * 3 + 4] = "\t\t";
        size_t used = 2;
        for (size_t j = i; j < i + 16 && j < count; ++j) {
            used += static_cast<size_t>(
                std::snprintf(row + used, sizeof row - used, j == i ? "%02X" : " %02X", bytes[j]));
        }
        // Overwrites the terminator of the last snprintf. The row is written by length, so it
        // needs none.
        row[used++] = '\n';
        out.write(out.context, row, used);
    }
}

// Used for types without a decoder. The header is part of the dump, because bytes starts at the
// structure's first byte and length covers the formatted area.
void DumpStructure(const Decoder& d) {
    const SmbiosStructure& s = d.structure();
    PrintText(d.out(), "\tHeader and Data:\n");
    HexRows(d.out(), s.bytes, s.length);
    // The string area begins right after the formatted part, and two zero bytes there mean it is
    // empty. This reads past s.length, so the bytes behind the structure have to include that
    // terminator.
    if (s.bytes[s.length] == 0 && s.bytes[s.length + 1] == 0) {
        return;
    }
    PrintText(d.out(), "\tStrings:\n");
    // The counter is wider than the string number it is cast to: a uint8_t could never exceed 255,
    // so the loop condition would always hold.
    for (unsigned n = 1; n <= 255; ++n) {
        const char* text = tqvemu::SmbiosString(s, static_cast<uint8_t>(n));
        if (text == nullptr) {
            break;
        }
        const size_t length = std::strlen(text);
        // The extra byte shows the string's terminator in the hex rows. The readable line after
        // them leaves it out.
        HexRows(d.out(), reinterpret_cast<const uint8_t*>(text), length + 1);
        PrintText(d.out(), "\t\t");
        WriteFirmwareText(d.out(), text, length);
        PrintText(d.out(), "\n");
    }
}

} // namespace

// Covers every value of the byte: the table for 0 to 46, two types with fixed names, the OEM range
// from 128 up, and "Unknown Type" for what lies between.
const char* SmbiosTypeName(uint8_t type) {
    if (type < sizeof kTypeNames / sizeof kTypeNames[0]) {
        return kTypeNames[type].name;
    }
    if (type == 126) {
        return "Inactive";
    }
    if (type == 127) {
        return "End Of Table";
    }
    return type >= 128 ? "OEM-specific Type" : "Unknown Type";
}

// Has to agree with the switch in DecodeStructure. A type listed only here would print a heading
// without fields, and a case added only there would not be reached, because the dump returns
// first.
bool SmbiosTypeDecoded(uint8_t type) {
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 17:
    case 38:
    // Counted as decoded although it has no fields to show, so it prints its name and is not
    // dumped.
    case tqvemu::kEndOfTable:
        return true;
    default:
        return false;
    }
}

// Accepts a keyword in any letter case or a number up to 0xFF. *type is written only on success,
// so a caller's default survives a false return.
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
    // The limit makes the narrowing cast below lossless.
    if (!tqvemu::ParseNumber(text, 0xFF, &value)) {
        return false;
    }
    *type = static_cast<uint8_t>(value);
    return true;
}

// Prints the handle line for every structure. The type's name follows only for decoded types; the
// others go straight to the dump. major and minor are the table's version, which decides the UUID
// byte order and some processor wording.
void DecodeStructure(const SmbiosStructure& s, uint8_t major, uint8_t minor, const TextSink& out) {
    Print(out, "Handle 0x%04X, DMI type %u, %u bytes\n", s.handle, s.type, s.length);
    const Decoder d(s, out);
    if (!SmbiosTypeDecoded(s.type)) {
        DumpStructure(d);
        return;
    }
    Print(out, "%s\n", SmbiosTypeName(s.type));
    // Puts the version into one number that can be compared in order: 2.3 becomes 0x0203, the
    // value PrintCacheHandle tests against.
    const unsigned version = static_cast<unsigned>(major) << 8 | minor;
    switch (s.type) {
    case 0:
        DecodeBios(d);
        break;
    case 1:
        DecodeSystem(d, tqvemu::SmbiosUuidFieldsLittleEndian(major, minor));
        break;
    case 2:
        DecodeBaseboard(d);
        break;
    case 3:
        DecodeChassis(d);
        break;
    case 4:
        DecodeProcessor(d, version);
        break;
    case 17:
        DecodeMemoryDevice(d);
        break;
    case 38:
        DecodeIpmiDevice(d);
        break;
    // Reached by the end-of-table structure, whose name has already been printed.
    default:
        break;
    }
}

} // namespace tqvtool

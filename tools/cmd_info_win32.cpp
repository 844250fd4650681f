// tqvexa info: what the interface says about the machine, in one screen.
#include "refmodules/modules/paths_win32.h"
#include "tools/commands_win32.h"
#include "tools/smbios_client_win32.h"

namespace tqvtool {
namespace {

// A string the firmware or the controller gave, shown as dmidecode shows firmware strings: read
// only within its field, every byte outside printable ASCII as '.', "Not Specified" when empty.
template <size_t N>
void PrintFirmwareField(const TextSink& out, const char* label, const char (&text)[N]) {
    // Has room for all N characters plus a terminator, as the field itself may be full and
    // unterminated. A 64-byte field with 64 characters puts the terminator at shown[64].
    char shown[N + 1];
    size_t length = 0;
    for (; length < N && text[length] != '\0'; ++length) {
        // The cast makes bytes from 0x80 up compare as 128 to 255, so they fail the upper limit
        // whatever the sign of char.
        const auto c = static_cast<unsigned char>(text[length]);
        shown[length] = c < 0x20 || c >= 0x7F ? '.' : static_cast<char>(c);
    }
    shown[length] = '\0';
    // Firmware text is passed as an argument to "%s", so a '%' in it has no effect on the
    // formatting.
    PrintField(out, label, "%s", length != 0 ? shown : "Not Specified");
}

// Gives the wording for the SMBIOS line in PrintHardware; a value that is neither of the two cases
// falls to the built-in table.
const char* TableSourceText(uint8_t source) {
    switch (source) {
    case TQVM_TABLE_FILE:
        return "table file";
    case TQVM_TABLE_FIRMWARE:
        return "the system's own table";
    default:
        return "built-in table";
    }
}

// First group of the report. The version is asked from the interface, and its line is left out if
// that fails; the family, paths and network settings come from the session. The flag behind ok is
// only ever cleared, here and in the other groups, so RunInfo can pass the same one to all of
// them.
void PrintInterface(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    uint8_t version[2] = {};
    // Success is 1 for this call, not TQVM_DONE as for the version and host calls further down.
    if (ZYRAPIVersion(s.handle, version) == 1) {
        PrintField(out, "Interface version", "%u.%u", version[0], version[1]);
    } else {
        *ok = false;
    }
    PrintField(out, "Hardware family", "%s (%s)", FamilyName(s.family),
               FamilyDescription(s.family));
    // One buffer serves both paths, so the description path has to be printed before the state
    // path overwrites it. It allows three bytes for each wide character, the most one UTF-16 unit
    // needs in UTF-8.
    char path[tqvemu::kWidePathChars * 3];
    if (s.machine->builtinDefault) {
        PrintField(out, "Machine description", "built-in default machine");
    } else {
        tqvemu::PathText(s.machine->descriptionPath, path, sizeof path);
        PrintField(out, "Machine description", "%s", path);
    }
    tqvemu::PathText(s.machine->statePath, path, sizeof path);
    PrintField(out, "State file", "%s", path);
    const tqvemu::MachineDescription& d = s.machine->description;
    // A zero here means the machine description has no network controller, and the line is left
    // out.
    if (d.networkController != 0) {
        PrintField(out, "Network controller", "%s:%u (user '%s', privilege %u, cipher suite %u)",
                   d.networkHost, static_cast<unsigned>(d.networkPort), d.networkUser,
                   static_cast<unsigned>(d.networkPrivilege),
                   static_cast<unsigned>(d.networkCipherSuite));
    }
}

// Second group. A failed driver query only clears the flag and the BIOS query still runs; a failed
// BIOS query ends the group, since all the lines after it read that struct.
void PrintVersions(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    TQVDriverVersion driver = {};
    driver.size = sizeof driver;
    if (ZYRDriverVersion(s.handle, Address(&driver)) == TQVM_DONE) {
        PrintFirmwareField(out, "Driver version", driver.text);
    } else {
        *ok = false;
    }
    TQVBiosVersion bios = {};
    bios.size = sizeof bios;
    if (ZYRBIOSVersion(s.handle, Address(&bios)) != TQVM_DONE) {
        *ok = false;
        return;
    }
    PrintFirmwareField(out, "BIOS vendor", bios.vendor);
    PrintFirmwareField(out, "BIOS version", bios.version);
    PrintFirmwareField(out, "BIOS release date", bios.releaseDate);
    // A major release of 0xFF marks a revision that is not given, so no line is printed for it.
    if (bios.releaseMajor != 0xFF) {
        PrintField(out, "BIOS revision", "%u.%u", bios.releaseMajor, bios.releaseMinor);
    }
    // The controller numbers are printed only when the IPM family answered. The minor one has two
    // digits: 2 and 5 give "2.05".
    if (bios.answeredBy == TQVEXA_FAMILY_IPM) {
        PrintField(out, "Controller firmware", "%u.%02u", bios.controllerMajor,
                   bios.controllerMinor);
    }
}

// Third group, from two separate calls: the numeric identifiers first, then the descriptive
// strings. If the first call fails the strings are still printed.
void PrintHost(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    uint8_t systemId = 0;
    uint16_t extendedId = 0;
    uint32_t hostValue = 0;
    if (ZYRHostInfoEx(s.handle, &systemId, &extendedId, &hostValue) == TQVM_DONE) {
        // With the value 0xFE the extended identifier is printed beside it; for any other value it
        // is left out.
        if (systemId == 0xFE) {
            PrintField(out, "System identifier", "0x%02X (extended 0x%04X)", systemId, extendedId);
        } else {
            PrintField(out, "System identifier", "0x%02X", systemId);
        }
        PrintField(out, "Host value", "0x%08X", static_cast<unsigned>(hostValue));
    } else {
        *ok = false;
    }
    TQVHostInfo host = {};
    host.size = sizeof host;
    if (ZYRHostInfo(s.handle, Address(&host)) != TQVM_DONE) {
        *ok = false;
        return;
    }
    PrintFirmwareField(out, "Machine", host.machineName);
    PrintFirmwareField(out, "Manufacturer", host.manufacturer);
    PrintFirmwareField(out, "Product name", host.productName);
    PrintFirmwareField(out, "Version", host.version);
    PrintFirmwareField(out, "Serial number", host.serialNumber);
    // Tested here because a missing UUID has its own wording, "Not Present", instead of the "Not
    // Specified" used for the other empty strings.
    if (host.uuid[0] != '\0') {
        PrintFirmwareField(out, "UUID", host.uuid);
    } else {
        PrintField(out, "UUID", "Not Present");
    }
    PrintFirmwareField(out, "SKU number", host.skuNumber);
    PrintFirmwareField(out, "Family", host.family);
    PrintFirmwareField(out, "Asset tag", host.assetTag);
}

// Last group. Missing RBQ4 information is printed as "not available" and leaves the flag alone,
// whereas an unreadable SMBIOS table prints no line and clears it.
void PrintHardware(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    Rbq4Info rbq4 = {};
    if (QueryRbq4(s.handle, &rbq4)) {
        // The PCI address is hexadecimal, so bus 0, device 31, function 3 reads "00:1f.3".
        PrintField(out, "RBQ4 information",
                   "available (PCI %02x:%02x.%x, revision 0x%02X, firmware %u.%02u)", rbq4.bus,
                   rbq4.device, rbq4.function, rbq4.revision, rbq4.firmwareMajor,
                   rbq4.firmwareMinor);
    } else {
        PrintField(out, "RBQ4 information", "not available");
    }
    TableInfo table = {};
    if (QueryTableInfo(s.handle, &table)) {
        PrintField(out, "SMBIOS", "%u.%u (%s, %u structures, %u bytes)", table.major, table.minor,
                   TableSourceText(table.source), table.structureCount,
                   static_cast<unsigned>(table.length));
    } else {
        *ok = false;
    }
}

} // namespace

// Checks the arguments first, then leaves early in check-only mode, before the first call to the
// interface. Otherwise it prints the four groups with a blank line between them.
int RunInfo(Session& s, int argc, char**) {
    if (argc != 0) {
        return UsageError(s, "info", "'info' takes no arguments");
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    bool ok = true;
    PrintInterface(s, &ok);
    PrintText(s.out, "\n");
    PrintVersions(s, &ok);
    PrintText(s.out, "\n");
    PrintHost(s, &ok);
    PrintText(s.out, "\n");
    PrintHardware(s, &ok);
    // The flag is looked at only here, after all the groups have run, so a partial failure still
    // prints what could be read and then returns the result of Fail.
    return ok ? kExitOk : Fail(s, "some of the information could not be read");
}

} // namespace tqvtool

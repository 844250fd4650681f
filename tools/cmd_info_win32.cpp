// tqvexa info: what the interface says about the machine, in one screen.
#include "refmodules/modules/paths_win32.h"
#include "tools/commands_win32.h"
#include "tools/smbios_client_win32.h"

namespace tqvtool {
namespace {

const char* OrNotSpecified(const char* text) {
    return text[0] != '\0' ? text : "Not Specified";
}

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

void PrintInterface(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    uint8_t version[2] = {};
    if (ZYRAPIVersion(s.handle, version) == 1) {
        PrintField(out, "Interface version", "%u.%u", version[0], version[1]);
    } else {
        *ok = false;
    }
    PrintField(out, "Hardware family", "%s (%s)", FamilyName(s.family),
               FamilyDescription(s.family));
    char path[tqvemu::kWidePathChars * 3];
    if (s.machine->builtinDefault) {
        PrintField(out, "Machine description", "built-in default machine");
    } else {
        tqvemu::PathText(s.machine->descriptionPath, path, sizeof path);
        PrintField(out, "Machine description", "%s", path);
    }
    tqvemu::PathText(s.machine->statePath, path, sizeof path);
    PrintField(out, "State file", "%s", path);
}

void PrintVersions(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    TQVDriverVersion driver = {};
    driver.size = sizeof driver;
    if (ZYRDriverVersion(s.handle, Address(&driver)) == TQVM_DONE) {
        PrintField(out, "Driver version", "%s", driver.text);
    } else {
        *ok = false;
    }
    TQVBiosVersion bios = {};
    bios.size = sizeof bios;
    if (ZYRBIOSVersion(s.handle, Address(&bios)) != TQVM_DONE) {
        *ok = false;
        return;
    }
    PrintField(out, "BIOS vendor", "%s", OrNotSpecified(bios.vendor));
    PrintField(out, "BIOS version", "%s", OrNotSpecified(bios.version));
    PrintField(out, "BIOS release date", "%s", OrNotSpecified(bios.releaseDate));
    if (bios.releaseMajor != 0xFF) {
        PrintField(out, "BIOS revision", "%u.%u", bios.releaseMajor, bios.releaseMinor);
    }
    if (bios.answeredBy == TQVEXA_FAMILY_IPM) {
        PrintField(out, "Controller firmware", "%u.%02u", bios.controllerMajor,
                   bios.controllerMinor);
    }
}

void PrintHost(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    uint8_t systemId = 0;
    uint16_t extendedId = 0;
    uint32_t hostValue = 0;
    if (ZYRHostInfoEx(s.handle, &systemId, &extendedId, &hostValue) == TQVM_DONE) {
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
    PrintField(out, "Machine", "%s", OrNotSpecified(host.machineName));
    PrintField(out, "Manufacturer", "%s", OrNotSpecified(host.manufacturer));
    PrintField(out, "Product name", "%s", OrNotSpecified(host.productName));
    PrintField(out, "Version", "%s", OrNotSpecified(host.version));
    PrintField(out, "Serial number", "%s", OrNotSpecified(host.serialNumber));
    PrintField(out, "UUID", "%s", host.uuid[0] != '\0' ? host.uuid : "Not Present");
    PrintField(out, "SKU number", "%s", OrNotSpecified(host.skuNumber));
    PrintField(out, "Family", "%s", OrNotSpecified(host.family));
    PrintField(out, "Asset tag", "%s", OrNotSpecified(host.assetTag));
}

void PrintHardware(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    Rbq4Info rbq4 = {};
    if (QueryRbq4(s.handle, &rbq4)) {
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
    return ok ? kExitOk : Fail(s, "some of the information could not be read");
}

} // namespace tqvtool

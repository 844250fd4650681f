// tqvexa info: what the interface says about the machine, in one screen.
#include "refmodules/modules/paths.h"
#include "tools/commands.h"
#include "tools/smbios_client.h"

#include <cstdio>

namespace tqvtool {
namespace {

// A string the firmware or the controller gave, shown as dmidecode shows firmware strings: read
// only within its field, every byte outside printable ASCII as '.', "Not Specified" when empty.
template <size_t N>
void PrintFirmwareField(const TextSink& out, const char* label, const char (&text)[N]) {
    // One byte more than the field, because a full field may have no terminator: with N = 64 and
    // 64 characters used, length ends at 64 and the terminator goes to shown[64].
    char shown[N + 1];
    size_t length = 0;
    for (; length < N && text[length] != '\0'; ++length) {
        // Read as unsigned so that the range test gives the same result whether char is signed or
        // not: 0xE9 becomes 233 and is shown as '.'.
        const auto c = static_cast<unsigned char>(text[length]);
        shown[length] = c < 0x20 || c >= 0x7F ? '.' : static_cast<char>(c);
    }
    shown[length] = '\0';
    // The text goes through "%s" and never serves as the format, so a '%' from the firmware is
    // printed as it stands.
    PrintField(out, label, "%s", length != 0 ? shown : "Not Specified");
}

// "key": the firmware string read only within its field, null when empty.
template <size_t N> void FirmwareMember(JsonWriter& w, const char* key, const char (&text)[N]) {
    size_t length = 0;
    while (length < N && text[length] != '\0') {
        ++length;
    }
    if (length == 0) {
        w.NullMember(key);
    } else {
        w.Key(key);
        // Written with an explicit length, since the field may fill its array without a
        // terminator. The bytes are handed over as they are; the replacement by '.' belongs to the
        // text form only.
        w.String(text, length);
    }
}

// Names the origin of the SMBIOS table for both output forms. Each value other than the two listed
// reads as the built-in table.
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

// First group of the report: interface version, hardware family, machine description, state file
// and network controller. Only the version comes from a call that can fail here; the rest is read
// from the session. Like the other groups, it can only lower *ok and never sets it back to true,
// so one failure lasts to the end of RunInfo.
void PrintInterface(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    uint8_t version[2] = {};
    // This call reports success as 1, unlike the calls below that are compared with TQVM_DONE.
    const bool versioned = Watched([&] { return ZYRAPIVersion(s.handle, version); }) == 1;
    *ok = *ok && versioned;
    // Three bytes for each wide character of the path, the most that one UTF-16 unit takes in
    // UTF-8.
    char description[tqvemu::kWidePathChars * 3];
    char state[tqvemu::kWidePathChars * 3];
    tqvemu::PathText(s.machine->descriptionPath, description, sizeof description);
    tqvemu::PathText(s.machine->statePath, state, sizeof state);
    const tqvemu::MachineDescription& d = s.machine->description;
    if (s.json != nullptr) {
        JsonWriter& w = *s.json;
        // Exactly enough for the longest value: two bytes of 255 give "255.255", seven characters
        // and the terminator.
        char text[8];
        std::snprintf(text, sizeof text, "%u.%u", version[0], version[1]);
        // The key is written even when the version could not be read, with a null pointer in place
        // of the text. The text form leaves the line out instead.
        w.Member("interface_version", versioned ? text : nullptr);
        w.Member("family", FamilyName(s.family));
        w.Member("family_description", FamilyDescription(s.family));
        // The built-in default machine has no description path to show, so a null pointer is
        // passed rather than the path text.
        w.Member("machine_description", s.machine->builtinDefault ? nullptr : description);
        w.Member("state_file", state);
        // The whole object is left out when the description sets no network controller, so a
        // reader of the JSON must allow for the missing key.
        if (d.networkController != 0) {
            w.Key("network_controller");
            w.BeginObject();
            w.Member("host", d.networkHost);
            w.Member("port", d.networkPort);
            w.Member("user", d.networkUser);
            w.Member("privilege", d.networkPrivilege);
            w.Member("cipher_suite", d.networkCipherSuite);
            w.EndObject();
        }
        return;
    }
    if (versioned) {
        PrintField(out, "Interface version", "%u.%u", version[0], version[1]);
    }
    PrintField(out, "Hardware family", "%s (%s)", FamilyName(s.family),
               FamilyDescription(s.family));
    if (s.machine->builtinDefault) {
        PrintField(out, "Machine description", "built-in default machine");
    } else {
        PrintField(out, "Machine description", "%s", description);
    }
    PrintField(out, "State file", "%s", state);
    if (d.networkController != 0) {
        PrintField(out, "Network controller", "%s:%u (user '%s', privilege %u, cipher suite %u)",
                   d.networkHost, static_cast<unsigned>(d.networkPort), d.networkUser,
                   static_cast<unsigned>(d.networkPrivilege),
                   static_cast<unsigned>(d.networkCipherSuite));
    }
}

// JSON form of the versions group. A null pointer means the matching query failed; its key is then
// written as null, so both keys are there in either case.
void WriteVersions(JsonWriter& w, const TQVDriverVersion* driver, const TQVBiosVersion* bios) {
    if (driver != nullptr) {
        FirmwareMember(w, "driver_version", driver->text);
    } else {
        w.NullMember("driver_version");
    }
    if (bios == nullptr) {
        w.NullMember("bios");
        return;
    }
    w.Key("bios");
    w.BeginObject();
    FirmwareMember(w, "vendor", bios->vendor);
    FirmwareMember(w, "version", bios->version);
    FirmwareMember(w, "release_date", bios->releaseDate);
    // A major release of 0xFF means there is no revision to report, and both numbers are left out
    // together.
    if (bios->releaseMajor != 0xFF) {
        w.Member("release_major", bios->releaseMajor);
        w.Member("release_minor", bios->releaseMinor);
    }
    // The controller's firmware numbers are reported only when the IPM family answered the BIOS
    // query.
    if (bios->answeredBy == TQVEXA_FAMILY_IPM) {
        w.Member("controller_firmware_major", bios->controllerMajor);
        w.Member("controller_firmware_minor", bios->controllerMinor);
    }
    w.EndObject();
}

// Second group: driver and BIOS versions. The two queries are independent, and both run before
// anything is printed, so a failed driver query lowers *ok but does not hide the BIOS data.
void PrintVersions(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    TQVDriverVersion driver = {};
    driver.size = sizeof driver;
    const bool haveDriver =
        Watched([&] { return ZYRDriverVersion(s.handle, Address(&driver)); }) == TQVM_DONE;
    *ok = *ok && haveDriver;
    TQVBiosVersion bios = {};
    bios.size = sizeof bios;
    const bool haveBios =
        Watched([&] { return ZYRBIOSVersion(s.handle, Address(&bios)); }) == TQVM_DONE;
    *ok = *ok && haveBios;
    if (s.json != nullptr) {
        WriteVersions(*s.json, haveDriver ? &driver : nullptr, haveBios ? &bios : nullptr);
        return;
    }
    if (haveDriver) {
        PrintFirmwareField(out, "Driver version", driver.text);
    }
    if (!haveBios) {
        return;
    }
    PrintFirmwareField(out, "BIOS vendor", bios.vendor);
    PrintFirmwareField(out, "BIOS version", bios.version);
    PrintFirmwareField(out, "BIOS release date", bios.releaseDate);
    if (bios.releaseMajor != 0xFF) {
        PrintField(out, "BIOS revision", "%u.%u", bios.releaseMajor, bios.releaseMinor);
    }
    // Same condition as in WriteVersions. The minor number is padded to two digits, so major 2 and
    // minor 5 print as "2.05".
    if (bios.answeredBy == TQVEXA_FAMILY_IPM) {
        PrintField(out, "Controller firmware", "%u.%02u", bios.controllerMajor,
                   bios.controllerMinor);
    }
}

// Writes the string fields of a host record into the object PrintHost has opened. It is called
// only when ZYRHostInfo succeeded; an empty field becomes null.
void WriteHost(JsonWriter& w, const TQVHostInfo& host) {
    FirmwareMember(w, "machine", host.machineName);
    FirmwareMember(w, "manufacturer", host.manufacturer);
    FirmwareMember(w, "product_name", host.productName);
    FirmwareMember(w, "version", host.version);
    FirmwareMember(w, "serial_number", host.serialNumber);
    FirmwareMember(w, "uuid", host.uuid);
    FirmwareMember(w, "sku_number", host.skuNumber);
    FirmwareMember(w, "family", host.family);
    FirmwareMember(w, "asset_tag", host.assetTag);
}

// Third group: the numeric identifiers from ZYRHostInfoEx and the descriptive strings from
// ZYRHostInfo. Either half is shown without the other if only one call succeeds.
void PrintHost(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    uint8_t systemId = 0;
    uint16_t extendedId = 0;
    uint32_t hostValue = 0;
    const bool identified = Watched([&] {
                                return ZYRHostInfoEx(s.handle, &systemId, &extendedId, &hostValue);
                            }) == TQVM_DONE;
    TQVHostInfo host = {};
    host.size = sizeof host;
    const bool described =
        Watched([&] { return ZYRHostInfo(s.handle, Address(&host)); }) == TQVM_DONE;
    if (s.json != nullptr) {
        *ok = *ok && identified && described;
        JsonWriter& w = *s.json;
        // The object is opened whatever the calls returned, so if both fail the result is an empty
        // "host" object and not a missing key.
        w.Key("host");
        w.BeginObject();
        if (identified) {
            w.Member("system_id", systemId);
            w.Member("extended_id", extendedId);
            w.Member("host_value", hostValue);
        }
        if (described) {
            WriteHost(w, host);
        }
        w.EndObject();
        return;
    }
    if (identified) {
        // The extended identifier is shown only next to a system identifier of 0xFE; for other
        // values the text form leaves it out, while the JSON form writes both numbers each time.
        if (systemId == 0xFE) {
            PrintField(out, "System identifier", "0x%02X (extended 0x%04X)", systemId, extendedId);
        } else {
            PrintField(out, "System identifier", "0x%02X", systemId);
        }
        PrintField(out, "Host value", "0x%08X", static_cast<unsigned>(hostValue));
    } else {
        *ok = false;
    }
    if (!described) {
        *ok = false;
        return;
    }
    PrintFirmwareField(out, "Machine", host.machineName);
    PrintFirmwareField(out, "Manufacturer", host.manufacturer);
    PrintFirmwareField(out, "Product name", host.productName);
    PrintFirmwareField(out, "Version", host.version);
    PrintFirmwareField(out, "Serial number", host.serialNumber);
    // An empty UUID reads "Not Present", where PrintFirmwareField would have put "Not Specified".
    if (host.uuid[0] != '\0') {
        PrintFirmwareField(out, "UUID", host.uuid);
    } else {
        PrintField(out, "UUID", "Not Present");
    }
    PrintFirmwareField(out, "SKU number", host.skuNumber);
    PrintFirmwareField(out, "Family", host.family);
    PrintFirmwareField(out, "Asset tag", host.assetTag);
}

// JSON form of the hardware group. A null pointer means the query gave nothing. The two parts show
// that differently: "rbq4" stays an object with available set to false, while "smbios" becomes
// null.
void WriteHardware(JsonWriter& w, const Rbq4Info* rbq4, const TableInfo* table) {
    w.Key("rbq4");
    w.BeginObject();
    w.Member("available", rbq4 != nullptr);
    if (rbq4 != nullptr) {
        w.Member("bus", rbq4->bus);
        w.Member("device", rbq4->device);
        w.Member("function", rbq4->function);
        w.Member("revision", rbq4->revision);
        w.Member("firmware_major", rbq4->firmwareMajor);
        w.Member("firmware_minor", rbq4->firmwareMinor);
    }
    w.EndObject();
    if (table == nullptr) {
        w.NullMember("smbios");
        return;
    }
    w.Key("smbios");
    w.BeginObject();
    w.Member("major", table->major);
    w.Member("minor", table->minor);
    w.Member("source", TableSourceText(table->source));
    w.Member("structure_count", table->structureCount);
    w.Member("table_bytes", table->length);
    w.EndObject();
}

// Last group: RBQ4 and the SMBIOS table. Only a failed table query lowers *ok; a machine without
// RBQ4 information is a normal result and does not make the command fail.
void PrintHardware(const Session& s, bool* ok) {
    const TextSink& out = s.out;
    Rbq4Info rbq4 = {};
    const bool haveRbq4 = QueryRbq4(s.handle, &rbq4);
    TableInfo table = {};
    const bool haveTable = QueryTableInfo(s.handle, &table);
    *ok = *ok && haveTable;
    if (s.json != nullptr) {
        WriteHardware(*s.json, haveRbq4 ? &rbq4 : nullptr, haveTable ? &table : nullptr);
        return;
    }
    if (haveRbq4) {
        // Bus, device and function are in hexadecimal in the usual PCI notation: bus 0, device 31,
        // function 3 prints as "00:1f.3".
        PrintField(out, "RBQ4 information",
                   "available (PCI %02x:%02x.%x, revision 0x%02X, firmware %u.%02u)", rbq4.bus,
                   rbq4.device, rbq4.function, rbq4.revision, rbq4.firmwareMajor,
                   rbq4.firmwareMinor);
    } else {
        PrintField(out, "RBQ4 information", "not available");
    }
    if (haveTable) {
        PrintField(out, "SMBIOS", "%u.%u (%s, %u structures, %u bytes)", table.major, table.minor,
                   TableSourceText(table.source), table.structureCount,
                   static_cast<unsigned>(table.length));
    }
}

} // namespace

// Runs the four groups in a fixed order with one shared flag. A group that cannot read something
// still returns normally, so the later groups are reported too and the failure shows only in the
// final result.
int RunInfo(Session& s, int argc, char**) {
    if (argc != 0) {
        return UsageError(s, "info", "'info' takes no arguments");
    }
    if (s.checkOnly) {
        return kExitOk;
    }
    bool ok = true;
    // A blank line between the groups of the text form.
    const TextSink between =
        s.json != nullptr ? TextSink{[](void*, const char*, size_t) {}, nullptr} : s.out;
    // In JSON form the separator lines go to a sink that drops them, so that the blank lines do
    // not end up in the middle of the JSON output.
    PrintInterface(s, &ok);
    PrintText(between, "\n");
    PrintVersions(s, &ok);
    PrintText(between, "\n");
    PrintHost(s, &ok);
    PrintText(between, "\n");
    PrintHardware(s, &ok);
    return ok ? kExitOk : Fail(s, "some of the information could not be read");
}

} // namespace tqvtool

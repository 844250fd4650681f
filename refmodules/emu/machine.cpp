/*
 * Builds a MachineDescription from text. Neutral defaults are written first, KeyValueParse splits
 * the text into items, and Apply looks each key up in the kRules table, whose entry says where the
 * value goes and how it is parsed. Checks that involve several keys run after all the items are
 * stored, because keys may come in any order. The first problem ends the work and is recorded in a
 * DescriptionProblem, which DescribeProblem can turn into a message.
 */
#include "refmodules/emu/machine.h"
#include "refmodules/emu/ipmi_codes.h"
#include "refmodules/emu/text_values.h"

#include <cstdio>
#include <cstring>

namespace tqvemu {
namespace {

// Selects both the parser and the number of bytes written at a rule's offset. A new kind needs a
// case in StoreValue, and one in Expected unless the wording for numbers suits it.
enum class Kind : uint8_t {
    Text, // char[kTextBytes]
    Path, // char[kPathBytes]
    U8,
    U16,
    U32,
    U64,
    Bool,     // uint8_t 0 or 1
    Version4, // uint16_t[4], "5.93.0.1204"
    Pair8,    // uint8_t[2], "3.2"
    Firmware, // uint8_t[2], major up to 127, minor up to 99
    Bytes2,   // uint8_t[2], one or two numbers
    Pci,      // uint8_t[3], "BB:DD.F" in hexadecimal
    Uuid,     // uint8_t[16]
    Source,   // TableSource
};

struct Choice {
    const char* name;
    uint8_t value;
};
struct ChoiceList {
    const Choice* items;
    size_t count;
};
// Takes the length from the array itself, so adding a name to a list needs no count to be updated.
template <size_t N> constexpr ChoiceList Choices(const Choice (&items)[N]) {
    return {items, N};
}

// The names are a convenience: the number itself is accepted as well, up to the maximum in the
// key's rule.
constexpr Choice kInterfaces[] = {{"none", kIpmiNone},
                                  {"kcs", kIpmiKcs},
                                  {"smic", kIpmiSmic},
                                  {"bt", kIpmiBt},
                                  {"ssif", kIpmiSsif}};
constexpr Choice kChassisTypes[] = {{"other", 0x01},  {"desktop", 0x03},    {"tower", 0x07},
                                    {"laptop", 0x09}, {"rack-mount", 0x17}, {"blade", 0x1C}};
constexpr Choice kMemoryTypes[] = {{"ddr3", 0x18}, {"ddr4", 0x1A}, {"ddr5", 0x22}};
constexpr Choice kTransports[] = {{"emulated", 0}, {"network", 1}};
// Two names may share a value. Callback level has no name here, and CheckNetwork refuses its
// number.
constexpr Choice kPrivileges[] = {{"user", 2}, {"operator", 3}, {"administrator", 4}, {"admin", 4}};

// Ties a key to a field of MachineDescription by byte offset. The compiler cannot check that kind
// agrees with the field's type, and a kind that is too wide would overwrite the neighbouring
// field.
struct KeyRule {
    const char* key;
    Kind kind;
    size_t offset;
    // Read only for the U8 to U64 kinds; the others carry 0 here and have their limits in
    // StoreValue. It must fit the field's type, because StoreNumber narrows without a further
    // check.
    uint64_t maximum;   // for numbers
    ChoiceList choices; // names a number may also be given by
};

// Gives the offset that StoreValue later adds to the start of the description.
#define FIELD(member) offsetof(MachineDescription, member)
constexpr ChoiceList kNone = {nullptr, 0};

// Keys must be written in lower case with their section prefix, since that is the form
// KeyValueParse produces and FindRule compares exactly. For example, "type = ddr4" under
// "[memory]" becomes memory.type, its name list gives 0x1A, and one byte is stored in memoryType.
constexpr KeyRule kRules[] = {
    {"machine.name", Kind::Text, FIELD(name), 0, kNone},
    {"machine.system_id", Kind::U8, FIELD(systemId), 0xFF, kNone},
    {"machine.extended_id", Kind::U16, FIELD(extendedId), 0xFFFF, kNone},
    {"machine.host_value", Kind::U32, FIELD(hostValue), 0xFFFFFFFF, kNone},
    {"driver.version", Kind::Version4, FIELD(driverVersion), 0, kNone},
    {"controller.firmware", Kind::Firmware, FIELD(firmware), 0, kNone},
    {"controller.device_id", Kind::U8, FIELD(deviceId), 0xFF, kNone},
    {"controller.device_revision", Kind::U8, FIELD(deviceRevision), 0x0F, kNone},
    {"controller.manufacturer_id", Kind::U32, FIELD(manufacturerId), 0xFFFFF, kNone},
    {"controller.product_id", Kind::U16, FIELD(productId), 0xFFFF, kNone},
    {"controller.self_test", Kind::Bytes2, FIELD(selfTest), 0, kNone},
    {"controller.id", Kind::U8, FIELD(controllerId), 0xFF, kNone},
    {"controller.firmware_log", Kind::Bool, FIELD(firmwareLog), 0, kNone},
    {"controller.rbq4", Kind::Bool, FIELD(rbq4), 0, kNone},
    {"controller.rbq4_device_id", Kind::U16, FIELD(rbq4DeviceId), 0xFFFF, kNone},
    {"controller.rbq4_pci", Kind::Pci, FIELD(rbq4Pci), 0, kNone},
    {"controller.rbq4_revision", Kind::U8, FIELD(rbq4Revision), 0xFF, kNone},
    {"smbios.source", Kind::Source, FIELD(tableSource), 0, kNone},
    {"smbios.file", Kind::Path, FIELD(tableFile), 0, kNone},
    {"smbios.version", Kind::Pair8, FIELD(smbiosVersion), 0, kNone},
    {"bios.vendor", Kind::Text, FIELD(biosVendor), 0, kNone},
    {"bios.version", Kind::Text, FIELD(biosVersion), 0, kNone},
    {"bios.date", Kind::Text, FIELD(biosDate), 0, kNone},
    {"bios.release", Kind::Pair8, FIELD(biosRelease), 0, kNone},
    {"system.manufacturer", Kind::Text, FIELD(systemManufacturer), 0, kNone},
    {"system.product", Kind::Text, FIELD(systemProduct), 0, kNone},
    {"system.version", Kind::Text, FIELD(systemVersion), 0, kNone},
    {"system.serial", Kind::Text, FIELD(systemSerial), 0, kNone},
    {"system.sku", Kind::Text, FIELD(systemSku), 0, kNone},
    {"system.family", Kind::Text, FIELD(systemFamily), 0, kNone},
    {"system.uuid", Kind::Uuid, FIELD(uuid), 0, kNone},
    {"baseboard.manufacturer", Kind::Text, FIELD(boardManufacturer), 0, kNone},
    {"baseboard.product", Kind::Text, FIELD(boardProduct), 0, kNone},
    {"baseboard.version", Kind::Text, FIELD(boardVersion), 0, kNone},
    {"baseboard.serial", Kind::Text, FIELD(boardSerial), 0, kNone},
    {"baseboard.asset_tag", Kind::Text, FIELD(boardAssetTag), 0, kNone},
    {"chassis.manufacturer", Kind::Text, FIELD(chassisManufacturer), 0, kNone},
    {"chassis.version", Kind::Text, FIELD(chassisVersion), 0, kNone},
    {"chassis.serial", Kind::Text, FIELD(chassisSerial), 0, kNone},
    {"chassis.asset_tag", Kind::Text, FIELD(chassisAssetTag), 0, kNone},
    {"chassis.type", Kind::U8, FIELD(chassisType), 0x7F, Choices(kChassisTypes)},
    {"processor.socket", Kind::Text, FIELD(cpuSocket), 0, kNone},
    {"processor.manufacturer", Kind::Text, FIELD(cpuManufacturer), 0, kNone},
    {"processor.version", Kind::Text, FIELD(cpuVersion), 0, kNone},
    {"processor.count", Kind::U8, FIELD(cpuCount), 8, kNone},
    {"processor.family", Kind::U8, FIELD(cpuFamily), 0xFD, kNone},
    {"processor.max_speed", Kind::U16, FIELD(cpuMaxSpeed), 0xFFFF, kNone},
    {"processor.speed", Kind::U16, FIELD(cpuSpeed), 0xFFFF, kNone},
    {"processor.cores", Kind::U16, FIELD(cpuCores), 0xFEFF, kNone},
    {"processor.threads", Kind::U16, FIELD(cpuThreads), 0xFEFF, kNone},
    {"memory.devices", Kind::U8, FIELD(memoryDevices), 16, kNone},
    {"memory.size_mb", Kind::U32, FIELD(memorySizeMb), 0x7FFFFFFF, kNone},
    {"memory.speed", Kind::U16, FIELD(memorySpeed), 0xFFFE, kNone},
    {"memory.type", Kind::U8, FIELD(memoryType), 0xFF, Choices(kMemoryTypes)},
    {"memory.manufacturer", Kind::Text, FIELD(memoryManufacturer), 0, kNone},
    {"memory.part_number", Kind::Text, FIELD(memoryPartNumber), 0, kNone},
    {"ipmi.interface", Kind::U8, FIELD(ipmiInterface), 4, Choices(kInterfaces)},
    {"ipmi.version", Kind::Pair8, FIELD(ipmiVersion), 0, kNone},
    {"ipmi.i2c_address", Kind::U8, FIELD(ipmiI2cAddress), 0xFF, kNone},
    {"ipmi.base_address", Kind::U64, FIELD(ipmiBaseAddress), UINT64_MAX, kNone},
    {"controller.transport", Kind::U8, FIELD(networkController), 1, Choices(kTransports)},
    {"network.host", Kind::Text, FIELD(networkHost), 0, kNone},
    {"network.port", Kind::U16, FIELD(networkPort), 0xFFFF, kNone},
    {"network.user", Kind::Text, FIELD(networkUser), 0, kNone},
    {"network.privilege", Kind::U8, FIELD(networkPrivilege), 4, Choices(kPrivileges)},
    {"network.cipher_suite", Kind::U8, FIELD(networkCipherSuite), 0xFF, kNone},
    {"network.allow_no_authentication", Kind::Bool, FIELD(networkAllowNoAuthentication), 0, kNone},
    {"network.password_file", Kind::Path, FIELD(networkPasswordFile), 0, kNone},
    {"network.password_variable", Kind::Text, FIELD(networkPasswordVariable), 0, kNone},
    {"network.kg_file", Kind::Path, FIELD(networkKgFile), 0, kNone},
    {"network.kg_variable", Kind::Text, FIELD(networkKgVariable), 0, kNone},
    {"network.timeout_ms", Kind::U32, FIELD(networkTimeoutMs), 60000, kNone},
    {"network.retries", Kind::U8, FIELD(networkRetries), 10, kNone},
};
#undef FIELD

constexpr size_t kRuleCount = sizeof kRules / sizeof kRules[0];

// Returns string literals, so the pointer kept in DescriptionProblem stays valid after parsing.
// The limits named in the texts have to follow those that StoreValue and the buffer sizes enforce.
const char* Expected(const KeyRule& rule) {
    switch (rule.kind) {
    case Kind::Text:
        return "printable text of at most 64 characters";
    case Kind::Path:
        return "a path of at most 1023 bytes";
    case Kind::Bool:
        return "yes or no";
    case Kind::Version4:
        return "a version such as 5.93.0.1204";
    case Kind::Pair8:
        return "a version such as 3.2";
    case Kind::Firmware:
        return "a version such as 1.23 (major up to 127, minor up to 99)";
    case Kind::Bytes2:
        return "one or two byte values";
    case Kind::Pci:
        return "a PCI address such as 03:00.5";
    case Kind::Uuid:
        return "a UUID such as 4c4c4544-0042-3510-8052-b4c04f384d32";
    case Kind::Source:
        return "builtin, file or firmware";
    default:
        // The number kinds arrive here, with or without a list of names.
        return rule.choices.count != 0 ? "a number or one of the names listed for the key"
                                       : "a number in range";
    }
}

// Names are tried first, ignoring case, and a name's value is not compared with the maximum. For
// chassis.type, "Tower" gives 0x07 from the list, while "0x07" matches no name and goes to
// ParseNumber.
bool ParseChoice(const KeyRule& rule, const char* text, uint64_t* value) {
    for (size_t i = 0; i < rule.choices.count; ++i) {
        if (EqualsIgnoringCase(text, rule.choices.items[i].name)) {
            *value = rule.choices.items[i].value;
            return true;
        }
    }
    return ParseNumber(text, rule.maximum, value);
}

// T must have the width of the target field. The copy goes through memcpy because the field is
// known only as an address computed from an offset.
template <class T> bool StoreNumber(const KeyRule& rule, const char* text, void* field) {
    uint64_t value = 0;
    if (!ParseChoice(rule, text, &value)) {
        return false;
    }
    const T narrowed = static_cast<T>(value);
    std::memcpy(field, &narrowed, sizeof narrowed);
    return true;
}

bool StoreSource(const char* text, void* field) {
    // The position in this list becomes the enumeration value, so the order must match
    // TableSource, and the loop bound must match the number of names.
    static constexpr const char* kNames[] = {"builtin", "file", "firmware"};
    for (uint8_t i = 0; i < 3; ++i) {
        if (EqualsIgnoringCase(text, kNames[i])) {
            *static_cast<TableSource*>(field) = static_cast<TableSource>(i);
            return true;
        }
    }
    return false;
}

// "a.b" into two bytes, each number at most its limit.
bool StorePair(const char* text, uint8_t* field, uint16_t firstLimit, uint16_t secondLimit) {
    uint16_t parts[2] = {};
    // The limits are tested on the 16-bit numbers, before narrowing: 256 would otherwise turn into
    // 0. Nothing is written unless both numbers pass.
    if (!ParseDotted(text, parts, 2, 2) || parts[0] > firstLimit || parts[1] > secondLimit) {
        return false;
    }
    field[0] = static_cast<uint8_t>(parts[0]);
    field[1] = static_cast<uint8_t>(parts[1]);
    return true;
}

// Parses one value straight into the description. False means the text does not suit the kind, and
// Apply then reports what Expected says for it.
bool StoreValue(const KeyRule& rule, const char* text, MachineDescription* machine) {
    void* field = reinterpret_cast<uint8_t*>(machine) + rule.offset;
    switch (rule.kind) {
    case Kind::Text:
        return CopyPrintable(text, static_cast<char*>(field), kTextBytes);
    case Kind::Path:
        // An empty path is refused, which lets Apply treat an empty tableFile as a key that was
        // not given.
        return CopyText(text, static_cast<char*>(field), kPathBytes) && text[0] != '\0';
    case Kind::U8:
        return StoreNumber<uint8_t>(rule, text, field);
    case Kind::U16:
        return StoreNumber<uint16_t>(rule, text, field);
    case Kind::U32:
        return StoreNumber<uint32_t>(rule, text, field);
    case Kind::U64:
        return StoreNumber<uint64_t>(rule, text, field);
    case Kind::Bool:
        return ParseBool(text, static_cast<uint8_t*>(field));
    case Kind::Version4: {
        // Starts as zeros, so components that the text leaves out do not hold stray values when
        // all four are copied.
        uint16_t parts[4] = {};
        if (!ParseDotted(text, parts, 1, 4)) {
            return false;
        }
        std::memcpy(field, parts, sizeof parts);
        return true;
    }
    case Kind::Pair8:
        return StorePair(text, static_cast<uint8_t*>(field), 0xFF, 0xFF);
    case Kind::Firmware:
        // The limit of 99 keeps the minor number within two decimal digits.
        return StorePair(text, static_cast<uint8_t*>(field), 127, 99);
    case Kind::Bytes2:
        return ParseByteList(text, static_cast<uint8_t*>(field), 1, 2);
    case Kind::Pci:
        return ParsePciAddress(text, static_cast<uint8_t*>(field));
    case Kind::Uuid:
        return ParseUuid(text, static_cast<uint8_t*>(field));
    case Kind::Source:
        return StoreSource(text, field);
    }
    // Reached only for a kind without a case above.
    return false;
}

const KeyRule* FindRule(const char* key) {
    for (size_t i = 0; i < kRuleCount; ++i) {
        if (std::strcmp(kRules[i].key, key) == 0) {
            return &kRules[i];
        }
    }
    return nullptr;
}

// A machine with nothing but neutral values: no controller extras, a built-in table.
void SetNeutralDefaults(MachineDescription* m) {
    // Must come first: the lines below fill in only what differs from zero, and text fields become
    // empty strings this way.
    std::memset(m, 0, sizeof *m);
    const uint16_t driver[4] = {5, 93, 0, 0};
    std::memcpy(m->driverVersion, driver, sizeof driver);
    m->firmware[0] = 1;
    m->deviceId = 0x20;
    m->selfTest[0] = 0x55;
    m->firmwareLog = 1;
    m->rbq4DeviceId = 12;
    m->rbq4Pci[2] = 5;
    m->tableSource = TableSource::Builtin;
    m->smbiosVersion[0] = 3;
    m->smbiosVersion[1] = 2;
    m->biosRelease[0] = 0xFF;
    m->biosRelease[1] = 0xFF;
    m->chassisType = 0x17;
    m->cpuCount = 1;
    m->cpuFamily = 0x02;
    m->memoryType = 0x1A;
    m->ipmiVersion[0] = 2;
    m->ipmiI2cAddress = 0x20;
    // The network values set here all pass CheckNetwork, so switching the transport to network
    // requires only network.host in addition.
    m->networkPort = 623;
    m->networkPrivilege = kPrivilegeAdministrator;
    m->networkCipherSuite = 3;
    // The size of the literal includes its terminator.
    std::memcpy(m->networkPasswordVariable, "IPMI_PASSWORD", sizeof "IPMI_PASSWORD");
    m->networkTimeoutMs = 1000;
    m->networkRetries = 3;
}

BLStatus Problem(DescriptionProblem* problem, DescriptionError error, const KeyValue* item,
                 const char* key) {
    problem->error = error;
    problem->line = item != nullptr ? item->line : 0;
    std::snprintf(problem->key, sizeof problem->key, "%s", key);
    return BLS_BAD_FORMAT;
}

// Looks only at earlier items, so the second appearance is the one reported. Keys compare in full,
// so "name" under "[machine]" and "machine.name" outside any section count as the same key.
bool SeenBefore(const KeyValueList& list, uint32_t index) {
    for (uint32_t i = 0; i < index; ++i) {
        if (std::strcmp(list.items[i].key, list.items[index].key) == 0) {
            return true;
        }
    }
    return false;
}

const KeyValue* ItemOf(const KeyValueList& list, const char* key) {
    for (uint32_t i = 0; i < list.count; ++i) {
        if (std::strcmp(list.items[i].key, key) == 0) {
            return &list.items[i];
        }
    }
    return nullptr;
}

BLStatus BadNetworkValue(const KeyValueList& list, const char* key, const char* expected,
                         DescriptionProblem* problem) {
    // Kept as a pointer, so it has to be a literal or otherwise outlive the problem. The neutral
    // defaults pass the checks in CheckNetwork, so a value refused there came from the text and
    // ItemOf finds its line.
    problem->expected = expected;
    return Problem(problem, DescriptionError::BadValue, ItemOf(list, key), key);
}

// The network keys that only make sense together.
BLStatus CheckNetwork(const KeyValueList& list, const MachineDescription& m,
                      DescriptionProblem* problem) {
    // With the emulated transport the network keys are still parsed one by one, but their
    // combination does not matter.
    if (m.networkController == 0) {
        return BLS_OK;
    }
    // A host given as an empty value is treated like one left out, and so is reported without a
    // line.
    if (m.networkHost[0] == '\0') {
        return Problem(problem, DescriptionError::MissingKey, nullptr, "network.host");
    }
    if (std::strlen(m.networkUser) > kNetworkMaxUser) {
        return BadNetworkValue(list, "network.user", "a user name of at most 16 characters",
                               problem);
    }
    // The key's rule accepts the plain numbers 0 and 1, which have no name in kPrivileges; they
    // are refused here.
    if (m.networkPrivilege < kPrivilegeUser) {
        return BadNetworkValue(list, "network.privilege", "user, operator or administrator",
                               problem);
    }
    const uint8_t suite = m.networkCipherSuite;
    // Suites 3 and 17 pass regardless of the other key. Suite 0 passes only when
    // networkAllowNoAuthentication is set, and any other number fails: with 5, the first three
    // comparisons are all true.
    if (suite != 3 && suite != 17 && (suite != 0 || m.networkAllowNoAuthentication == 0)) {
        return BadNetworkValue(list, "network.cipher_suite",
                               "3 or 17 (0 only with allow_no_authentication = yes)", problem);
    }
    // When both are 0, only the port is reported.
    if (m.networkPort == 0 || m.networkTimeoutMs == 0) {
        return BadNetworkValue(list, m.networkPort == 0 ? "network.port" : "network.timeout_ms",
                               "a number above 0", problem);
    }
    return BLS_OK;
}

// Items are taken in file order, and each is checked for an unknown key, then a repeated one, then
// a bad value. After a failure the description holds the values stored up to that point and should
// not be used.
BLStatus Apply(const KeyValueList& list, MachineDescription* machine, DescriptionProblem* problem) {
    bool haveSystemId = false;
    for (uint32_t i = 0; i < list.count; ++i) {
        const KeyValue& item = list.items[i];
        const KeyRule* rule = FindRule(item.key);
        if (rule == nullptr) {
            return Problem(problem, DescriptionError::UnknownKey, &item, item.key);
        }
        if (SeenBefore(list, i)) {
            return Problem(problem, DescriptionError::DuplicateKey, &item, item.key);
        }
        if (!StoreValue(*rule, item.value, machine)) {
            // Set here because Problem does not touch it, and DescribeProblem prints it for bad
            // values.
            problem->expected = Expected(*rule);
            return Problem(problem, DescriptionError::BadValue, &item, item.key);
        }
        // A flag is needed because the field itself cannot tell a given 0 from the neutral one.
        // Comparing offsets saves a second comparison of the key's text.
        haveSystemId = haveSystemId || rule->offset == offsetof(MachineDescription, systemId);
    }
    if (!haveSystemId) {
        return Problem(problem, DescriptionError::MissingKey, nullptr, "machine.system_id");
    }
    // Waits until the loop is done, since smbios.file may follow smbios.source. A file given for
    // another source is simply not required.
    if (machine->tableSource == TableSource::File && machine->tableFile[0] == '\0') {
        return Problem(problem, DescriptionError::MissingKey, nullptr, "smbios.file");
    }
    return CheckNetwork(list, *machine, problem);
}

} // namespace

// Overwrites both outputs completely, so neither needs preparing. The description keeps its own
// copies of the values and does not refer to the text afterwards.
BLStatus MachineDescriptionParse(const char* text, size_t length, MachineDescription* machine,
                                 DescriptionProblem* problem) {
    *problem = {};
    SetNeutralDefaults(machine);
    KeyValueList list = {};
    LineProblem lineProblem = {};
    const BLStatus parsed = KeyValueParse(text, length, &list, &lineProblem);
    // KeyValueParse has already freed its list when it fails, so this path returns without
    // freeing. The line error is filled in only here, which is why DescribeProblem reads it only
    // for Syntax.
    if (parsed != BLS_OK) {
        problem->error =
            parsed == BLS_NO_RESOURCE ? DescriptionError::NoMemory : DescriptionError::Syntax;
        problem->lineError = lineProblem.error;
        problem->line = lineProblem.line;
        return parsed;
    }
    const BLStatus status = Apply(list, machine, problem);
    // Can be freed on success and failure alike, because by now the values and the problem's key
    // have been copied out.
    KeyValueFree(&list);
    return status;
}

// Output is cut to size by snprintf. The unsigned casts match the %u format whatever type the line
// number has.
void DescribeProblem(const DescriptionProblem& problem, char* out, size_t size) {
    switch (problem.error) {
    case DescriptionError::None:
        std::snprintf(out, size, "no problem");
        return;
    case DescriptionError::Syntax:
        std::snprintf(out, size, "line %u: %s", static_cast<unsigned>(problem.line),
                      LineErrorText(problem.lineError));
        return;
    case DescriptionError::UnknownKey:
        std::snprintf(out, size, "line %u: unknown key '%s'", static_cast<unsigned>(problem.line),
                      problem.key);
        return;
    case DescriptionError::DuplicateKey:
        std::snprintf(out, size, "line %u: '%s' is given twice",
                      static_cast<unsigned>(problem.line), problem.key);
        return;
    case DescriptionError::BadValue:
        std::snprintf(out, size, "line %u: bad value for '%s' (expected %s)",
                      static_cast<unsigned>(problem.line), problem.key, problem.expected);
        return;
    // No line is printed, because a key that is absent has none.
    case DescriptionError::MissingKey:
        std::snprintf(out, size, "the key '%s' is required", problem.key);
        return;
    case DescriptionError::NoMemory:
        std::snprintf(out, size, "out of memory");
        return;
    }
}

// Written in the same format as a user's file, so it is subject to the same rules: a key added
// here needs an entry in kRules, and machine.system_id has to stay. Keys such as "version" may
// repeat across sections because the prefix keeps them apart. With no transport key, the
// controller remains the emulated one.
const char* DefaultMachineText() {
    return "# The built-in default machine: a Tavrin TX-4200 with an IPMI management controller.\n"
           "[machine]\n"
           "name = Tavrin TX-4200 (emulated)\n"
           "system_id = 0xFE\n"
           "extended_id = 0x0104\n"
           "host_value = 0x00010002\n"
           "[driver]\n"
           "version = 5.93.0.1204\n"
           "[controller]\n"
           "firmware = 2.14\n"
           "device_id = 0x20\n"
           "device_revision = 1\n"
           "manufacturer_id = 0x1D7A\n"
           "product_id = 0x4200\n"
           "rbq4 = yes\n"
           "rbq4_pci = 03:00.5\n"
           "rbq4_revision = 0x04\n"
           "[bios]\n"
           "vendor = Tavrin Computer Corporation\n"
           "version = 2.6.1\n"
           "date = 03/18/2024\n"
           "release = 2.6\n"
           "[system]\n"
           "manufacturer = Tavrin Computer Corporation\n"
           "product = TX-4200\n"
           "version = Rev. B\n"
           "serial = TX42-0019-2281\n"
           "sku = TX4200-2S\n"
           "family = TX Server\n"
           "uuid = 6f2c9b1e-42a0-4c55-9d1a-0019228100a4\n"
           "[baseboard]\n"
           "manufacturer = Tavrin Computer Corporation\n"
           "product = TXB-42\n"
           "version = A03\n"
           "serial = B42-7781-0031\n"
           "[chassis]\n"
           "manufacturer = Tavrin Computer Corporation\n"
           "type = rack-mount\n"
           "serial = C42-5513-0917\n"
           "asset_tag = \n"
           "[processor]\n"
           "socket = CPU\n"
           "manufacturer = GenuineIntel\n"
           "version = Intel(R) Xeon(R) Gold 6338 CPU @ 2.00GHz\n"
           "count = 2\n"
           "family = 0xB3\n"
           "max_speed = 3200\n"
           "speed = 2000\n"
           "cores = 32\n"
           "threads = 64\n"
           "[memory]\n"
           "devices = 4\n"
           "size_mb = 32768\n"
           "speed = 3200\n"
           "type = ddr4\n"
           "manufacturer = Samsung\n"
           "part_number = M393A4K40DB3-CWE\n"
           "[ipmi]\n"
           "interface = kcs\n"
           "version = 2.0\n"
           "base_address = 0xCA2\n";
}

} // namespace tqvemu

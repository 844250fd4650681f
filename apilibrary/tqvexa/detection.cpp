// Hardware family detection: a short-lived look at the machine through the base module.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/family_table.h"
#include "apilibrary/tqvexa/smbios_block.h"

namespace tqvexa {
namespace {

constexpr uint8_t kExtendedIdMarker = 0xFE;
constexpr uint8_t kIpmiDeviceInformation = 38;

struct ProbedValues {
    uint8_t systemId;
    uint16_t extendedId;
    uint32_t hostValue;
    uint16_t controllerFlag;
    uint16_t ipmiStructureFlag;
};

bool Contains(IdentifierList list, uint16_t id) {
    for (size_t i = 0; i < list.count; ++i) {
        if (list.ids[i] == id) {
            return true;
        }
    }
    return false;
}

// The flag is 1 when the table holds an IPMI Device Information structure.
BLStatus ReadIpmiStructureFlag(EntrySmbios smbios, uint16_t* flag) {
    SmbiosCommandBlock block = {};
    block.code = kSmbiosTableInfo;
    // A failure of any of the three conditions ends detection with BLS_NOT_FOUND, before a buffer
    // is allocated.
    if (smbios(&block) != 1 || block.status != 0 || ReadField<int16_t>(block, 8) != 1) {
        return BLS_NOT_FOUND;
    }
    const uint16_t size = ReadField<uint16_t>(block, 22);
    void* buffer = BLMemAlloc(size);
    if (buffer == nullptr) {
        return BLS_NO_RESOURCE;
    }
    block.code = kSmbiosStructureByType;
    // The four arguments are packed without gaps: a byte at 8, words at 9 and 11, a doubleword at
    // 13.
    WriteField<uint8_t>(&block, 8, kIpmiDeviceInformation);
    WriteField<uint16_t>(&block, 9, 0);
    WriteField<uint16_t>(&block, 11, size);
    WriteField<uint32_t>(&block, 13, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)));
    BLStatus status = BLS_FAILED;
    // A nonzero block status still counts as an answer and gives flag 0; only a call that does not
    // return 1 fails detection. The buffer's contents are not read here, just the status.
    if (smbios(&block) == 1) {
        *flag = block.status == 0 ? 1 : 0;
        status = BLS_OK;
    }
    BLMemFree(buffer);
    return status;
}

BLStatus QueryModule(EntryHostInfoEx hostInfoEx, EntrySmbios smbios, ProbedValues* values) {
    if (hostInfoEx(&values->systemId, &values->extendedId, &values->hostValue) == 0) {
        return BLS_FAILED;
    }
    SmbiosCommandBlock query = Rbq4QueryBlock();
    if (smbios(&query) == 0) {
        return BLS_FAILED;
    }
    // A nonzero status is a valid finding here, not an error: it sets the flag to 0 and detection
    // goes on.
    values->controllerFlag = query.status == 0 ? 1 : 0;
    return ReadIpmiStructureFlag(smbios, &values->ipmiStructureFlag);
}

// Its own reference to the base module, independent of the context's base group.
BLStatus Probe(ProbedValues* values) {
    const char* hostInfoExName = EntryName(Group::Base, slot::TQVBASHostInfoEx);
    const char* smbiosName = EntryName(Group::Base, slot::TQVBASSMBIOSCommand);
    BLLibrary* module = BLLibraryLoad(ModuleFile(Group::Base));
    if (module == nullptr) {
        return BLS_FAILED;
    }
    // Each failure below gives back exactly what was obtained so far, in reverse order.
    auto hostInfoEx = reinterpret_cast<EntryHostInfoEx>(BLLibraryGetSymbol(module, hostInfoExName));
    if (hostInfoEx == nullptr) {
        BLLibraryFree(module);
        return BLS_FAILED;
    }
    auto smbios = reinterpret_cast<EntrySmbios>(BLLibraryGetSymbol(module, smbiosName));
    if (smbios == nullptr) {
        BLLibraryReleaseSymbol(module, hostInfoExName);
        BLLibraryFree(module);
        return BLS_FAILED;
    }
    // The two function pointers are good only while the module stays loaded, so the queries finish
    // before the releases below.
    const BLStatus status = QueryModule(hostInfoEx, smbios, values);
    BLLibraryReleaseSymbol(module, smbiosName);
    BLLibraryReleaseSymbol(module, hostInfoExName);
    BLLibraryFree(module);
    return status;
}

} // namespace

SmbiosCommandBlock Rbq4QueryBlock() {
    SmbiosCommandBlock block = {};
    block.code = kRbq4InfoQuery;
    WriteField<uint16_t>(&block, 8, kMakerPciVendorId);
    WriteField<uint16_t>(&block, 10, 12);
    WriteField<uint16_t>(&block, 12, 0);
    WriteField<uint8_t>(&block, 14, 5);
    return block;
}

// Picks the family from one identifier and two flags. With systemId 0xFE and extendedId 0x0104 the
// id is 0x0104, found in the controller-dependent list: IPM when controllerFlag is set, else WXL.
// The three lists share no identifier, so the order of the tests does not change the result; an
// identifier added to two lists would make it matter.
uint32_t ClassifyFamily(uint8_t systemId, uint16_t extendedId, uint16_t controllerFlag,
                        uint16_t ipmiStructureFlag) {
    const uint16_t id = systemId == kExtendedIdMarker ? extendedId : systemId;
    if (Contains(NoFamilyIdentifiers(), id)) {
        return TQVEXA_FAMILY_NONE;
    }
    if (Contains(RbqIdentifiers(), id)) {
        return TQVEXA_FAMILY_RBQ;
    }
    if (Contains(ControllerDependentIdentifiers(), id)) {
        return controllerFlag != 0 ? TQVEXA_FAMILY_IPM : TQVEXA_FAMILY_WXL;
    }
    // Reached by identifiers in no list, so an unlisted model, such as one with systemId 0x20, can
    // still be IPM but never RBQ or WXL.
    return ipmiStructureFlag == 1 ? TQVEXA_FAMILY_IPM : TQVEXA_FAMILY_NONE;
}

BLStatus DetectFamily(uint32_t* family) {
    *family = TQVEXA_FAMILY_NONE;
    ProbedValues values = {};
    const BLStatus status = Probe(&values);
    // Values gathered before a failure are dropped; *family keeps the TQVEXA_FAMILY_NONE set
    // above.
    if (status != BLS_OK) {
        return status;
    }
    *family = ClassifyFamily(values.systemId, values.extendedId, values.controllerFlag,
                             values.ipmiStructureFlag);
    return BLS_OK;
}

} // namespace tqvexa

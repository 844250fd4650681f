// The dispatch layer's internal state: the DispatchContext, the module groups and the calls
// between the frame, binding, detection and the operations.
#ifndef APILIBRARY_TQVEXA_DISPATCH_H
#define APILIBRARY_TQVEXA_DISPATCH_H

#include "apilibrary/tqvexa/interface_table.h"
#include "apilibrary/tqvexa/tqvexa.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/sync/blmutex.h"

#include <cstdint>

namespace tqvexa {

#define TQVEXA_GROUP_ENUM(group, file, entries) group,
enum class Group : int { TQVEXA_MODULE_GROUPS(TQVEXA_GROUP_ENUM) };
#define TQVEXA_GROUP_COUNT(group, file, entries) +1
constexpr int kGroupCount = 0 TQVEXA_MODULE_GROUPS(TQVEXA_GROUP_COUNT);
#undef TQVEXA_GROUP_COUNT
#undef TQVEXA_GROUP_ENUM
constexpr int kMaxSlots = 8;

// A loaded module and one entry-point slot per entry point, in the group's slot order.
struct ModuleGroup {
    BLLibrary* library;
    BLSymbol slots[kMaxSlots];
};

// Slot indices, named after their entry points, in each group's slot order.
namespace slot {
#define TQVEXA_SLOT_ENUM(name, rank) name,
enum BaseSlot { TQVEXA_BASE_ENTRIES(TQVEXA_SLOT_ENUM) };
enum RbqSlot { TQVEXA_RBQ_ENTRIES(TQVEXA_SLOT_ENUM) };
enum IpmSlot { TQVEXA_IPM_ENTRIES(TQVEXA_SLOT_ENUM) };
enum WxlSlot { TQVEXA_WXL_ENTRIES(TQVEXA_SLOT_ENUM) };
#undef TQVEXA_SLOT_ENUM
struct NoSlot {};
constexpr NoSlot None = {}; // the route uses no slot of that group
} // namespace slot

struct RetainedModule;

struct DispatchContext {
    MutexObject* dispatchLock;
    MutexObject* reservedLock;
    uint32_t openSignature;
    ModuleGroup groups[kGroupCount]; // in the order of Group
    uint32_t family;
    RetainedModule* rbqHold; // the RBQ binding's hold (see rbq2.h)
};

// The four bytes "VEXA" in memory order.
constexpr uint32_t kOpenSignature =
    'V' | ('E' << 8) | ('X' << 16) | (static_cast<uint32_t>('A') << 24);
constexpr uint32_t kAttachedSignature = 0xFFFFFFFFu;

// Process-wide state beside the context.
struct ProcessState {
    DispatchContext* context;
    int32_t initState; // 0 not attached, 1 attach in progress, 2 attached
    int32_t attachCount;
    int32_t openCount;
};
ProcessState& State();

// Library entry point bodies (DllMain calls them).
uint32_t Attach();
uint32_t Detach();

// Module binding.
uint16_t BindGroup(DispatchContext* context, Group group);
uint16_t UnbindGroup(DispatchContext* context, Group group);
ModuleGroup& GroupOf(DispatchContext* context, Group group);
const char* ModuleFile(Group group);
const char* EntryName(Group group, int slot);
// The family module's group, or false for a family with base module only.
bool FamilyGroup(uint32_t family, Group* group);

// Hardware family detection: 0 and the family written, or a failure status with family 0.
BLStatus DetectFamily(uint32_t* family);
uint32_t ClassifyFamily(uint8_t systemId, uint16_t extendedId, uint16_t controllerFlag,
                        uint16_t ipmiStructureFlag);

// Typed calls of entry-point slots.
using EntryOne = uint16_t(TQVEXA_CALL*)(uint32_t);
using EntryTwo = uint16_t(TQVEXA_CALL*)(uint32_t, uint32_t);
using EntryHostInfoEx = uint16_t(TQVEXA_CALL*)(uint8_t*, uint16_t*, uint32_t*);
using EntrySmbios = uint16_t(TQVEXA_CALL*)(SmbiosCommandBlock*);
using EntryRecord = uint16_t(TQVEXA_CALL*)(LogEventRecord*);

template <class Fn> Fn Slot(DispatchContext* context, Group group, int slot) {
    return reinterpret_cast<Fn>(GroupOf(context, group).slots[slot]);
}

} // namespace tqvexa

#endif

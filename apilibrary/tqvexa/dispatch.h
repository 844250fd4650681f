// The dispatch layer's internal state: the DispatchContext, the module groups and the calls
// between the frame, binding, detection and the operations.
#ifndef APILIBRARY_TQVEXA_DISPATCH_H
#define APILIBRARY_TQVEXA_DISPATCH_H

#include "apilibrary/tqvexa/tqvexa.h"
#include "brenlib/dynlib/bldynlib.h"
#include "brenlib/sync/blmutex.h"

#include <cstdint>

namespace tqvexa {

enum class Group : int { Base = 0, Rbq = 1, Ipm = 2, Wxl = 3 };
constexpr int kMaxSlots = 8;

// A loaded module and one entry-point slot per entry point, in the group's slot order.
struct ModuleGroup {
    BLLibrary* library;
    BLSymbol slots[kMaxSlots];
};

// Slot indices, in each group's slot order.
enum BaseSlot {
    kBasDriverVersion,
    kBasBIOSVersion,
    kBasHostInfo,
    kBasHostInfoEx,
    kBasHostTagControl,
    kBasSMBIOSCommand,
    kBasOSShutdown
};
enum RbqSlot {
    kRbqLogEvent,
    kRbqDriverHeartBeatInterval,
    kRbq2Command,
    kRbqHostControl,
    kRbqHostWatchDogControl
};
enum IpmSlot {
    kIpmCommand,
    kIpmHostTagControl,
    kIpmLogEvent,
    kIpmBIOSVersion,
    kIpmDriverHeartBeatInterval,
    kIpmHostControl,
    kIpmHostWatchDogControl,
    kIpmSMICCommand
};
enum WxlSlot {
    kWxlDriverHeartBeatInterval,
    kWxlHostControl,
    kWxlHostWatchDogControl,
    kWxl3Command,
    kWxl4Command,
    kWxl5Command,
    kWxl6Command
};

struct RetainedModule;

struct DispatchContext {
    MutexObject* dispatchLock;
    MutexObject* reservedLock;
    uint32_t openSignature;
    ModuleGroup groups[4]; // base, RBQ, IPM, WXL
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

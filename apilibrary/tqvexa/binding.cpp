// Module binding: a hardware module is accepted whole, with every entry point resolved, or not
// at all.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/rbq2.h"

#include <cstring>

namespace tqvexa {
namespace {

struct GroupDescriptor {
    const char* file;
    int slotCount;
    const char* slotNames[kMaxSlots]; // in slot order
    int resolutionOrder[kMaxSlots];   // slot indices; also the order of unbinding
};

constexpr GroupDescriptor kGroups[4] = {
    {"tqvbas32.dll",
     7,
     {"TQVBASDriverVersion", "TQVBASBIOSVersion", "TQVBASHostInfo", "TQVBASHostInfoEx",
      "TQVBASHostTagControl", "TQVBASSMBIOSCommand", "TQVBASOSShutdown"},
     {kBasDriverVersion, kBasBIOSVersion, kBasHostInfo, kBasHostInfoEx, kBasSMBIOSCommand,
      kBasHostTagControl, kBasOSShutdown}},
    {"tqvrbq32.dll",
     5,
     {"TQVRBQLogEvent", "TQVRBQDriverHeartBeatInterval", "TQVRBQ2Command", "TQVRBQHostControl",
      "TQVRBQHostWatchDogControl"},
     {kRbq2Command, kRbqLogEvent, kRbqHostControl, kRbqHostWatchDogControl,
      kRbqDriverHeartBeatInterval}},
    {"tqvipm32.dll",
     8,
     {"TQVIPMCommand", "TQVIPMHostTagControl", "TQVIPMLogEvent", "TQVIPMBIOSVersion",
      "TQVIPMDriverHeartBeatInterval", "TQVIPMHostControl", "TQVIPMHostWatchDogControl",
      "TQVIPMSMICCommand"},
     {kIpmCommand, kIpmLogEvent, kIpmBIOSVersion, kIpmSMICCommand, kIpmHostControl,
      kIpmHostTagControl, kIpmHostWatchDogControl, kIpmDriverHeartBeatInterval}},
    {"tqvwxl32.dll",
     7,
     {"TQVWXLDriverHeartBeatInterval", "TQVWXLHostControl", "TQVWXLHostWatchDogControl",
      "TQVWXL3Command", "TQVWXL4Command", "TQVWXL5Command", "TQVWXL6Command"},
     {kWxl3Command, kWxl4Command, kWxl5Command, kWxl6Command, kWxlHostControl,
      kWxlHostWatchDogControl, kWxlDriverHeartBeatInterval}},
};

const GroupDescriptor& DescriptorOf(Group group) {
    return kGroups[static_cast<int>(group)];
}

} // namespace

ModuleGroup& GroupOf(DispatchContext* context, Group group) {
    return context->groups[static_cast<int>(group)];
}

bool FamilyGroup(uint32_t family, Group* group) {
    switch (family) {
    case TQVEXA_FAMILY_WXL:
        *group = Group::Wxl;
        return true;
    case TQVEXA_FAMILY_RBQ:
        *group = Group::Rbq;
        return true;
    case TQVEXA_FAMILY_IPM:
        *group = Group::Ipm;
        return true;
    default:
        return false;
    }
}

uint16_t BindGroup(DispatchContext* context, Group group) {
    ModuleGroup& target = GroupOf(context, group);
    std::memset(&target, 0, sizeof target);
    const GroupDescriptor& descriptor = DescriptorOf(group);
    target.library = BLLibraryLoad(descriptor.file);
    if (target.library == nullptr) {
        return 0;
    }
    for (int i = 0; i < descriptor.slotCount; ++i) {
        const int slot = descriptor.resolutionOrder[i];
        target.slots[slot] = BLLibraryGetSymbol(target.library, descriptor.slotNames[slot]);
        if (target.slots[slot] == nullptr) {
            UnbindGroup(context, group);
            return 0;
        }
    }
    if (group == Group::Rbq && !RetainRbqModule(context)) {
        UnbindGroup(context, group);
        return 0;
    }
    return 1;
}

uint16_t UnbindGroup(DispatchContext* context, Group group) {
    if (context == nullptr || GroupOf(context, group).library == nullptr) {
        return 0;
    }
    ModuleGroup& target = GroupOf(context, group);
    const GroupDescriptor& descriptor = DescriptorOf(group);
    for (int i = 0; i < descriptor.slotCount; ++i) {
        const int slot = descriptor.resolutionOrder[i];
        if (target.slots[slot] != nullptr) {
            (void)BLLibraryReleaseSymbol(target.library, descriptor.slotNames[slot]);
            target.slots[slot] = nullptr;
        }
    }
    if (group == Group::Rbq) {
        ReleaseRbqModule(context); // unloads now, or after the last unlocked call
    } else {
        (void)BLLibraryFree(target.library);
        target.library = nullptr;
    }
    return 1;
}

} // namespace tqvexa

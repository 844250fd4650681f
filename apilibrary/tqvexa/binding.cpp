// Module binding: a hardware module is accepted whole, with every entry point resolved, or not
// at all.
#include "apilibrary/tqvexa/dispatch.h"
#include "apilibrary/tqvexa/rbq2.h"

#include <cstring>

namespace tqvexa {
namespace {

struct EntryPoint {
    const char* name;
    int rank; // place in the resolution order
};

struct GroupDescriptor {
    const char* file;
    int slotCount;
    EntryPoint entries[kMaxSlots]; // in slot order
};

// The stringised name is the same identifier the slot enums use, so the symbol looked up and the
// slot index cannot drift apart.
#define TQVEXA_ENTRY(name, rank) {#name, rank},
#define TQVEXA_COUNT(name, rank) +1
#define TQVEXA_DESCRIPTOR(group, file, entries)                                                    \
    {file, 0 entries(TQVEXA_COUNT), {entries(TQVEXA_ENTRY)}},
constexpr GroupDescriptor kGroups[kGroupCount] = {TQVEXA_MODULE_GROUPS(TQVEXA_DESCRIPTOR)};
#undef TQVEXA_DESCRIPTOR
#undef TQVEXA_COUNT
#undef TQVEXA_ENTRY

// Every place in the resolution order is taken by exactly one slot.
constexpr bool IsResolutionOrder(const GroupDescriptor& descriptor) {
    for (int rank = 0; rank < descriptor.slotCount; ++rank) {
        int holders = 0;
        for (int i = 0; i < descriptor.slotCount; ++i) {
            holders += descriptor.entries[i].rank == rank ? 1 : 0;
        }
        // With as many ranks as slots, one holder for each rank makes the ranks a permutation: a
        // duplicate leaves another rank with no holder and also fails.
        if (holders != 1) {
            return false;
        }
    }
    return true;
}
constexpr bool EveryResolutionOrder() {
    for (const GroupDescriptor& descriptor : kGroups) {
        if (descriptor.slotCount > kMaxSlots || !IsResolutionOrder(descriptor)) {
            return false;
        }
    }
    return true;
}
static_assert(EveryResolutionOrder(), "a group's slots, each in one place of the order");

// The slot at a place of the resolution order.
int SlotAt(const GroupDescriptor& descriptor, int rank) {
    for (int i = 0; i < descriptor.slotCount; ++i) {
        if (descriptor.entries[i].rank == rank) {
            return i;
        }
    }
    // Not reached for ranks 0 to slotCount - 1, since the static_assert gives each of them a slot.
    return 0;
}

const GroupDescriptor& DescriptorOf(Group group) {
    return kGroups[static_cast<int>(group)];
}

} // namespace

ModuleGroup& GroupOf(DispatchContext* context, Group group) {
    return context->groups[static_cast<int>(group)];
}

const char* ModuleFile(Group group) {
    return DescriptorOf(group).file;
}

const char* EntryName(Group group, int slot) {
    return DescriptorOf(group).entries[slot].name;
}

// Writes *group only when it returns true; callers must not read it otherwise.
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
    // Clearing first lets UnbindGroup tell resolved slots from untouched ones after a partial
    // failure. It also forgets any earlier library pointer, so bind only a group that is not
    // bound.
    std::memset(&target, 0, sizeof target);
    const GroupDescriptor& descriptor = DescriptorOf(group);
    target.library = BLLibraryLoad(descriptor.file);
    if (target.library == nullptr) {
        return 0;
    }
    // Here i is a rank, not a slot: in the Base group rank 4 resolves slot 5, TQVBASSMBIOSCommand,
    // and rank 5 then resolves slot 4.
    for (int i = 0; i < descriptor.slotCount; ++i) {
        const int slot = SlotAt(descriptor, i);
        target.slots[slot] = BLLibraryGetSymbol(target.library, descriptor.entries[slot].name);
        if (target.slots[slot] == nullptr) {
            UnbindGroup(context, group);
            return 0;
        }
    }
    // UnbindGroup ends in DropModule even when HoldModule refused or was not reached, so
    // DropModule has to accept a group without a hold.
    if (!HoldModule(context, group)) {
        UnbindGroup(context, group);
        return 0;
    }
    return 1;
}

uint16_t UnbindGroup(DispatchContext* context, Group group) {
    // A group whose module did not load has a null library, so there is nothing to release and the
    // answer is 0.
    if (context == nullptr || GroupOf(context, group).library == nullptr) {
        return 0;
    }
    ModuleGroup& target = GroupOf(context, group);
    const GroupDescriptor& descriptor = DescriptorOf(group);
    for (int i = 0; i < descriptor.slotCount; ++i) {
        const int slot = SlotAt(descriptor, i);
        if (target.slots[slot] != nullptr) {
            (void)BLLibraryReleaseSymbol(target.library, descriptor.entries[slot].name);
            target.slots[slot] = nullptr;
        }
    }
    // Comes last because the loop above still needs target.library to release the symbols.
    DropModule(context, group);
    return 1;
}

} // namespace tqvexa

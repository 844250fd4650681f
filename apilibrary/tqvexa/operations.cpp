// The exported operations: each routes to the module entry point that serves it on the detected
// family, inside the exported-call frame.
#include "apilibrary/tqvexa/frame.h"
#include "apilibrary/tqvexa/logevent.h"
#include "apilibrary/tqvexa/smbios_block.h"

namespace tqvexa {
namespace {

struct FamilySlot {
    int wxl, rbq, ipm; // slot per family; -1 where the family does not serve the operation
};

// Calls the family module's slot with two arguments; 0 for a family that is not served.
uint16_t CallFamilyTwo(DispatchContext* context, FamilySlot slots, uint32_t a, uint32_t b) {
    switch (context->family) {
    case TQVEXA_FAMILY_WXL:
        return slots.wxl < 0 ? 0 : Slot<EntryTwo>(context, Group::Wxl, slots.wxl)(a, b);
    case TQVEXA_FAMILY_RBQ:
        return slots.rbq < 0 ? 0 : Slot<EntryTwo>(context, Group::Rbq, slots.rbq)(a, b);
    case TQVEXA_FAMILY_IPM:
        return slots.ipm < 0 ? 0 : Slot<EntryTwo>(context, Group::Ipm, slots.ipm)(a, b);
    default:
        return 0;
    }
}

uint16_t FamilyTwo(uint32_t handle, FamilySlot slots, uint32_t a, uint32_t b) {
    return InFrame(handle, [=](DispatchContext* c) { return CallFamilyTwo(c, slots, a, b); });
}

// The IPM module answers first on IPM machines; anything but 1 hands the call to the base
// module.
template <class Fn, class... Args>
uint16_t IpmFirst(DispatchContext* context, int ipmSlot, int baseSlot, Args... args) {
    if (context->family == TQVEXA_FAMILY_IPM &&
        Slot<Fn>(context, Group::Ipm, ipmSlot)(args...) == 1) {
        return 1;
    }
    return Slot<Fn>(context, Group::Base, baseSlot)(args...);
}

template <class Fn, class... Args> uint16_t Base(uint32_t handle, int slot, Args... args) {
    return InFrame(handle,
                   [=](DispatchContext* c) { return Slot<Fn>(c, Group::Base, slot)(args...); });
}

uint16_t QueryRbq4Info(DispatchContext* context, uint8_t* present) {
    *present = 0;
    SmbiosCommandBlock block = Rbq4QueryBlock();
    if (Slot<EntrySmbios>(context, Group::Base, kBasSMBIOSCommand)(&block) != 1) {
        return 0;
    }
    if (block.status == 0) {
        *present = 1;
    }
    return 1;
}

uint16_t RouteLogEvent(DispatchContext* context, LogEventRecord* record) {
    switch (context->family) {
    case TQVEXA_FAMILY_WXL:
        if (record == nullptr) {
            return 0; // the library reads the record itself on these machines
        }
        return SubmitFirmwareLogEntry(Slot<EntrySmbios>(context, Group::Base, kBasSMBIOSCommand),
                                      record) == 0
                   ? 1
                   : 0;
    case TQVEXA_FAMILY_RBQ:
        return Slot<EntryRecord>(context, Group::Rbq, kRbqLogEvent)(record);
    case TQVEXA_FAMILY_IPM:
        return Slot<EntryRecord>(context, Group::Ipm, kIpmLogEvent)(record);
    default:
        return 0;
    }
}

constexpr FamilySlot kHeartBeat = {kWxlDriverHeartBeatInterval, kRbqDriverHeartBeatInterval,
                                   kIpmDriverHeartBeatInterval};
constexpr FamilySlot kHostControl = {kWxlHostControl, kRbqHostControl, kIpmHostControl};
constexpr FamilySlot kWatchDog = {kWxlHostWatchDogControl, kRbqHostWatchDogControl,
                                  kIpmHostWatchDogControl};
constexpr FamilySlot WxlOnly(int slot) {
    return {slot, -1, -1};
}
constexpr FamilySlot IpmOnly(int slot) {
    return {-1, -1, slot};
}

} // namespace
} // namespace tqvexa

using namespace tqvexa;

extern "C" {

uint16_t TQVEXA_CALL ZYRDriverVersion(uint32_t handle, uint32_t arg) {
    return Base<EntryOne>(handle, kBasDriverVersion, arg);
}

uint16_t TQVEXA_CALL ZYRBIOSVersion(uint32_t handle, uint32_t arg) {
    return InFrame(handle, [=](DispatchContext* c) {
        return IpmFirst<EntryOne>(c, kIpmBIOSVersion, kBasBIOSVersion, arg);
    });
}

uint16_t TQVEXA_CALL ZYRHostInfo(uint32_t handle, uint32_t arg) {
    return Base<EntryOne>(handle, kBasHostInfo, arg);
}

uint16_t TQVEXA_CALL ZYRHostInfoEx(uint32_t handle, uint8_t* systemId, uint16_t* extendedId,
                                   uint32_t* hostValue) {
    return Base<EntryHostInfoEx>(handle, kBasHostInfoEx, systemId, extendedId, hostValue);
}

uint16_t TQVEXA_CALL ZYRRBQ4InfoEx(uint32_t handle, uint8_t* present) {
    if (present == nullptr) {
        return 0;
    }
    return InFrame(handle, [=](DispatchContext* c) { return QueryRbq4Info(c, present); });
}

uint16_t TQVEXA_CALL ZYRHostTagControl(uint32_t handle, uint32_t a, uint32_t b) {
    return InFrame(handle, [=](DispatchContext* c) {
        return IpmFirst<EntryTwo>(c, kIpmHostTagControl, kBasHostTagControl, a, b);
    });
}

uint16_t TQVEXA_CALL ZYRSMBIOSCommand(uint32_t handle, SmbiosCommandBlock* block) {
    return Base<EntrySmbios>(handle, kBasSMBIOSCommand, block);
}

uint16_t TQVEXA_CALL ZYROSShutdown(uint32_t handle, uint32_t a, uint32_t b) {
    return Base<EntryTwo>(handle, kBasOSShutdown, a, b);
}

uint16_t TQVEXA_CALL ZYRLogEvent(uint32_t handle, LogEventRecord* record) {
    return InFrame(handle, [=](DispatchContext* c) { return RouteLogEvent(c, record); });
}

uint16_t TQVEXA_CALL ZYRDriverHeartBeatInterval(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, kHeartBeat, a, b);
}

uint16_t TQVEXA_CALL ZYRHostControl(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, kHostControl, a, b);
}

uint16_t TQVEXA_CALL ZYRHostWatchDogControl(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, kWatchDog, a, b);
}

uint16_t TQVEXA_CALL ZYRWXL3Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, WxlOnly(kWxl3Command), a, b);
}

uint16_t TQVEXA_CALL ZYRWXL4Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, WxlOnly(kWxl4Command), a, b);
}

uint16_t TQVEXA_CALL ZYRWXL5Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, WxlOnly(kWxl5Command), a, b);
}

uint16_t TQVEXA_CALL ZYRWXL6Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, WxlOnly(kWxl6Command), a, b);
}

uint16_t TQVEXA_CALL ZYRSMICCommand(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, IpmOnly(kIpmSMICCommand), a, b);
}

uint16_t TQVEXA_CALL ZYRIPMICommand(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo(handle, IpmOnly(kIpmCommand), a, b);
}

uint16_t TQVEXA_CALL ZYRNRQCommand(uint32_t handle, uint32_t a, uint32_t b) {
    (void)handle;
    (void)a;
    (void)b;
    DispatchContext* context = State().context;
    if (context != nullptr) {
        BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
        BLMutexRelease(context->dispatchLock);
    }
    return 0;
}

} // extern "C"

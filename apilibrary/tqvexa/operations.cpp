// The exported operations: each routes to the module entry point that serves it on the detected
// family, inside the exported-call frame. Which slot serves which family is the interface
// table's (routing.h); each function checks at compile time that the table gives it its route.
#include "apilibrary/tqvexa/frame.h"
#include "apilibrary/tqvexa/logevent.h"
#include "apilibrary/tqvexa/routing.h"
#include "apilibrary/tqvexa/smbios_block.h"

namespace tqvexa {
namespace {

// Calls the family module's slot with two arguments; 0 for a family that is not served.
uint16_t CallFamilyTwo(DispatchContext* context, const Routing& routing, uint32_t a, uint32_t b) {
    // A family outside the three cases falls to the default, so the caller gets 0 and no module is
    // called.
    switch (context->family) {
    case TQVEXA_FAMILY_WXL:
        // The sign test has to come before Slot: a column without a slot holds kNoSlot, which is
        // -1 and no index. An operation with only a WXL column has rbq = -1, so on an RBQ machine
        // it ends in 0 with no module call.
        return routing.wxl < 0 ? 0 : Slot<EntryTwo>(context, Group::Wxl, routing.wxl)(a, b);
    case TQVEXA_FAMILY_RBQ:
        return routing.rbq < 0 ? 0 : Slot<EntryTwo>(context, Group::Rbq, routing.rbq)(a, b);
    case TQVEXA_FAMILY_IPM:
        return routing.ipm < 0 ? 0 : Slot<EntryTwo>(context, Group::Ipm, routing.ipm)(a, b);
    default:
        return 0;
    }
}

// The operation is a template parameter, not an argument, so that RouteOf(O) is a constant the
// static_assert can test: pairing an operation with the wrong helper does not compile.
template <op::Operation O> uint16_t FamilyTwo(uint32_t handle, uint32_t a, uint32_t b) {
    static_assert(RouteOf(O).route == Route::Family);
    return InFrame(handle, [=](DispatchContext* c) { return CallFamilyTwo(c, RouteOf(O), a, b); });
}

// The IPM module answers first on IPM machines; anything but 1 hands the call to the base
// module.
template <op::Operation O, class Fn, class... Args>
uint16_t IpmFirst(uint32_t handle, Args... args) {
    static_assert(RouteOf(O).route == Route::IpmFirst);
    return InFrame(handle, [=](DispatchContext* c) -> uint16_t {
        // The family test short-circuits, so the ipm slot is looked up on IPM machines only. An
        // IPM answer of 0 or 2 alike leads on to the base module with the same arguments, so one
        // exported call may run two module calls.
        if (c->family == TQVEXA_FAMILY_IPM &&
            Slot<Fn>(c, Group::Ipm, RouteOf(O).ipm)(args...) == 1) {
            return 1;
        }
        // The base module's answer is returned as it is, so here results other than 0 and 1 can
        // reach the caller.
        return Slot<Fn>(c, Group::Base, RouteOf(O).base)(args...);
    });
}

template <op::Operation O, class Fn, class... Args> uint16_t Base(uint32_t handle, Args... args) {
    static_assert(RouteOf(O).route == Route::Base);
    // The arguments are captured by value; for a pointer this copies the address only, so the
    // module works on the caller's own memory.
    return InFrame(handle, [=](DispatchContext* c) {
        return Slot<Fn>(c, Group::Base, RouteOf(O).base)(args...);
    });
}

// The return value tells whether the query was answered, and *present what the answer was. A
// module result of 1 with status 9 gives return 1 and *present 0; a module result of 0 gives
// return 0, also with *present 0.
uint16_t QueryRbq4Info(DispatchContext* context, uint8_t* present) {
    constexpr Routing routing = RouteOf(op::ZYRRBQ4InfoEx);
    static_assert(routing.route == Route::Rbq4Info);
    *present = 0;
    SmbiosCommandBlock block = Rbq4QueryBlock();
    // The result is tested before the status because block.status is a reply only once the module
    // has answered 1.
    if (Slot<EntrySmbios>(context, Group::Base, routing.base)(&block) != 1) {
        return 0;
    }
    if (block.status == 0) {
        *present = 1;
    }
    return 1;
}

// The base column serves the WXL family here: those machines log through the base module's SMBIOS
// entry, while RBQ and IPM machines hand the record to their own module.
uint16_t RouteLogEvent(DispatchContext* context, LogEventRecord* record) {
    constexpr Routing routing = RouteOf(op::ZYRLogEvent);
    static_assert(routing.route == Route::LogEvent);
    switch (context->family) {
    case TQVEXA_FAMILY_WXL:
        if (record == nullptr) {
            return 0; // the library reads the record itself on these machines
        }
        // SubmitFirmwareLogEntry reports success as 0, the exported functions as 1, so the result
        // is turned round: 0 becomes 1 and everything else becomes 0.
        return SubmitFirmwareLogEntry(Slot<EntrySmbios>(context, Group::Base, routing.base),
                                      record) == 0
                   ? 1
                   : 0;
    case TQVEXA_FAMILY_RBQ:
        return Slot<EntryRecord>(context, Group::Rbq, routing.rbq)(record);
    case TQVEXA_FAMILY_IPM:
        return Slot<EntryRecord>(context, Group::Ipm, routing.ipm)(record);
    default:
        return 0;
    }
}

} // namespace
} // namespace tqvexa

using namespace tqvexa;

extern "C" {

// The second template argument is the signature the slot is called through; it must agree with the
// module's entry point, which the compiler cannot check.
uint16_t TQVEXA_CALL ZYRDriverVersion(uint32_t handle, uint32_t arg) {
    return Base<op::ZYRDriverVersion, EntryOne>(handle, arg);
}

uint16_t TQVEXA_CALL ZYRBIOSVersion(uint32_t handle, uint32_t arg) {
    return IpmFirst<op::ZYRBIOSVersion, EntryOne>(handle, arg);
}

uint16_t TQVEXA_CALL ZYRHostInfo(uint32_t handle, uint32_t arg) {
    return Base<op::ZYRHostInfo, EntryOne>(handle, arg);
}

uint16_t TQVEXA_CALL ZYRHostInfoEx(uint32_t handle, uint8_t* systemId, uint16_t* extendedId,
                                   uint32_t* hostValue) {
    return Base<op::ZYRHostInfoEx, EntryHostInfoEx>(handle, systemId, extendedId, hostValue);
}

// The null test stands outside the frame, so a null pointer gives 0 whatever the handle. *present
// is written only inside the lambda: if the frame does not run it, the caller's byte keeps its old
// value.
uint16_t TQVEXA_CALL ZYRRBQ4InfoEx(uint32_t handle, uint8_t* present) {
    if (present == nullptr) {
        return 0;
    }
    return InFrame(handle, [=](DispatchContext* c) { return QueryRbq4Info(c, present); });
}

uint16_t TQVEXA_CALL ZYRHostTagControl(uint32_t handle, uint32_t a, uint32_t b) {
    return IpmFirst<op::ZYRHostTagControl, EntryTwo>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRSMBIOSCommand(uint32_t handle, SmbiosCommandBlock* block) {
    return Base<op::ZYRSMBIOSCommand, EntrySmbios>(handle, block);
}

uint16_t TQVEXA_CALL ZYROSShutdown(uint32_t handle, uint32_t a, uint32_t b) {
    return Base<op::ZYROSShutdown, EntryTwo>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRLogEvent(uint32_t handle, LogEventRecord* record) {
    return InFrame(handle, [=](DispatchContext* c) { return RouteLogEvent(c, record); });
}

uint16_t TQVEXA_CALL ZYRDriverHeartBeatInterval(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRDriverHeartBeatInterval>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRHostControl(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRHostControl>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRHostWatchDogControl(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRHostWatchDogControl>(handle, a, b);
}

// Which family answers is decided by the table's columns alone, so serving this operation on
// another family means a change there and none here.
uint16_t TQVEXA_CALL ZYRWXL3Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRWXL3Command>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRWXL4Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRWXL4Command>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRWXL5Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRWXL5Command>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRWXL6Command(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRWXL6Command>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRSMICCommand(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRSMICCommand>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRIPMICommand(uint32_t handle, uint32_t a, uint32_t b) {
    return FamilyTwo<op::ZYRIPMICommand>(handle, a, b);
}

uint16_t TQVEXA_CALL ZYRNRQCommand(uint32_t handle, uint32_t a, uint32_t b) {
    // The refusal is written out below instead of being read from the table, so this check stops
    // the build if the table ever gives the operation a real route.
    static_assert(RouteOf(op::ZYRNRQCommand).route == Route::Refused);
    (void)handle;
    (void)a;
    (void)b;
    DispatchContext* context = State().context;
    // Before an attach there is no context and so no lock to take; the answer is 0 at once.
    if (context != nullptr) {
        // Taking and releasing the lock makes even a refused call wait its turn behind a locked
        // module call that is still running. The handle plays no part in the answer.
        BLMutexAcquire(context->dispatchLock, BL_WAIT_FOREVER);
        BLMutexRelease(context->dispatchLock);
    }
    return 0;
}

} // extern "C"
